#pragma once
// Several independent chains of one run, and the choice of the one to report.
//
// Chain k (numbered from 0) is a whole run of the sampler with its own state and random
// stream, seeded with seed + k (unsigned, wrapping). The chains share nothing but the job's
// progress count. With `threads` threads, thread w runs chains w, w + threads, ... in
// turn, so the work of a chain and the choice of the best never depend on timing. The best
// chain has the highest maxLogPosterior, ties to the lower k: its state is exactly the
// state a single run with its seed ends in.
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "data/sampler_state.h"
#include "driver/run_parameters.h"
#include "model/convergence.h"

// The progress count of all chains of a job: iterations done, and the progress lines of
// the job as a whole, "N% has finished" with N = floor(100 (done - 1) / total) under the
// rule of a single run (each N once, in order, as the count passes it). With one chain the
// lines are exactly a single run's.
struct JobProgress {
  explicit JobProgress(long long total, std::ostream& out) : total(total), out(out) {}
  const long long total;  // chains x IterationNumber
  std::atomic<long long> done{0};
  std::mutex lineMutex;  // guards the two counts below and out
  long long applied = 0;  // iterations the line rule has looked at, in order
  long long nextLine = 0;
  std::ostream& out;
};

// The per-iteration record of one chain of several, passed to runSampler in place of its
// own progress check.
struct ChainWatch {
  JobProgress* progress;
  std::vector<double> logPosteriors;  // this chain's logPosterior after every iteration
};

// Called by runSampler at the end of every iteration: records logPosterior, counts the
// iteration and prints the progress lines it makes due.
void noteIteration(ChainWatch& watch, const SamplerState& state);

// The percentage the job's progress lines compare with after `done` iterations (1 .. total).
long long jobPercent(long long done, long long total);

struct ChainPlan {
  int chains = 1;
  int threads = 0;  // 0: the number of cores; never more than chains
  unsigned int seed = 0;
  bool recordTrace = false;
};

struct ChainSummary {
  unsigned int seed;
  double maxLogPosterior;
};

struct ChainRun {
  SamplerState best;  // the reported chain's final state, its trace included
  int bestChain = 0;
  std::vector<ChainSummary> chains;
  DrawChains logPosteriors;                  // per chain; empty for a single chain
  std::vector<std::vector<TraceRow>> traces;  // per chain when traced; the best chain's is best.trace
};

// The thread count for `chains` chains when `threads` are asked for (0: the cores).
int chainThreads(int chains, int threads);

// Runs the planned chains over the sequences: a single chain's state takes them over,
// several chains each copy them. One chain runs on the calling thread and prints its
// progress exactly as a single run does. Rethrows the first failure of a chain after all
// threads have ended.
ChainRun runChains(const RunParameters& parameters, std::vector<std::string> sequences, const ChainPlan& plan,
                   std::ostream& out);

// The chains' lines for standard error, nothing for a single chain: one per chain with its
// seed and best score, then the split R-hat and bulk ESS of logPosterior over the second
// half of the chains and how many chains reached the best score.
void writeChainSummary(const ChainRun& run, std::ostream& err);

// A chain's trace file: path with ".k" before the extension of its file name (trace.tsv,
// chain 2: trace.2.tsv; trace: trace.2).
std::string chainTracePath(const std::string& path, int chain);

// The trace of every chain: a single chain's to path itself, else chain k's to
// chainTracePath(path, k), the reported chain's being reportedTrace. Throws RunError for a
// file not written.
void writeChainTraces(const std::string& path, const std::vector<TraceRow>& reportedTrace, const ChainRun& run);
