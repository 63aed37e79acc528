/*
 * Builds reproducible sampler states for timing and isolates one sequence's location-sampling step
 * from them. The seed fixes both the generated sequences and the chain, which is then warmed up by
 * whole iterations. Preparing a problem takes a sequence's letters out of the chain's totals, and
 * restoring adds them back, so the two calls must be paired on the same sequence before the chain
 * is used further.
 */
#include "bench_support.h"

#include <algorithm>
#include <memory>

#include "data/data_set.h"
#include "data/segment.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/start_weights.h"
#include "sampler/iteration.h"

using namespace kelvor;

std::vector<std::string> makeBenchSequences(const BenchWorkload& workload, unsigned seed) {
  const std::string letters = workload.SequenceType == 1 ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
  std::mt19937 rng(seed);
  auto letter = [&] { return letters[rng() % letters.size()]; };
  std::string unit;
  for (int p = 0; p < workload.W; ++p) unit += letter();
  std::vector<std::string> lines;
  for (int j = 0; j < workload.N; ++j) {
    std::string body;
    const int copies = std::min(workload.M, 2 + static_cast<int>(rng() % 4));  // 2 to 5
    for (int c = 0; c < copies; ++c) {
      if (c > 0)
        for (int g = static_cast<int>(rng() % (workload.G + 1)); g > 0; --g) body += letter();
      // About one letter in ten is redrawn, and the draw may give the same letter again, so fewer
      // than a tenth really change.
      for (char x : unit) body += rng() % 10 == 0 ? letter() : x;
    }
    std::string line;
    // The background fills what the copies leave of L; a body longer than L would get none and
    // make the line longer. The + 1 below allows insertion at the end and keeps the modulus above
    // zero.
    for (int x = 0; x < workload.L - static_cast<int>(body.size()); ++x) line += letter();
    line.insert(rng() % (line.size() + 1), body);
    lines.push_back(line);
  }
  return lines;
}

Chain makeBenchState(const BenchWorkload& workload, int warmUp, unsigned seed) {
  RunParameters parameters;
  parameters.SequenceType = workload.SequenceType;
  parameters.SequenceNumber = workload.N;
  parameters.PatterWidth = workload.W;
  parameters.MaximumCopyNumber = workload.M;
  parameters.MaximumGapLength = workload.G;
  parameters.Epsilon_1 = 0.5;
  parameters.Epsilon_2 = 0.5;
  parameters.IterationNumber = warmUp;
  parameters.RunningMode = 0;
  fixRunConstants(parameters);
  Chain chain = makeChain(std::make_shared<const DataSet>(makeDataSet(parameters, makeBenchSequences(workload, seed))),
                          seed, fastestStartKernel());
  for (int t = 0; t < warmUp; ++t) {
    chain.state.iteration = t;
    runBenchIteration(chain);
  }
  return chain;
}

void runBenchIteration(Chain& chain) { runIteration(chain); }

StartProblem prepareBenchProblem(Chain& chain, int i) {
  // The order matters: the model is estimated from totals without sequence i, and the lookup
  // tables are then filled from that model.
  countSegment(*chain.data, chain.state, i, -1);
  estimateLeaveOneOut(*chain.data, chain.state, i);
  fillLookupTables(*chain.data, chain.state.model, chain.work);
  chain.work.offsets.resize(chain.state.copyNumber[i]);
  unitOffsets(*chain.data, chain.state, i, chain.work.offsets.data());
  // Counts the starts at which the whole segment fits. With 1000 letters, 3 copies of width 6 and
  // 3 gap letters, n = 1000 - 18 - 3 + 1 = 980.
  const int n = chain.data->sequenceLength[i] - chain.state.copyNumber[i] * chain.data->W -
                getGapNumber(gapsOf(*chain.data, chain.state, i), chain.data->gapCount(i)) + 1;
  // The problem borrows the chain's buffers, so the chain must outlive it, and preparing another
  // sequence on that chain overwrites them.
  return StartProblem{chain.data->codes[i].data(), n,
                      chain.work.offsets.data(), chain.state.copyNumber[i],
                      chain.data->W, chain.data->A,
                      chain.work.motifColumns.data(), chain.work.backgroundTable.data()};
}

void restoreBenchProblem(Chain& chain, int i) { countSegment(*chain.data, chain.state, i, +1); }

double benchTriples(const StartProblem& problem) {
  // The cast comes first so that the product is formed in double and cannot overflow int.
  return static_cast<double>(problem.n) * problem.W * problem.copies;
}
