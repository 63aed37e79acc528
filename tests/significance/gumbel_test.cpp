#include "significance/gumbel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace kelvor;

namespace {

// n Gumbel (mu, beta) scores by inversion, x = mu - beta ln(-ln u), u uniform in (0, 1).
std::vector<double> gumbelSample(double mu, double beta, int n, unsigned int seed) {
  std::mt19937_64 generator(seed);
  std::vector<double> x(n);
  for (double& v : x) {
    const double u = (static_cast<double>(generator() >> 11) + 0.5) / 9007199254740992.0;
    v = mu - beta * std::log(-std::log(u));
  }
  return x;
}

// The maximum of `block` standard exponentials, n times: close to Gumbel (ln block, 1).
std::vector<double> exponentialMaxima(int block, int n, unsigned int seed) {
  std::mt19937_64 generator(seed);
  std::exponential_distribution<double> exponential(1.0);
  std::vector<double> x(n);
  for (double& v : x) {
    v = 0.0;
    for (int b = 0; b < block; ++b) v = std::max(v, exponential(generator));
  }
  return x;
}

}  // namespace

TEST(GumbelFit, RecoversKnownParametersFromSimulatedMaxima) {
  // n = 2000. The maximum-likelihood estimates have asymptotic standard deviations
  // 1.053 beta / sqrt(n) (mu) and 0.780 beta / sqrt(n) (beta), from the inverse Fisher
  // information (1 + 6 (1 - gamma)^2 / pi^2 and 6 / pi^2, times beta^2 / n). The tolerance is
  // 5 of them, fixed in advance (a miss by chance about once in 10^6 per check). Maxima of
  // 1000 exponentials are Gumbel (ln 1000, 1) up to a bias of order 1e-3, far inside it.
  // Shifts far from 0 and tiny or large scales must fit as well.
  struct Case { double mu, beta; bool exponential; };
  const int n = 2000;
  for (const Case& t : {Case{0.0, 1.0, false}, Case{-1e6, 3.0, false}, Case{50.0, 0.01, false},
                        Case{-2345.5, 40.0, false}, Case{std::log(1000.0), 1.0, true}}) {
    for (unsigned int seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("mu " + std::to_string(t.mu) + " beta " + std::to_string(t.beta) + " seed " + std::to_string(seed));
      const std::vector<double> x =
          t.exponential ? exponentialMaxima(1000, n, seed) : gumbelSample(t.mu, t.beta, n, seed);
      const GumbelFit fit = fitGumbel(x.data(), n);
      ASSERT_TRUE(fit.valid);
      EXPECT_NEAR(fit.mu, t.mu, 5 * 1.053 * t.beta / std::sqrt(n));
      EXPECT_NEAR(fit.beta, t.beta, 5 * 0.780 * t.beta / std::sqrt(n));
    }
  }
}

TEST(GumbelFit, SolvesTheLikelihoodEquations) {
  // The same estimate two ways: at the maximum both score equations vanish,
  //   sum_i e^(-z_i) = n   and   sum_i z_i (1 - e^(-z_i)) = n,   z_i = (x_i - mu) / beta.
  for (int n : {10, 37, 99, 999}) {
    SCOPED_TRACE("n " + std::to_string(n));
    const std::vector<double> x = gumbelSample(-120.0, 2.5, n, 7u + n);
    const GumbelFit fit = fitGumbel(x.data(), n);
    ASSERT_TRUE(fit.valid);
    double first = 0.0, second = 0.0;
    for (double v : x) {
      const double z = (v - fit.mu) / fit.beta;
      first += std::exp(-z);
      second += z * (1.0 - std::exp(-z));
    }
    EXPECT_NEAR(first / n, 1.0, 1e-9);
    EXPECT_NEAR(second / n, 1.0, 1e-9);
  }
}

TEST(GumbelFit, IsShiftInvariantAndScaleEquivariant) {
  const int n = 99;
  const std::vector<double> x = gumbelSample(0.0, 1.0, n, 11u);
  const GumbelFit base = fitGumbel(x.data(), n);
  struct Case { double shift, scale; };
  for (const Case& t : {Case{-1e6, 1.0}, Case{1e5, 1.0}, Case{0.0, 1e-3}, Case{-5e4, 250.0}}) {
    SCOPED_TRACE("shift " + std::to_string(t.shift) + " scale " + std::to_string(t.scale));
    std::vector<double> y(x);
    for (double& v : y) v = v * t.scale + t.shift;
    const GumbelFit fit = fitGumbel(y.data(), n);
    ASSERT_TRUE(fit.valid);
    const double rounding = 1e-9 * (std::fabs(t.shift) + t.scale);
    EXPECT_NEAR(fit.mu, base.mu * t.scale + t.shift, rounding);
    EXPECT_NEAR(fit.beta, base.beta * t.scale, rounding);
    EXPECT_NEAR(fit.andersonDarling, base.andersonDarling, 1e-6);
  }
}

TEST(GumbelFit, RefusesSamplesTooSmallOrConstant) {
  const std::vector<double> nine = gumbelSample(0.0, 1.0, 9, 1u);
  const std::vector<double> constant(50, -17.25);
  for (const std::vector<double>* x : {&nine, &constant}) {
    const GumbelFit fit = fitGumbel(x->data(), static_cast<int>(x->size()));
    EXPECT_FALSE(fit.valid);
    EXPECT_TRUE(fit.poorFit);
  }
}

TEST(GumbelFit, FlagsAboutOneGumbelSampleInAHundredAndMostBimodalOnes) {
  // A2* above its 1 % point: on 400 Gumbel samples of 99 the count of flags is binomial
  // (400, 0.01), mean 4; P(count >= 14) < 1e-4, the bound fixed in advance. Samples of two
  // well separated halves (normal, sd 1, means 0 and 8) are no Gumbel: at least 95 of 100
  // flagged.
  int flagged = 0;
  for (unsigned int seed = 1; seed <= 400; ++seed) {
    const std::vector<double> x = gumbelSample(3.0, 2.0, 99, seed);
    flagged += fitGumbel(x.data(), 99).poorFit ? 1 : 0;
  }
  EXPECT_LT(flagged, 14);
  int bimodal = 0;
  for (unsigned int seed = 1; seed <= 100; ++seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(99);
    for (int i = 0; i < 99; ++i) x[i] = normal(generator) + (i % 2 == 0 ? 0.0 : 8.0);
    bimodal += fitGumbel(x.data(), 99).poorFit ? 1 : 0;
  }
  EXPECT_GE(bimodal, 95);
}

TEST(GumbelTail, IsExactFromTheBulkToTheFarTail) {
  struct Case { double x, mu, beta, tail, logTail; };
  const double e1 = 1.0 - std::exp(-1.0);
  for (const Case& t : {Case{0.0, 0.0, 1.0, e1, std::log(e1)}, Case{-1e6 + 20.0, -1e6, 2.0, -std::expm1(-std::exp(-10.0)),
                                                                      std::log(-std::expm1(-std::exp(-10.0)))},
                        Case{50.0, 0.0, 1.0, std::exp(-50.0), -50.0}, Case{1000.0, 0.0, 1.0, 0.0, -1000.0},
                        Case{-40.0, 0.0, 1.0, 1.0, 0.0}}) {
    SCOPED_TRACE("x " + std::to_string(t.x));
    EXPECT_NEAR(gumbelUpperTail(t.x, t.mu, t.beta), t.tail, 1e-12 * t.tail);
    EXPECT_NEAR(gumbelLogUpperTail(t.x, t.mu, t.beta), t.logTail, 1e-12 * (1.0 + std::fabs(t.logTail)));
  }
}

TEST(ReplicatePValue, CountsTiesAndNeverGoesBelowOneOverCountPlusOne) {
  const std::vector<double> scores = {-5.0, -3.0, -3.0, 0.5, 2.0};
  struct Case { double real, p; };
  for (const Case& t : {Case{10.0, 1.0 / 6}, Case{2.0, 2.0 / 6}, Case{-3.0, 5.0 / 6}, Case{-9.0, 1.0},
                        Case{std::nan(""), 1.0}}) {
    SCOPED_TRACE(t.real);
    EXPECT_DOUBLE_EQ(replicatePValue(t.real, scores.data(), 5), t.p);
  }
  EXPECT_DOUBLE_EQ(replicatePValue(1.0, nullptr, 0), 1.0);
  const std::vector<double> withNan = {std::nan(""), 0.0};
  EXPECT_DOUBLE_EQ(replicatePValue(1.0, withNan.data(), 2), 2.0 / 3);
}
