/*
 * Judges from the draws of several chains whether they agree (split R-hat) and how many
 * independent draws they are worth (effective sample size). Both measures split each chain in
 * half, replace the pooled draws by normal scores of their ranks, and then compare variances
 * within and between the halves. The sample size also needs autocovariances, which come from a
 * Fourier transform. Chains must be non-empty and equally long, since the length is read from the
 * first one.
 */
#include "model/convergence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

namespace kelvor {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rational approximation of the lower tail and the centre (relative error about 1e-9).
double roughQuantile(double p) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01,  -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  // Below this point the fraction is in sqrt(-2 log p), above it in p - 0.5, which makes p = 0.5
  // give exactly 0. There is no branch for the upper tail: normalQuantile passes only p up to 0.5.
  if (p < 0.02425) {
    const double q = std::sqrt(-2.0 * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

double mean(const std::vector<double>& x) {
  return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// Sample variance, divisor size - 1.
double variance(const std::vector<double>& x) {
  // Needs at least two values; a single one gives 0 / 0, which is NaN.
  const double m = mean(x);
  double sum = 0.0;
  for (double v : x) sum += (v - m) * (v - m);
  return sum / static_cast<double>(x.size() - 1);
}

std::vector<double> chainMeans(const DrawChains& chains) {
  std::vector<double> means;
  for (const std::vector<double>& chain : chains) means.push_back(mean(chain));
  return means;
}

// In-place radix-2 transform; size is a power of two. inverse: the conjugate transform,
// not divided by the size.
void fourierTransform(std::vector<std::complex<double>>& x, bool inverse) {
  const std::size_t n = x.size();
  // Puts the elements in bit-reversed order: j counts like i, but with the carry running from the
  // top bit down. For n = 8, j goes 4, 2, 6, 1, 5, 3, 7, and i < j swaps each pair once, here (1,
  // 4) and (3, 6).
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Twiddle factors of the full size; a stage of length L takes every (n / L)-th.
  std::vector<std::complex<double>> twiddle(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k)
    twiddle[k] = std::polar(1.0, (inverse ? 2.0 : -2.0) * kPi * static_cast<double>(k) / static_cast<double>(n));
  // Butterflies on the real and imaginary parts as plain doubles (a complex<double> is laid
  // out as two doubles): the compiler then keeps them in registers.
  double* z = reinterpret_cast<double*>(x.data());
  const double* t = reinterpret_cast<const double*>(twiddle.data());
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t stride = n / length, half = length / 2;
    for (std::size_t start = 0; start < n; start += length)
      for (std::size_t k = 0; k < half; ++k) {
        const double wr = t[2 * k * stride], wi = t[2 * k * stride + 1];
        double* p = z + 2 * (start + k);
        double* q = z + 2 * (start + k + half);
        // Both the rotated q and the old p are held in locals before anything is stored, because
        // the results overwrite the inputs.
        const double vr = q[0] * wr - q[1] * wi, vi = q[0] * wi + q[1] * wr;
        const double ur = p[0], ui = p[1];
        p[0] = ur + vr;
        p[1] = ui + vi;
        q[0] = ur - vr;
        q[1] = ui - vi;
      }
  }
}

}  // namespace

// Needs p strictly between 0 and 1. The upper half is mirrored to the lower, where the
// approximation holds.
double normalQuantile(double p) {
  if (p > 0.5) return -normalQuantile(1.0 - p);
  double x = roughQuantile(p);
  // One Halley step on Phi(x) - p brings the error to rounding level.
  const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
  // The error divided by the normal density at x, which is the Newton step; the denominator below
  // adds the curvature term.
  const double u = e * std::sqrt(2.0 * kPi) * std::exp(x * x / 2.0);
  x = x - u / (1.0 + x * u / 2.0);
  return x;
}

std::vector<double> fractionalRanks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return values[l] < values[r]; });
  std::vector<double> ranks(values.size());
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first;
    while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
    // Tied values share the mean of their 1-based ranks. For {5, 3, 5} the 3 gets rank 1, and the
    // two 5s, at sorted positions 1 and 2, each get (1 + 2) / 2 + 1 = 2.5.
    const double shared = (static_cast<double>(first) + static_cast<double>(last)) / 2.0 + 1.0;
    for (std::size_t i = first; i <= last; ++i) ranks[order[i]] = shared;
    first = last + 1;
  }
  return ranks;
}

// An odd chain loses its middle draw, so both halves have the same length: 7 draws give 0..2 and
// 4..6.
DrawChains splitChains(const DrawChains& chains) {
  DrawChains halves;
  for (const std::vector<double>& chain : chains) {
    const std::size_t half = chain.size() / 2;
    halves.emplace_back(chain.begin(), chain.begin() + half);
    halves.emplace_back(chain.end() - half, chain.end());
  }
  return halves;
}

DrawChains rankNormalise(const DrawChains& chains) {
  std::vector<double> pooled;
  for (const std::vector<double>& chain : chains) pooled.insert(pooled.end(), chain.begin(), chain.end());
  const std::vector<double> ranks = fractionalRanks(pooled);
  const double S = static_cast<double>(pooled.size());
  DrawChains normalised = chains;
  // Ranks are handed back in the order the draws were pooled, so both loops must walk the chains
  // alike. The offsets keep the argument inside (0, 1): with S = 4, rank 1 gives 0.625 / 4.25 =
  // 0.147 and rank 4 gives 0.853.
  std::size_t next = 0;
  for (std::vector<double>& chain : normalised)
    for (double& draw : chain) draw = normalQuantile((ranks[next++] - 3.0 / 8.0) / (S + 1.0 / 4.0));
  return normalised;
}

DrawChains secondHalves(const DrawChains& chains) {
  DrawChains halves;
  for (const std::vector<double>& chain : chains) halves.emplace_back(chain.end() - chain.size() / 2, chain.end());
  return halves;
}

// Square root of the pooled variance estimate over the mean variance within chains. With n = 4, W
// = 1 and chain means of variance 1, B is 4 and the result sqrt(0.75 + 1) = 1.32.
double potentialScaleReduction(const DrawChains& chains) {
  const double n = static_cast<double>(chains[0].size());
  double W = 0.0;
  for (const std::vector<double>& chain : chains) W += variance(chain);
  W /= static_cast<double>(chains.size());
  const double B = n * variance(chainMeans(chains));
  // Chains that are all constant have no spread to divide by: equal constants give NaN, different
  // ones infinity.
  if (W == 0.0) return B == 0.0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
  return std::sqrt(((n - 1.0) / n * W + B / n) / W);
}

std::vector<double> autocovariance(const std::vector<double>& x) {
  const std::size_t n = x.size();
  // Padding to at least twice the length keeps the circular correlation from wrapping late draws
  // onto early ones; 5 draws use size 16.
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1;
  const double m = mean(x);
  std::vector<std::complex<double>> f(size, 0.0);
  for (std::size_t i = 0; i < n; ++i) f[i] = x[i] - m;
  fourierTransform(f, false);
  for (std::complex<double>& v : f) v = std::norm(v);
  fourierTransform(f, true);
  std::vector<double> acov(n);
  // One division undoes the unscaled inverse transform. The other is by n at every lag, not by the
  // n - t terms summed, as in autocovarianceDirect.
  for (std::size_t t = 0; t < n; ++t) acov[t] = f[t].real() / static_cast<double>(size) / static_cast<double>(n);
  return acov;
}

// The same quantity as autocovariance up to rounding, by the defining sum, in time quadratic in
// the length.
std::vector<double> autocovarianceDirect(const std::vector<double>& x) {
  const std::size_t n = x.size();
  const double m = mean(x);
  std::vector<double> acov(n, 0.0);
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t i = 0; i + t < n; ++i) acov[t] += (x[i] - m) * (x[i + t] - m);
    acov[t] /= static_cast<double>(n);
  }
  return acov;
}

double effectiveSampleSize(const DrawChains& chains) {
  const std::size_t chainCount = chains.size(), n = chains[0].size();
  if (n < 6) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> meanAcov(n, 0.0);
  for (const std::vector<double>& chain : chains) {
    const std::vector<double> acov = autocovariance(chain);
    for (std::size_t t = 0; t < n; ++t) meanAcov[t] += acov[t] / static_cast<double>(chainCount);
  }
  // autocovariance divides by n, so lag 0 is rescaled to the divisor n - 1. varPlus is then the
  // same pooled estimate that potentialScaleReduction uses.
  const double meanVar = meanAcov[0] * static_cast<double>(n) / static_cast<double>(n - 1);
  double varPlus = meanVar * static_cast<double>(n - 1) / static_cast<double>(n);
  if (chainCount > 1) varPlus += variance(chainMeans(chains));
  // Written as a negation so that a NaN variance is caught along with zero.
  if (!(varPlus > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  auto rho = [&](std::size_t t) { return 1.0 - (meanVar - meanAcov[t]) / varPlus; };

  // Autocorrelations in pairs (t, t + 1) from t = 0 while a pair sum stays positive.
  std::vector<double> rhoHat(n + 1, 0.0);
  double even = 1.0, odd = rho(1);
  rhoHat[0] = even;
  rhoHat[1] = odd;
  std::size_t t = 0;
  while (t + 5 < n && even + odd > 0.0) {
    t += 2;
    even = rho(t);
    odd = rho(t + 1);
    // A pair with a negative sum ends the loop unstored, but t already points at it.
    if (even + odd >= 0.0) {
      rhoHat[t] = even;
      rhoHat[t + 1] = odd;
    }
  }
  const std::size_t last = t;
  // The even member of the pair that ended the loop still counts if it is positive.
  if (even > 0.0) rhoHat[last] = even;
  // Initial monotone sequence: no pair sum above the one before it.
  for (std::size_t s = 2; s + 2 <= last; s += 2)
    if (rhoHat[s] + rhoHat[s + 1] > rhoHat[s - 2] + rhoHat[s - 1]) {
      // Both members take half the earlier pair's sum: after 0.3 + 0.1, a pair 0.3 + 0.3 becomes
      // 0.2 + 0.2.
      rhoHat[s] = (rhoHat[s - 2] + rhoHat[s - 1]) / 2.0;
      rhoHat[s + 1] = rhoHat[s];
    }
  const double draws = static_cast<double>(chainCount * n);
  // Lags before last count twice and last once; the -1 corrects for lag 0. Values 1, 0.5, 0.2 with
  // last = 2 give -1 + 0.2 + 2 + 1 = 2.2, so 1000 draws are worth about 455.
  double tau = -1.0 + rhoHat[last];
  for (std::size_t s = 0; s < last; ++s) tau += 2.0 * rhoHat[s];
  // Negative autocorrelation can push tau towards 0. This floor caps the result at draws times
  // log10(draws), 3000 for 1000 draws.
  tau = std::max(tau, 1.0 / std::log10(draws));
  return draws / tau;
}

// Splitting first lets a single drifting chain disagree with itself, and gives the variance
// between chains at least two means.
double rankNormalisedSplitRhat(const DrawChains& chains) {
  return potentialScaleReduction(rankNormalise(splitChains(chains)));
}

double bulkEffectiveSampleSize(const DrawChains& chains) {
  return effectiveSampleSize(rankNormalise(splitChains(chains)));
}

}  // namespace kelvor
