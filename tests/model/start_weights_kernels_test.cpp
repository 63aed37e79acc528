// The blocked kernels and the location terms against their plain forms, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "model/location_sampling.h"
#include "model/start_weights.h"

using namespace kelvor;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct KernelCase {
  const char* name;
  int A, W, copies, gapMax, length;
  double outsideShare;  // share of codes outside the alphabet (code A)
};

// A random problem: letter codes, model tables with a wide spread of values, gaps.
struct RandomProblem {
  std::vector<std::uint8_t> code;
  std::vector<int> offsets;
  std::vector<double> motifColumns, backgroundTable;
  StartProblem problem{};
  RandomProblem(const KernelCase& t, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> percent(0.01, 99.0);
    const int stride = t.A + 1;
    motifColumns.assign(static_cast<std::size_t>(t.W) * stride, 1.0);
    for (int p = 0; p < t.W; ++p)
      for (int a = 0; a < t.A; ++a) motifColumns[p * stride + a] = percent(rng);
    backgroundTable.assign(stride, 1.0);
    for (int a = 0; a < t.A; ++a) backgroundTable[a] = percent(rng);
    offsets.push_back(0);
    for (int c = 1; c < t.copies; ++c)
      offsets.push_back(offsets.back() + t.W + static_cast<int>(rng() % (t.gapMax + 1)));
    code.resize(t.length);
    std::bernoulli_distribution outside(t.outsideShare);
    for (auto& x : code) x = static_cast<std::uint8_t>(outside(rng) ? t.A : rng() % t.A);
    const int n = t.length - offsets.back() - t.W + 1;
    problem = StartProblem{code.data(), n, offsets.data(), t.copies, t.W, t.A,
                           motifColumns.data(), backgroundTable.data()};
  }
};

TEST(StartKernels, BlockedKernelsGiveTheReferenceBits) {
  // Short and long lines (one block, many blocks, a ragged last block), W = 1, one copy,
  // a last copy offset longer than a block, the protein alphabet and outside letters.
  const KernelCase cases[] = {
      {"dna one copy", 4, 6, 1, 0, 1000, 0.0},       {"dna copies", 4, 6, 8, 3, 1000, 0.02},
      {"width one", 4, 1, 1, 0, 7, 0.0},              {"width one copies", 4, 1, 5, 2, 40, 0.1},
      {"protein", 20, 30, 6, 5, 600, 0.01},           {"long dna", 4, 10, 10, 5, 9000, 0.0},
      {"n below four", 4, 5, 2, 1, 13, 0.0},          {"offset past a block", 4, 30, 40, 20, 3000, 0.0},
      {"mostly outside", 20, 3, 3, 2, 517, 0.9},     {"n one", 4, 4, 2, 0, 8, 0.0},
  };
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (const KernelCase& t : cases) {
    SCOPED_TRACE(t.name);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      RandomProblem r(t, seed);
      ASSERT_GE(r.problem.n, 1);
      std::vector<double> expected(r.problem.n), got(r.problem.n + 1, -7.0);
      startProductsReference(r.problem, expected.data());
      StartScratch scratch;
      reserveStartScratch(scratch, t.length, t.W);
      for (StartKernel kernel : {StartKernel::scalar, StartKernel::avx2}) {
        if (kernel == StartKernel::avx2 && !avx2) continue;
        std::fill(got.begin(), got.end(), -7.0);
        startProducts(kernel, r.problem, scratch, got.data());
        for (int s = 0; s < r.problem.n; ++s)
          ASSERT_TRUE(sameBits(got[s], expected[s]))
              << "kernel " << static_cast<int>(kernel) << " start " << s << ": " << got[s] << " vs " << expected[s];
        EXPECT_EQ(got[r.problem.n], -7.0) << "wrote past the n products";
      }
    }
  }
}

TEST(StartKernels, WeightSelectionAgreesAcrossKernels) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  std::mt19937 rng(3);
  const double specials[] = {0.0, -0.0, 1e-30, 1e-20, 0.5, std::nan(""), 1e-300};
  for (int len : {0, 1, 3, 4, 5, 255, 256}) {
    std::vector<double> w(len);
    for (double& x : w) x = specials[rng() % 7];
    std::vector<int> scalar(len + 4), avx2(len + 4);
    const int count = selectWeights(StartKernel::scalar, w.data(), len, 1e-25, scalar.data());
    ASSERT_EQ(selectWeights(StartKernel::avx2, w.data(), len, 1e-25, avx2.data()), count) << "len " << len;
    for (int j = 0; j < count; ++j) {
      EXPECT_EQ(avx2[j], scalar[j]);
      EXPECT_TRUE(w[scalar[j]] != 0.0 && !(w[scalar[j]] < 1e-25));
    }
  }
}

// The location terms, normalisation and cumulative weights taken one by one.
int plainChooseStart(double* weights, int n, double u, double& information) {
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += weights[s];
  for (int s = 0; s < n; ++s) {
    weights[s] = weights[s] / total;
    if (weights[s] != 0.0) information = information - std::log(weights[s]) * weights[s];
    if (s > 0) weights[s] = weights[s] + weights[s - 1];
  }
  for (int s = 0; s < n; ++s)
    if (u <= weights[s]) return s;
  return -1;
}

TEST(StartKernels, LocationTermsMatchThePlainSumEveryBit) {
  std::mt19937 rng(5);
  struct Case {
    const char* name;
    int n;
    double lowLog, highLog;  // ln of the weights, uniform between these, beside one weight 1
    double information;      // value before the terms
    double zeroShare;
  };
  // Terms of weights near e^-37 sit at the edge of moving an information of -6.9.
  const Case cases[] = {
      {"flat", 1000, -0.01, 0.0, -6.9, 0.0},       {"peaked", 1000, -90.0, -10.0, -6.9, 0.0},
      {"at the edge", 1000, -45.0, -30.0, -6.9, 0.0}, {"very peaked", 700, -700.0, -100.0, -40.0, 0.0},
      {"with zeros", 600, -60.0, -5.0, -3.0, 0.3}, {"from zero", 300, -80.0, -1.0, 0.0, 0.0},
      {"large information", 2000, -60.0, -20.0, -1e6, 0.0}, {"one chunk", 256, -50.0, -20.0, -5.0, 0.0},
      {"two starts", 2, -1.0, 0.0, -0.69, 0.0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    for (int round = 0; round < 20; ++round) {
      std::uniform_real_distribution<double> logWeight(t.lowLog, t.highLog), unit(0.0, 1.0);
      std::vector<double> weights(t.n);
      for (double& w : weights) w = unit(rng) < t.zeroShare ? 0.0 : std::exp(logWeight(rng));
      weights[rng() % t.n] = 1.0;
      std::vector<double> expected = weights, drawn = weights;
      const double u = std::uniform_real_distribution<double>(0.0, 1.0001)(rng);
      double infoExpected = t.information, infoGot = t.information;
      const int want = plainChooseStart(expected.data(), t.n, u, infoExpected);
      const int got = chooseStart(weights.data(), t.n, u, infoGot);
      EXPECT_EQ(got, want);
      ASSERT_TRUE(sameBits(infoGot, infoExpected)) << infoGot << " vs " << infoExpected;
      for (int s = 0; s < t.n; ++s) ASSERT_TRUE(sameBits(weights[s], expected[s])) << "start " << s;
      // The sampler's form, on either kernel, from the same total.
      double total = 0.0;
      for (double w : drawn) total += w;
      for (StartKernel kernel : {StartKernel::scalar, fastestStartKernel()}) {
        std::vector<double> scratch = drawn;
        double infoDrawn = t.information;
        EXPECT_EQ(drawStart(kernel, scratch.data(), t.n, total, u, infoDrawn), want);
        ASSERT_TRUE(sameBits(infoDrawn, infoExpected)) << infoDrawn << " vs " << infoExpected;
      }
    }
  }
}

TEST(StartKernels, LocationTermsRedoAChunkWhenInformationShrinks) {
  // The two halves take information from -ln 2 to exactly 0 within the chunk; the tiny
  // weights after them are negligible against ln 2 but not against 0. The weights add up
  // to 1, so normalising leaves them as they are.
  std::vector<double> weights = {0.5, 0.5, 1e-20, 3e-21};
  std::vector<double> expected = weights;
  double infoExpected = -std::log(2.0), infoGot = -std::log(2.0);
  EXPECT_EQ(chooseStart(weights.data(), 4, 0.7, infoGot), plainChooseStart(expected.data(), 4, 0.7, infoExpected));
  EXPECT_GT(infoExpected, 0.0);
  EXPECT_TRUE(sameBits(infoGot, infoExpected)) << infoGot << " vs " << infoExpected;
}

}  // namespace
