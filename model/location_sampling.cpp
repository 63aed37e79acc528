#include "model/location_sampling.h"

#include <algorithm>
#include <cmath>

#include "data/segment.h"

namespace {

bool directWeightsUsable(const double* weights, int n, double total) {
  if (!(std::isfinite(total) && total != 0.0)) return false;
  for (int s = 0; s < n; ++s)
    if (!(std::isfinite(weights[s]) && weights[s] != 0.0)) return false;
  return true;
}

// The same weights in logarithms, the largest scaled to 1.
void logScaledWeights(const SamplerState& state, int i, int n, double exponent, double* weights) {
  const int stride = state.A + 1;
  const std::uint8_t* code = state.codes[i].data();
  for (int s = 0; s < n; ++s) {
    double logProduct = 0.0;
    for (int p = 0; p < state.W; ++p)
      for (int c = 0; c < state.copyNumber[i]; ++c) {
        const int x = code[s + state.offsets[c] + p];
        logProduct += std::log(state.motifColumns[p * stride + x]) - std::log(state.backgroundTable[x]);
      }
    weights[s] = logProduct * exponent;
  }
  const double largest = *std::max_element(weights, weights + n);
  for (int s = 0; s < n; ++s) weights[s] = std::exp(weights[s] - largest);
}

}  // namespace

bool locationSamplingDue(int RunningMode, int iteration, int stepPeriod) {
  return RunningMode == 0 || (RunningMode == 1 && iteration % stepPeriod == 0);
}

void fillLookupTables(SamplerState& state) {
  const int A = state.A, W = state.W, stride = A + 1;
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) state.motifColumns[p * stride + a] = state.motifMatrix[a * W + p];
  for (int a = 0; a < A; ++a) state.backgroundTable[a] = state.background[a];
}

int chooseStart(double* weights, int n, double u, double& information) {
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += weights[s];
  for (int s = 0; s < n; ++s) {
    weights[s] = weights[s] / total;
    if (weights[s] != 0.0) information = information - std::log(weights[s]) * weights[s];
    if (s > 0) weights[s] = weights[s] + weights[s - 1];
  }
  // Cumulative weights never decrease, so the first one >= u is found by bisection.
  const double* chosen = std::lower_bound(weights, weights + n, u);
  return chosen == weights + n ? -1 : static_cast<int>(chosen - weights);
}

void sampleLocation(SamplerState& state, int i) {
  const int W = state.W, cn = state.copyNumber[i];
  const int* gaps = gapsOf(state, i);
  const int n = state.sequenceLength[i] - cn * W - getGapNumber(gaps, state.M - 1) + 1;
  state.information = state.information - std::log(static_cast<double>(n));
  if (n <= 1) return;

  fillLookupTables(state);
  unitOffsets(state, i, state.offsets.data());
  const StartProblem problem{state.codes[i].data(), n, state.offsets.data(), cn, W, state.A,
                             state.motifColumns.data(), state.backgroundTable.data()};
  double* weights = state.weights.data();
  startProducts(state.kernel, problem, state.startScratch, weights);

  const double exponent = 1.0 / state.parameters.temperature;
  if (exponent != 1.0)
    for (int s = 0; s < n; ++s) weights[s] = std::pow(weights[s], exponent);
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += weights[s];
  if (!directWeightsUsable(weights, n, total)) logScaledWeights(state, i, n, exponent, weights);

  const double u = fineUniformDraw(state.stream);
  const int chosen = chooseStart(weights, n, u, state.information);
  if (chosen >= 0) state.segmentStart[i] = chosen;
}
