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

namespace {

// Subtracting a term t from information leaves it unchanged when |t| is below half the gap
// to information's nearest neighbours. For a weight w > 0, |ln w| <= 745 (the logarithm of
// the smallest double), so |fl(ln w) * w| < 1024 w; and half that gap is at least
// |information| * 2^-55. The test is exact arithmetic (power-of-two scalings) and false
// for a NaN on either side, so a term it skips could not have changed a bit.
inline bool termVanishes(double w, double scale) { return w * 1024.0 < scale; }

// The location terms and the cumulative weights of normalised weights (0 <= w <= 1), in
// index order, as information = information - ln(w) * w for every w != 0 and
// w[s] = w[s] + w[s - 1]. Works in chunks. The logarithms a chunk needs are taken first,
// side by side (independent calls), for the weights whose term may move information by a
// guess from its value at the chunk's start; the running sums then go through the chunk
// with 0 for the other terms (subtracting 0 changes no bit), checking every term left out
// against the value of information it meets. Should one fail (information moved by more
// than half within the chunk), the chunk's terms are taken again one by one.
void addTermsAndAccumulate(double* weights, int n, double& information) {
  constexpr int kChunk = 256;
  double terms[kChunk], normalised[kChunk];
  int taken[kChunk];
  double info = information;
  for (int s0 = 0; s0 < n; s0 += kChunk) {
    const int len = n - s0 < kChunk ? n - s0 : kChunk;
    double* w = weights + s0;
    const double guess = std::fabs(info) * 0x1p-56;
    int count = 0;
    for (int k = 0; k < len; ++k) {
      terms[k] = 0.0;
      taken[count] = k;
      count += (w[k] != 0.0) & !termVanishes(w[k], guess);
    }
    for (int j = 0; j < count; ++j) terms[taken[j]] = std::log(w[taken[j]]) * w[taken[j]];
    const double infoAtStart = info;
    double cumulative = s0 > 0 ? w[-1] : 0.0;
    bool exact = true;
    for (int k = 0; k < len; ++k) {
      const double wk = w[k];
      normalised[k] = wk;
      exact &= (wk == 0.0) | !termVanishes(wk, guess) | termVanishes(wk, std::fabs(info) * 0x1p-55);
      info = info - terms[k];
      cumulative = s0 + k > 0 ? wk + cumulative : wk;
      w[k] = cumulative;
    }
    if (!exact) {
      info = infoAtStart;
      for (int k = 0; k < len; ++k)
        if (normalised[k] != 0.0 && !termVanishes(normalised[k], std::fabs(info) * 0x1p-55))
          info = info - std::log(normalised[k]) * normalised[k];
    }
  }
  information = info;
}

int chooseNormalised(double* weights, int n, double u, double& information) {
  addTermsAndAccumulate(weights, n, information);
  // Cumulative weights never decrease, so the first one >= u is found by bisection.
  const double* chosen = std::lower_bound(weights, weights + n, u);
  return chosen == weights + n ? -1 : static_cast<int>(chosen - weights);
}

}  // namespace

int chooseStart(double* weights, int n, double u, double& information) {
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += weights[s];
  for (int s = 0; s < n; ++s) weights[s] = weights[s] / total;
  return chooseNormalised(weights, n, u, information);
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
  if (!directWeightsUsable(weights, n, total)) {
    logScaledWeights(state, i, n, exponent, weights);
    total = 0.0;
    for (int s = 0; s < n; ++s) total += weights[s];
  }
  divideWeights(state.kernel, weights, n, total);

  const double u = fineUniformDraw(state.stream);
  const int chosen = chooseNormalised(weights, n, u, state.information);
  if (chosen >= 0) state.segmentStart[i] = chosen;
}
