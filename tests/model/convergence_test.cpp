#include "model/convergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kelvor;

namespace {

// Draws of `chains` chains of n: x_t = phi x_{t-1} + sqrt(1 - phi^2) e_t + level of the chain.
DrawChains autoregressiveChains(std::uint64_t seed, int chains, int n, double phi,
                                const std::vector<double>& levels = {}) {
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  DrawChains draws(chains);
  for (int m = 0; m < chains; ++m) {
    double x = normal(generator);
    for (int t = 0; t < n; ++t) {
      x = phi * x + std::sqrt(1.0 - phi * phi) * normal(generator);
      draws[m].push_back(x + (levels.empty() ? 0.0 : levels[m]));
    }
  }
  return draws;
}

}  // namespace

TEST(Convergence, NormalQuantileMatchesASecondImplementation) {
  // Reference values: Python's statistics.NormalDist().inv_cdf (scripts/convergence_reference.py).
  struct Case { double p, z; };
  for (const Case& t : {Case{1e-12, -7.0344838253011321}, Case{0.001, -3.0902323061678132},
                        Case{0.02425, -1.9729610513118845}, Case{0.2, -0.84162123357291418}, Case{0.5, 0.0},
                        Case{0.7, 0.52440051270804067}, Case{0.975, 1.9599639845400536},
                        Case{0.999999, 4.7534243088170891}}) {
    SCOPED_TRACE(t.p);
    EXPECT_NEAR(normalQuantile(t.p), t.z, 1e-14 * std::max(1.0, std::fabs(t.z)));
  }
  // And through the distribution function on a grid over both tails and the centre.
  for (double p = 1e-9; p < 1.0; p = p < 0.01 ? p * 3.0 : p + 0.0137)
    EXPECT_NEAR(0.5 * std::erfc(-normalQuantile(p) / std::sqrt(2.0)) / p, 1.0, 1e-13) << "p " << p;
}

TEST(Convergence, RanksSplitsAndHalvesWorkedByHand) {
  EXPECT_EQ(fractionalRanks({3.0, 1.0, 3.0, 2.0, 3.0}), (std::vector<double>{4.0, 1.0, 4.0, 2.0, 4.0}));
  EXPECT_EQ(fractionalRanks({5.0, 5.0}), (std::vector<double>{1.5, 1.5}));
  EXPECT_EQ(splitChains({{1, 2, 3, 4, 5}, {6, 7, 8, 9}}), (DrawChains{{1, 2}, {4, 5}, {6, 7}, {8, 9}}));
  EXPECT_EQ(secondHalves({{1, 2, 3, 4, 5}, {6, 7, 8, 9}}), (DrawChains{{4, 5}, {8, 9}}));
  // Two chains of four draws, S = 8, ranks 1 .. 8: z = Phi^-1((r - 3/8) / 8.25).
  const DrawChains z = rankNormalise({{10, 30, 20, 40}, {80, 60, 70, 50}});
  EXPECT_DOUBLE_EQ(z[0][0], normalQuantile(0.625 / 8.25));
  EXPECT_DOUBLE_EQ(z[1][0], normalQuantile(7.625 / 8.25));
  EXPECT_NEAR(z[0][0], -z[1][0], 1e-15);  // ranks 1 and 8 mirror each other
}

TEST(Convergence, PotentialScaleReductionWorkedByHand) {
  // Means 2 and 4, variances 1 and 1: W = 1, B = 3 * 2 = 6, var+ = 2/3 + 2, R = sqrt(8/3).
  EXPECT_DOUBLE_EQ(potentialScaleReduction({{1, 2, 3}, {3, 4, 5}}), std::sqrt(8.0 / 3.0));
  // Same means: B = 0 and R = sqrt((n - 1) / n).
  EXPECT_DOUBLE_EQ(potentialScaleReduction({{1, 2, 3}, {3, 2, 1}}), std::sqrt(2.0 / 3.0));
  EXPECT_TRUE(std::isinf(potentialScaleReduction({{1, 1, 1}, {2, 2, 2}})));
  EXPECT_TRUE(std::isnan(potentialScaleReduction({{1, 1, 1}, {1, 1, 1}})));
}

TEST(Convergence, FixedDrawsMatchASecondImplementation) {
  // The draws and the reference values of scripts/convergence_reference.py, which sums the
  // autocovariances directly and takes the quantile from Python's library. Ties included,
  // and odd chains (the middle draw dropped in the split).
  const DrawChains chains = {{0.3, 1.2, -0.5, 1.2, 2.0, 0.7, -1.1, 0.0, 0.7, 1.5, -0.2, 0.9, 1.2},
                             {2.2, 1.9, 2.5, 3.0, 1.9, 2.8, 0.4, 2.1, 3.3, 1.9, 2.6, 2.0, 3.1}};
  EXPECT_NEAR(rankNormalisedSplitRhat(chains), 1.6293892598623785, 1e-12);
  EXPECT_NEAR(bulkEffectiveSampleSize(chains), 9.29769715740591, 1e-11);
  EXPECT_NEAR(potentialScaleReduction(chains), 1.7456358286970874, 1e-12);
  EXPECT_NEAR(effectiveSampleSize(chains), 2.5444443499746532, 1e-11);
  EXPECT_TRUE(std::isnan(effectiveSampleSize({{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}})));  // too short
}

TEST(Convergence, FourierAutocovarianceEqualsTheDirectSum) {
  const unsigned seed = 11;
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-3.0, 5.0);
  for (int n : {1, 2, 3, 7, 8, 9, 64, 100, 257}) {
    std::vector<double> x(n);
    for (double& v : x) v = uniform(generator);
    const std::vector<double> fast = autocovariance(x), direct = autocovarianceDirect(x);
    ASSERT_EQ(fast.size(), direct.size());
    for (int t = 0; t < n; ++t) EXPECT_NEAR(fast[t], direct[t], 1e-12 * direct[0]) << "n " << n << " lag " << t;
  }
}

TEST(Convergence, IndependentDrawsGiveRhatNearOneAndFullSampleSize) {
  // 4 chains of 1000 split into 8 of n = 500: R^2 = (n - 1) / n + F / n with B / W ~ F(7, 3992).
  // F stays below (40.52 / 7) / (3581.6 / 3992) = 6.45 but with probability 2e-6 (chi-square
  // quantiles at 1e-6 of 7 and 3992 degrees), so R lies in [sqrt(0.998), 1.00544].
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const DrawChains draws = autoregressiveChains(seed, 4, 1000, 0.0);
    const double rHat = rankNormalisedSplitRhat(draws);
    EXPECT_GE(rHat, std::sqrt(499.0 / 500.0)) << "seed " << seed;
    EXPECT_LE(rHat, 1.00544) << "seed " << seed;
  }
  // Chains stuck at two levels 3 standard deviations apart: with the levels fully apart the
  // normal scores give R = sqrt(1 + 0.728 / 0.363) = 1.73; the overlap of the two normals
  // (below 7% of either) cannot bring it under 1.3.
  const double stuck = rankNormalisedSplitRhat(autoregressiveChains(4, 4, 1000, 0.0, {0.0, 0.0, 3.0, 3.0}));
  EXPECT_GT(stuck, 1.3);
}

TEST(Convergence, BulkSampleSizeOfAutoregressiveChains) {
  // AR(1) with phi: tau = (1 + phi) / (1 - phi). Over N = 80000 draws with a truncation window
  // of at most 30 lags, var(tau estimate) <= (4 * 30 + 2) / N * tau^2 (Sokal), so 5 standard
  // deviations are 0.195 tau; rank normalisation keeps a Gaussian chain's autocorrelation.
  for (double phi : {0.0, 0.5}) {
    const std::uint64_t seed = 7;
    const DrawChains draws = autoregressiveChains(seed, 4, 20000, phi);
    const double tau = (1.0 + phi) / (1.0 - phi);
    const double estimate = 80000.0 / bulkEffectiveSampleSize(draws);
    EXPECT_NEAR(estimate, tau, 0.195 * tau) << "phi " << phi << " seed " << seed;
  }
}
