#include "model/joint_posterior.h"

#include <cmath>
#include <limits>

#include "model/leave_one_out.h"
#include "model/location_sampling.h"

namespace kelvor {

double scoreColumnCounts(const DataSet& data, const int* columnTotals, int C, int gapTotal, int* motifLetterTotal) {
  const int A = data.A, W = data.W, stride = A + 1;
  const LogFactorialTable& lf = data.lf;
  double logPosterior = 0.0;
  for (int a = 0; a < A; ++a) motifLetterTotal[a] = 0;
  for (int p = 0; p < W; ++p) {
    for (int a = 0; a < A; ++a) {
      const int k = columnTotals[p * stride + a] + 1;
      motifLetterTotal[a] += k - 1;
      logPosterior += lf(k);
    }
    logPosterior -= lf(C + A);
  }
  for (int a = 0; a < A; ++a) logPosterior += lf(data.compositionTotal[a] - motifLetterTotal[a] + 1);
  logPosterior -= lf(data.totalLength - C * W + A);
  logPosterior += (W + 1) * lf(A);
  logPosterior += C * std::log(data.parameters.Epsilon_1);
  logPosterior += gapTotal * std::log(data.parameters.Epsilon_2);
  return logPosterior;
}

void scoreJointPosterior(Chain& chain) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  BestState& best = chain.best;
  const int A = data.A, W = data.W, stride = A + 1;
  const int C = state.totalCopies;
  state.logPosterior =
      scoreColumnCounts(data, state.columnTotals.data(), C, state.totalGaps, state.model.motifLetterTotal.data());
  writeModel(data, state.columnTotals.data(), C, data.totalLength, data.compositionTotal.data(), state.model);
  if (state.iteration == 0) best.maxLogPosterior = state.logPosterior;
  const bool records = state.logPosterior >= best.maxLogPosterior;
  if (!records && !chain.informationEveryIteration) {
    dropPendingLocationTerms(chain);
    state.information = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  formPendingLocationTerms(chain);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) {
      const int k = state.columnTotals[p * stride + a] + 1;
      state.information += k * std::log(state.model.motifMatrix[a * W + p] / state.model.background[a]);
    }
  if (records) {
    best.maxLogPosterior = state.logPosterior;
    best.informationPerParameter = (state.information / (A - 1)) / W;
    recordBestSegments(state, best);
  }
}

}  // namespace kelvor
