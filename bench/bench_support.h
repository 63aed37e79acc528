#pragma once
// Workloads shared by the benchmarks: generated sequences with a planted tandem repeat, a
// sampler state over them run for a while so that the segments hold several copies, and the
// location-sampling problem of one of its sequences.
#include <random>
#include <string>
#include <vector>

#include "model/chain.h"
#include "model/start_weights.h"

struct BenchWorkload {
  int SequenceType;  // 1 protein, 0 DNA
  int N, L, W, M, G;
};

inline const BenchWorkload kDnaWorkload{0, 20, 1000, 6, 8, 3};
inline const BenchWorkload kProteinWorkload{1, 30, 600, 30, 6, 5};
inline const BenchWorkload kLongDnaWorkload{0, 5, 9000, 10, 10, 5};

// N lines of L letters, each with 2 to 5 (at most M) mutated copies of one unit, gaps up to G.
std::vector<std::string> makeBenchSequences(const BenchWorkload& workload, unsigned seed);

// A state over makeBenchSequences, after `warmUp` iterations of the sampler.
kelvor::Chain makeBenchState(const BenchWorkload& workload, int warmUp, unsigned seed = 11);

// One iteration of the run loop, without the progress line.
void runBenchIteration(kelvor::Chain& chain);

// Sequence i's location-sampling problem against the model estimated without it; the state
// keeps the tables and offsets the problem points to. Leaves i's letters out of the totals
// (call restoreBenchProblem afterwards).
kelvor::StartProblem prepareBenchProblem(kelvor::Chain& chain, int i);
void restoreBenchProblem(kelvor::Chain& chain, int i);

// Triples (start, column, copy) of the problem.
double benchTriples(const kelvor::StartProblem& problem);
