#include "significance/gumbel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace kelvor {

namespace {

// The profile equation g(beta) = mean(y) - W(beta) - beta on shifted scores y >= 0 (one of
// them 0), with W the mean of y weighted by e^(-y/beta) <= 1, and its derivative
// g'(beta) = -1 - Var_w(y) / beta^2 < 0: g falls strictly, so its one root is bracketed.
struct ProfileValue {
  double g, slope, weightSum;
};

ProfileValue profileEquation(const std::vector<double>& y, double mean, double beta,
                             std::vector<double>& weight) {
  double weightSum = 0.0, weighted = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    weight[i] = std::exp(-y[i] / beta);
    weightSum += weight[i];
    weighted += weight[i] * y[i];
  }
  const double W = weighted / weightSum;
  double spread = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) spread += weight[i] * (y[i] - W) * (y[i] - W);
  return {mean - W - beta, -1.0 - spread / weightSum / (beta * beta), weightSum};
}

// The root of the profile equation: the bracket [lo, hi] with g(lo) > 0 >= g(hi) starts from
// hi = mean(y) (g = -W < 0 there) and the method-of-moments scale, halved until g > 0.
double solveProfileScale(const std::vector<double>& y, double mean, double variance,
                         std::vector<double>& weight) {
  double hi = mean;
  double beta = std::min(std::sqrt(6.0 * variance) / std::numbers::pi, hi);
  double lo = beta;
  for (int halving = 0; halving < 1000 && profileEquation(y, mean, lo, weight).g <= 0.0; ++halving) {
    hi = lo;
    lo /= 2.0;
  }
  for (int step = 0; step < 200; ++step) {
    const ProfileValue at = profileEquation(y, mean, beta, weight);
    if (at.g == 0.0) break;
    if (at.g > 0.0)
      lo = beta;
    else
      hi = beta;
    double next = beta - at.g / at.slope;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool converged = std::fabs(next - beta) <= 1e-13 * beta;
    beta = next;
    if (converged) break;
  }
  return beta;
}

}  // namespace

GumbelFit fitGumbel(const double* scores, int count) {
  GumbelFit fit{false, 0.0, 0.0, 0.0, true};
  if (count < kGumbelMinimumSample) return fit;
  const double low = *std::min_element(scores, scores + count);
  std::vector<double> y(scores, scores + count);
  double mean = 0.0;
  for (double& v : y) {
    v -= low;
    mean += v;
  }
  mean /= count;
  double variance = 0.0;
  for (double v : y) variance += (v - mean) * (v - mean);
  variance /= count;
  if (!(variance > 0.0)) return fit;
  std::vector<double> weight(count);
  const double beta = solveProfileScale(y, mean, variance, weight);
  const double weightSum = profileEquation(y, mean, beta, weight).weightSum;
  fit.valid = true;
  fit.beta = beta;
  fit.mu = low - beta * std::log(weightSum / count);
  fit.andersonDarling = gumbelAndersonDarling(scores, count, fit.mu, beta) * (1.0 + 0.2 / std::sqrt(count));
  fit.poorFit = !(fit.andersonDarling <= kGumbelPoorFitCritical);
  return fit;
}

double gumbelUpperTail(double x, double mu, double beta) {
  return -std::expm1(-std::exp(-(x - mu) / beta));
}

double gumbelLogUpperTail(double x, double mu, double beta) {
  const double t = (x - mu) / beta;
  // Beyond t = 690, ln(-expm1(-e^-t)) = -t - e^-t / 2 + ... and e^-t < 1e-299.
  if (t > 690.0) return -t;
  return std::log(-std::expm1(-std::exp(-t)));
}

double gumbelAndersonDarling(const double* scores, int count, double mu, double beta) {
  std::vector<double> x(scores, scores + count);
  std::sort(x.begin(), x.end());
  double sum = 0.0;
  for (int i = 1; i <= count; ++i) {
    const double logLower = -std::exp(-(x[i - 1] - mu) / beta);
    const double logUpper = gumbelLogUpperTail(x[count - i], mu, beta);
    sum += (2.0 * i - 1.0) * (logLower + logUpper);
  }
  return -count - sum / count;
}

double replicatePValue(double real, const double* replicates, int count) {
  int atLeast = 0;
  for (int r = 0; r < count; ++r)
    if (!(replicates[r] < real)) ++atLeast;
  return (1.0 + atLeast) / (count + 1.0);
}

}  // namespace kelvor
