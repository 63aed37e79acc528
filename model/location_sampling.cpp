#include "model/location_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvor {

namespace {

// The total of the weights in index order; usable is false when a weight or the total is
// not finite and non-zero (the products are then formed in logarithms).
double totalOfWeights(const double* weights, int n, bool& usable) {
  double total = 0.0;
  bool all = true;
  for (int s = 0; s < n; ++s) {
    const double w = weights[s];
    total += w;
    all &= (w != 0.0) & (std::fabs(w) <= std::numeric_limits<double>::max());
  }
  usable = all && std::isfinite(total) && total != 0.0;
  return total;
}

// The same weights in logarithms (tempered: times exponent).
void logProducts(const StartProblem& problem, double exponent, double* weights) {
  const int stride = problem.A + 1;
  for (int s = 0; s < problem.n; ++s) {
    double logProduct = 0.0;
    for (int p = 0; p < problem.W; ++p)
      for (int c = 0; c < problem.copies; ++c) {
        const int x = problem.code[s + problem.offsets[c] + p];
        logProduct += std::log(problem.motifColumns[p * stride + x]) - std::log(problem.backgroundTable[x]);
      }
    weights[s] = logProduct * exponent;
  }
}

// Logarithms of weights to weights, the largest scaled to 1.
void scaleLogWeights(double* weights, int n) {
  const double largest = *std::max_element(weights, weights + n);
  for (int s = 0; s < n; ++s) weights[s] = std::exp(weights[s] - largest);
}

// The first start whose cumulative weight reaches u, or -1; the cumulative weights are
// summed as far as needed only.
int firstReaching(const double* weights, int n, double u) {
  double cumulative = weights[0];
  if (cumulative >= u) return 0;
  for (int s = 1; s < n; ++s) {
    cumulative = weights[s] + cumulative;
    if (cumulative >= u) return s;
  }
  return -1;
}

}  // namespace

// The location terms of normalised weights w (0 <= w <= 1): information = information -
// ln(w) * w for every w != 0, in index order.
//
// Most terms cannot change information at all: subtracting t leaves information as it is
// when |t| is below half the gap to its nearest neighbours, which is at least
// |information| * 2^-55; and for w > 0, |ln w| <= 745 (the logarithm of the smallest
// double), so |fl(ln w) * w| < 1024 w. A chunk of weights is therefore done in three steps:
// the weights below |information| * 2^-66 at the chunk's start are left out; the terms of
// the others are subtracted in order (their logarithms do not wait for one another). That
// is exact as long as |information| stays at least half its starting value within the
// chunk, which is checked on every value it takes; otherwise (or for a NaN) the chunk is
// done again term by term, as is a chunk in which nearly every term counts.
void addLocationTerms(StartKernel kernel, const double* weights, int n, double& information) {
  constexpr int kChunk = 256;
  int taken[kChunk + 4];
  double info = information;
  for (int s0 = 0; s0 < n; s0 += kChunk) {
    const int len = n - s0 < kChunk ? n - s0 : kChunk;
    const double* w = weights + s0;
    const double magnitude = std::fabs(info);
    const double negligible = magnitude >= 0x1p-900 ? magnitude * 0x1p-66 : 0.0;
    const int count = selectWeights(kernel, w, len, negligible, taken);
    if (count == 0) continue;
    if (count * 8 >= len * 7) {
      // Nearly every term counts: take them all, one by one.
      for (int k = 0; k < len; ++k)
        if (w[k] != 0.0) info = info - std::log(w[k]) * w[k];
      continue;
    }
    const double half = magnitude * 0.5;
    double next = info;
    bool held = true;
    for (int j = 0; j < count; ++j) {
      const double wj = w[taken[j]];
      next = next - std::log(wj) * wj;
      held &= std::fabs(next) >= half;
    }
    if (held) {
      info = next;
    } else {
      for (int k = 0; k < len; ++k)
        if (w[k] != 0.0) info = info - std::log(w[k]) * w[k];
    }
  }
  information = info;
}

bool locationSamplingDue(int RunningMode, int iteration, int stepPeriod) {
  return RunningMode == 0 || (RunningMode == 1 && iteration % stepPeriod == 0);
}

void fillLookupTables(const DataSet& data, const ModelEstimate& model, Workspace& work) {
  const int A = data.A, W = data.W, stride = A + 1;
  constexpr double kNotFormed = std::numeric_limits<double>::quiet_NaN();
  // A logarithm formed before is forgotten only where its entry changes (a lone sequence's
  // model is the same in every step): the same values as forming every one again.
  bool backgroundChanged[kMaxAlphabetSize] = {};
  for (int a = 0; a < A; ++a) {
    backgroundChanged[a] = !(work.backgroundTable[a] == model.background[a]);
    if (backgroundChanged[a]) work.logBackgrounds[a] = kNotFormed;
    work.backgroundTable[a] = model.background[a];
  }
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) {
      const int cell = p * stride + a;
      const double entry = model.motifMatrix[a * W + p];
      if (!(work.motifColumns[cell] == entry) || backgroundChanged[a]) work.logRatios[cell] = kNotFormed;
      work.motifColumns[cell] = entry;
    }
}

int chooseStart(double* weights, int n, double u, double& information) {
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += weights[s];
  for (int s = 0; s < n; ++s) weights[s] = weights[s] / total;
  addLocationTerms(StartKernel::scalar, weights, n, information);
  for (int s = 1; s < n; ++s) weights[s] = weights[s] + weights[s - 1];
  // Cumulative weights never decrease, so the first one >= u is found by bisection.
  const double* chosen = std::lower_bound(weights, weights + n, u);
  return chosen == weights + n ? -1 : static_cast<int>(chosen - weights);
}

int drawStart(StartKernel kernel, double* weights, int n, double total, double u, double& information) {
  divideWeights(kernel, weights, n, total);
  addLocationTerms(kernel, weights, n, information);
  return firstReaching(weights, n, u);
}

void sampleLocation(Chain& chain, int i) {
  fillLookupTables(*chain.data, chain.state.model, chain.work);
  sampleLocationOnTables(chain, i);
  formPendingLocationTerms(chain);
}

void formLocationTerms(StartKernel kernel, PendingLocationTerms& terms, double& information) {
  double formed = information;
  const double* weights = terms.weights.data();
  for (const int n : terms.counts) {
    formed = formed - std::log(static_cast<double>(n));
    if (n <= 1) continue;
    addLocationTerms(kernel, weights, n, formed);
    weights += n;
  }
  information = formed;
  terms.counts.clear();
  terms.used = 0;
}

void formPendingLocationTerms(Chain& chain) { formLocationTerms(chain.work.kernel, chain.pending, chain.state.information); }

void dropPendingLocationTerms(Chain& chain) {
  chain.pending.counts.clear();
  chain.pending.used = 0;
}

void sampleLocationOnTables(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  Workspace& work = chain.work;
  PendingLocationTerms& pending = chain.pending;
  const int starts = lastSegmentStart(data, state, i) + 1, n = starts * data.strands;
  const std::size_t room = n > 1 ? static_cast<std::size_t>(n) : 0;
  if (pending.used + room > pending.weights.size() || pending.counts.size() >= pending.weights.size())
    formPendingLocationTerms(chain);
  // A chain made without the weights (a thorough chain's) grows them when it samples.
  if (pending.used + room > pending.weights.size()) pending.weights.resize(pending.used + room);
  pending.counts.push_back(n);
  if (n <= 1) return;
  double* weights = pending.weights.data() + pending.used;
  pending.used += room;

  if (work.offsets.size() < static_cast<std::size_t>(state.copyNumber[i])) work.offsets.resize(state.copyNumber[i]);
  unitOffsets(data, state, i, work.offsets.data());
  // Strand t's starts are candidates t * starts .. (t + 1) * starts - 1, the same copies and
  // gaps read on that strand's letters.
  const double exponent = 1.0 / state.temperature;
  const auto problemOn = [&](int strand) {
    return StartProblem{data.strandCodes(i, strand), starts, work.offsets.data(), state.copyNumber[i], data.W, data.A,
                        work.motifColumns.data(), work.backgroundTable.data()};
  };
  for (int strand = 0; strand < data.strands; ++strand) {
    const StartProblem problem = problemOn(strand);
    double* strandWeights = weights + static_cast<std::size_t>(strand) * starts;
    if (exponent == 1.0)
      startProducts(work.kernel, problem, work.startScratch, strandWeights);
    else
      temperedStartProducts(problem, exponent, work.startScratch, strandWeights);
  }
  bool usable = false;
  double total = totalOfWeights(weights, n, usable);
  if (!usable) {
    for (int strand = 0; strand < data.strands; ++strand)
      logProducts(problemOn(strand), exponent, weights + static_cast<std::size_t>(strand) * starts);
    scaleLogWeights(weights, n);
    total = totalOfWeights(weights, n, usable);
  }
  const double u = fineUniformDraw(state.stream);
  divideWeights(work.kernel, weights, n, total);
  const int chosen = firstReaching(weights, n, u);
  if (chosen < 0) return;
  state.segmentStart[i] = chosen % starts;
  if (data.strands == 2) state.strand[i] = chosen / starts;
}

}  // namespace kelvor
