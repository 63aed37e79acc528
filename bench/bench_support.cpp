#include "bench_support.h"

#include <algorithm>

#include "data/segment.h"
#include "driver/kelvor.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/phase_shift.h"
#include "model/start_weights.h"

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
      for (char x : unit) body += rng() % 10 == 0 ? letter() : x;
    }
    std::string line;
    for (int x = 0; x < workload.L - static_cast<int>(body.size()); ++x) line += letter();
    line.insert(rng() % (line.size() + 1), body);
    lines.push_back(line);
  }
  return lines;
}

SamplerState makeBenchState(const BenchWorkload& workload, int warmUp, unsigned seed) {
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
  SamplerState state = setUpState(parameters, makeBenchSequences(workload, seed), seed);
  for (int t = 0; t < warmUp; ++t) {
    state.iteration = t;
    runBenchIteration(state);
  }
  return state;
}

void runBenchIteration(SamplerState& state) {
  state.information = 0.0;
  for (int i = 0; i < state.N; ++i) sequenceStep(state, i);
  scoreJointPosterior(state);
  if (state.iteration % state.stepPeriod == 0) proposePhaseShift(state);
}

StartProblem prepareBenchProblem(SamplerState& state, int i) {
  countSegment(state, i, -1);
  estimateLeaveOneOut(state, i);
  fillLookupTables(state);
  unitOffsets(state, i, state.offsets.data());
  const int n = state.sequenceLength[i] - state.copyNumber[i] * state.W -
                getGapNumber(gapsOf(state, i), state.M - 1) + 1;
  return StartProblem{state.codes[i].data(), n, state.offsets.data(), state.copyNumber[i], state.W, state.A,
                      state.motifColumns.data(), state.backgroundTable.data()};
}

void restoreBenchProblem(SamplerState& state, int i) { countSegment(state, i, +1); }

double benchTriples(const StartProblem& problem) {
  return static_cast<double>(problem.n) * problem.W * problem.copies;
}
