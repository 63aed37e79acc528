#include "model/joint_posterior.h"

#include <algorithm>
#include <cmath>

#include "model/leave_one_out.h"

double scoreColumnCounts(SamplerState& state, const int* columnTotals, int C, int G) {
  const int A = state.A, W = state.W, stride = A + 1;
  const LogFactorialTable& lf = state.lf;
  double logPosterior = 0.0;
  for (int a = 0; a < A; ++a) state.motifLetterTotal[a] = 0;
  for (int p = 0; p < W; ++p) {
    for (int a = 0; a < A; ++a) {
      const int k = columnTotals[p * stride + a] + 1;
      state.motifLetterTotal[a] += k - 1;
      logPosterior += lf(k);
    }
    logPosterior -= lf(C + A);
  }
  for (int a = 0; a < A; ++a) logPosterior += lf(state.compositionTotal[a] - state.motifLetterTotal[a] + 1);
  logPosterior -= lf(state.totalLength - C * W + A);
  logPosterior += (W + 1) * lf(A);
  logPosterior += C * std::log(state.parameters.Epsilon_1);
  logPosterior += G * std::log(state.parameters.Epsilon_2);
  return logPosterior;
}

void recordBestState(SamplerState& state) {
  state.bestCopyNumber = state.copyNumber;
  state.bestSegmentStart = state.segmentStart;
  std::copy(state.gapLengths.begin(), state.gapLengths.end(), state.bestGapLengths.begin());
}

void scoreJointPosterior(SamplerState& state) {
  const int A = state.A, W = state.W, stride = A + 1;
  const int C = state.totalCopies;
  state.logPosterior = scoreColumnCounts(state, state.columnTotals.data(), C, state.totalGaps);
  writeModel(state, state.columnTotals.data(), C, state.totalLength, state.compositionTotal.data());
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) {
      const int k = state.columnTotals[p * stride + a] + 1;
      state.information += k * std::log(state.motifMatrix[a * W + p] / state.background[a]);
    }
  if (state.iteration == 0) state.maxLogPosterior = state.logPosterior;
  if (state.logPosterior >= state.maxLogPosterior) {
    state.maxLogPosterior = state.logPosterior;
    state.informationPerParameter = (state.information / (A - 1)) / W;
    recordBestState(state);
  }
}
