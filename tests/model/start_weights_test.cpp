#include "model/start_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace kelvor;

namespace {

struct RandomProblem {
  std::vector<std::uint8_t> code;
  std::vector<int> offsets;
  std::vector<double> motifColumns, backgroundTable;
  StartProblem problem;
};

// Letter codes 0 .. A, code A (outside the alphabet) about one time in eight.
RandomProblem randomProblem(std::mt19937& random, int A, int W, int copies, int maxGap, int n) {
  RandomProblem r;
  r.offsets.push_back(0);
  for (int c = 1; c < copies; ++c) r.offsets.push_back(r.offsets.back() + W + static_cast<int>(random() % (maxGap + 1)));
  const int length = n + r.offsets.back() + W - 1;
  for (int x = 0; x < length; ++x)
    r.code.push_back(static_cast<std::uint8_t>(random() % 8 == 0 ? A : random() % A));
  std::uniform_real_distribution<double> percent(0.5, 60.0);
  r.motifColumns.assign(W * (A + 1), 1.0);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) r.motifColumns[p * (A + 1) + a] = percent(random);
  r.backgroundTable.assign(A + 1, 1.0);
  for (int a = 0; a < A; ++a) r.backgroundTable[a] = percent(random);
  r.problem = {r.code.data(), n, r.offsets.data(), copies, W, A, r.motifColumns.data(), r.backgroundTable.data()};
  return r;
}

}  // namespace

TEST(StartWeights, BlockedKernelsGiveTheReferenceBits) {
  struct Case { int A, W, copies, maxGap, n; };
  // n around the block size and the vector width; the last case has copy offsets beyond
  // the default block, which then grows to the last offset.
  const Case cases[] = {{4, 1, 1, 0, 1},    {4, 3, 1, 0, 5},     {4, 5, 3, 2, 7},      {20, 4, 6, 3, 1023},
                        {4, 6, 4, 3, 1025}, {20, 7, 2, 1, 2051}, {4, 2, 5, 0, 3001},   {20, 3, 1, 0, 4099},
                        {4, 300, 5, 40, 1301}};
  std::mt19937 random(99);
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (const Case& t : cases) {
    SCOPED_TRACE("A " + std::to_string(t.A) + " W " + std::to_string(t.W) + " copies " +
                 std::to_string(t.copies) + " n " + std::to_string(t.n));
    RandomProblem r = randomProblem(random, t.A, t.W, t.copies, t.maxGap, t.n);
    std::vector<double> reference(t.n), blocked(t.n, -1.0), vector(t.n, -1.0);
    startProductsReference(r.problem, reference.data());
    StartScratch scratch;
    reserveStartScratch(scratch, static_cast<int>(r.code.size()), t.W);
    startProductsBlocked(r.problem, scratch.motifRun.data(), scratch.backgroundRun.data(), blocked.data());
    EXPECT_EQ(blocked, reference);
    if (avx2) {
      startProductsBlockedAvx2(r.problem, scratch.motifRun.data(), scratch.backgroundRun.data(), vector.data());
      EXPECT_EQ(vector, reference);
    }
    std::vector<double> dispatched(t.n, -1.0);
    startProducts(fastestStartKernel(), r.problem, scratch, dispatched.data());
    EXPECT_EQ(dispatched, reference);
  }
  if (!avx2) GTEST_SKIP() << "this CPU has no AVX2: only the portable kernel was compared";
}

TEST(StartWeights, TemperedProductsAreTheProductsRaisedToOneOverTheTemperature) {
  // A chain at temperature T multiplies ratios already raised to 1/T, copy by copy: the value
  // of pow(product, 1/T) up to rounding. First-order bound on the relative difference, with
  // u = 2^-53 and e = 1/T: the reference's 2Wc roundings grow by e under the power, which adds
  // 2u; the tempered form rounds each ratio (u), its power (2u, plus e times the ratio's u) and
  // Wc products.
  struct Case { int A, W, copies, maxGap, n; double T; };
  const Case cases[] = {{4, 1, 1, 0, 1, 2.5},  {4, 3, 1, 0, 9, 1.5},   {4, 5, 3, 2, 77, 5.5},
                        {20, 4, 6, 3, 1023, 0.7}, {4, 10, 4, 3, 3001, 2.5}, {20, 7, 2, 1, 40, 64.0}};
  std::mt19937 random(7);
  for (const Case& t : cases) {
    SCOPED_TRACE("A " + std::to_string(t.A) + " W " + std::to_string(t.W) + " copies " +
                 std::to_string(t.copies) + " T " + std::to_string(t.T));
    RandomProblem r = randomProblem(random, t.A, t.W, t.copies, t.maxGap, t.n);
    const double e = 1.0 / t.T;
    std::vector<double> reference(t.n), tempered(t.n, -1.0);
    startProductsReference(r.problem, reference.data());
    StartScratch scratch;
    temperedStartProducts(r.problem, e, scratch, tempered.data());
    const double Wc = static_cast<double>(t.W) * t.copies;
    const double bound = (2.0 * e * Wc + 2.0 + Wc * (e + 3.0)) * 0x1p-53 * 1.01;
    for (int s = 0; s < t.n; ++s) {
      const double expected = std::pow(reference[s], e);
      ASSERT_TRUE(std::isfinite(expected) && expected > 0.0);
      ASSERT_LE(std::fabs(tempered[s] - expected), bound * expected) << "start " << s;
    }
  }
}
