#include "model/segment_update.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/random_draws.h"

namespace kelvor {

namespace {

constexpr double kNoWeight = -std::numeric_limits<double>::infinity();

// The index chosen by u in 0 .. total among weights w[0 .. n): the first whose cumulative
// weight exceeds u; when rounding leaves none, the last with a positive weight.
int chooseByCumulative(const double* w, int n, double u) {
  double cumulative = 0.0;
  int lastPositive = -1;
  for (int k = 0; k < n; ++k) {
    if (w[k] > 0.0) lastPositive = k;
    cumulative += w[k];
    if (cumulative > u && w[k] > 0.0) return k;
  }
  return lastPositive;
}

}  // namespace

bool drawWholeSegment(Chain& chain, int i, DrawnSegment& drawn) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  Workspace& work = chain.work;
  const int W = data.W, A = data.A, stride = A + 1;
  const int L = data.sequenceLength[i];
  const int positions = L - W + 1;
  // No gap can be longer than the line: MaximumGapLength may be near the int limit.
  const int G = std::min(data.G, positions);
  const int K = std::min(data.M, data.gapCount(i) + 1);
  if (positions < 1 || static_cast<long long>(K) * positions > kWholeSegmentCells) return false;
  const std::uint8_t* code = data.codes[i].data();
  const double exponent = 1.0 / state.temperature;
  const double logE1 = std::log(data.parameters.Epsilon_1);
  const double gapStep = std::log(data.parameters.Epsilon_2) * exponent;

  // Copy weights: the product of the column ratios, in logarithms only where it leaves the
  // range of doubles.
  work.columnRatio.resize(static_cast<std::size_t>(W) * stride);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a <= A; ++a) work.columnRatio[p * stride + a] = work.motifColumns[p * stride + a] / work.backgroundTable[a];
  work.copyLogWeight.resize(positions);
  for (int x = 0; x < positions; ++x) {
    double product = 1.0;
    for (int p = 0; p < W; ++p) product *= work.columnRatio[p * stride + code[x + p]];
    double logProduct;
    if (product > 0.0 && product <= std::numeric_limits<double>::max() && product >= 0x1p-1000) {
      logProduct = std::log(product);
    } else {
      logProduct = 0.0;
      for (int p = 0; p < W; ++p) logProduct += std::log(work.columnRatio[p * stride + code[x + p]]);
    }
    work.copyLogWeight[x] = (logE1 + logProduct) * exponent;
  }

  // Backward: S_k(x) = w(x) * (1 + sum_g E2^(g/T) S_{k-1}(x + W + g)), S_0 = 0, kept as
  // exp(scale[x]) * sums[x * K + k - 1] with sums[x * K + K - 1] = 1 (position-major, so that
  // the budgets of one position lie side by side). From x at most fit(x) copies fit the line;
  // larger budgets change nothing and take fit(x)'s value.
  work.segmentScale.resize(positions);
  work.segmentSums.resize(static_cast<std::size_t>(K) * positions);
  work.gapTerms.resize(2 * static_cast<std::size_t>(G) + 3);
  double* scale = work.segmentScale.data();
  double* sums = work.segmentSums.data();
  double* term = work.gapTerms.data();
  double* factor = term + (G + 1);
  for (int x = positions - 1; x >= 0; --x) {
    const int gmax = std::min(G, positions - 1 - x - W);
    const int fit = std::min(K, (positions - 1 - x) / W + 1);
    double m = 0.0;
    for (int g = 0; g <= gmax; ++g) {
      term[g] = g * gapStep + scale[x + W + g];
      m = std::max(m, term[g]);
    }
    const double base = std::exp(-m);
    for (int g = 0; g <= gmax; ++g) factor[g] = std::exp(term[g] - m);
    double* column = sums + static_cast<std::size_t>(x) * K;
    column[0] = base;
    for (int k = 1; k < fit; ++k) column[k] = base;
    for (int g = 0; g <= gmax; ++g) {
      const double f = factor[g];
      const double* previous = sums + static_cast<std::size_t>(x + W + g) * K;
      for (int k = 1; k < fit; ++k) column[k] += f * previous[k - 1];
    }
    const double largest = column[fit - 1];
    const double inverse = 1.0 / largest;
    for (int k = 0; k < fit; ++k) column[k] *= inverse;
    for (int k = fit; k < K; ++k) column[k] = 1.0;
    const double w = work.copyLogWeight[x];
    scale[x] = w == kNoWeight || std::isnan(w) ? kNoWeight : w + m + std::log(largest);
  }

  // Forward: the start, then copy by copy stop or go on over a gap.
  const double top = *std::max_element(scale, scale + positions);
  if (!(top > kNoWeight) || !std::isfinite(top)) return false;
  double* weights = work.copyLogWeight.data();  // no longer needed: reused for the start weights
  double total = 0.0;
  for (int x = 0; x < positions; ++x) {
    weights[x] = std::exp(scale[x] - top);
    total += weights[x];
  }
  int x = chooseByCumulative(weights, positions, fineUniformDraw(state.stream) * total);
  if (x < 0) return false;
  drawn.start = x;
  drawn.gaps.clear();
  double* choice = term + (G + 1);  // the factors are no longer needed
  for (int k = K; k > 1; --k) {
    const int gmax = std::min(G, positions - 1 - x - W);
    if (gmax < 0) break;
    double m = 0.0;
    for (int g = 0; g <= gmax; ++g) {
      term[g] = g * gapStep + scale[x + W + g];
      m = std::max(m, term[g]);
    }
    choice[0] = std::exp(-m);
    double sum = choice[0];
    for (int g = 0; g <= gmax; ++g) {
      choice[g + 1] = std::exp(term[g] - m) * sums[static_cast<std::size_t>(x + W + g) * K + k - 2];
      sum += choice[g + 1];
    }
    const int picked = chooseByCumulative(choice, gmax + 2, fineUniformDraw(state.stream) * sum);
    if (picked <= 0) break;
    drawn.gaps.push_back(picked - 1);
    x += W + picked - 1;
  }
  return true;
}

void updateWholeSegment(Chain& chain, int i) {
  DrawnSegment drawn;
  if (!drawWholeSegment(chain, i, drawn)) return;
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  int* gaps = gapsOf(data, state, i);
  const int count = data.gapCount(i);
  const int used = static_cast<int>(drawn.gaps.size());
  for (int g = 0; g < count; ++g) gaps[g] = g < used ? drawn.gaps[g] : -1;
  state.segmentStart[i] = drawn.start;
  state.copyNumber[i] = used + 1;
}

double segmentLogWeight(const Chain& chain, int i, int start, const std::vector<int>& gaps) {
  const DataSet& data = *chain.data;
  const Workspace& work = chain.work;
  const int W = data.W, stride = data.A + 1;
  const std::uint8_t* code = data.codes[i].data();
  double logWeight = 0.0;
  int at = start;
  for (std::size_t c = 0; c <= gaps.size(); ++c) {
    logWeight += std::log(data.parameters.Epsilon_1);
    for (int p = 0; p < W; ++p) {
      const int x = code[at + p];
      logWeight += std::log(work.motifColumns[p * stride + x]) - std::log(work.backgroundTable[x]);
    }
    if (c < gaps.size()) {
      logWeight += gaps[c] * std::log(data.parameters.Epsilon_2);
      at += W + gaps[c];
    }
  }
  return logWeight / chain.state.temperature;
}

}  // namespace kelvor
