// The kernels of the whole-segment update: the vector forms against the plain ones bit for
// bit, and the scaled sums against the same sums in logarithms (long double).
#include "model/segment_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace kelvor;

namespace {

// Comparing the bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that has
// the same bits on both sides.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// log2 of a scaled number (-inf for zero).
long double log2Of(double m, double e) {
  // The exponent of a zero is ignored. Otherwise m = 1.5, e = -3 gives log2(1.5) - 3, about
  // -2.415, without forming m * 2^e, which could leave the range of a double.
  return m == 0.0 ? -INFINITY : std::log2(static_cast<long double>(m)) + static_cast<long double>(e);
}

// log2(2^a + 2^b).
long double log2Sum(long double a, long double b) {
  // Both early returns are needed: with two zeros top would be -inf and a - top a NaN, whereas
  // here the result is -inf.
  if (a == -INFINITY) return b;
  if (b == -INFINITY) return a;
  const long double top = std::max(a, b);
  // With the larger power factored out, one term is 1 and the other at most 1, so nothing
  // overflows: a = 3000, b = 2999 gives 3000 + log2(1.5).
  return top + std::log2(std::exp2(a - top) + std::exp2(b - top));
}

// Random scaled numbers: exponents spread over `spread` binades either side of 0, a share of
// them zero.
struct ScaledArray {
  // Element k stands for m[k] * 2^e[k]; the exponents are whole numbers kept as doubles.
  std::vector<double> m, e;
  ScaledArray(int n, double spread, double zeroShare, std::mt19937& rng) : m(n), e(n) {
    std::uniform_real_distribution<double> mantissa(1.0, 2.0), exponent(-spread, spread);
    std::bernoulli_distribution zero(zeroShare);
    for (int k = 0; k < n; ++k) {
      if (zero(rng)) {
        m[k] = 0.0;
        // Zero has no mantissa in [1, 2), so it is stored as 0 with kZeroExponent, an exponent for
        // which powerOfTwo gives 0.
        e[k] = kZeroExponent;
      } else {
        m[k] = mantissa(rng);
        e[k] = std::round(exponent(rng));
      }
    }
  }
};

// Holds r^g for g = 0 .. G as scaled numbers, each formed from the one before. Plain doubles would
// not do: r = 1e-300 already underflows at g = 2.
struct GapTables {
  std::vector<double> rm, re;
  GapTables(double r, int G) : rm(G + 1, 1.0), re(G + 1, 0.0) {
    int exponent = 0;
    // frexp returns a fraction in [0.5, 1); doubling it puts the mantissa in [1, 2), and the
    // exponent is lowered by one to match. For r = 0.25 the fraction is 0.5 with exponent -1,
    // giving m = 1 and exponent -2.
    const double m = 2.0 * std::frexp(r, &exponent);
    for (int g = 1; g <= G; ++g) scaledProduct(rm[g - 1], re[g - 1], m, exponent - 1, rm[g], re[g]);
  }
};

// Guards the direct calls of the Avx2 functions, whose instructions would stop the test program on
// a CPU without them.
bool haveAvx2() { return fastestStartKernel() == StartKernel::avx2; }

TEST(SegmentSums, PowersOfTwoAndNormalisationAreExact) {
  struct Case { double k, expected; };
  // 2^-1022 is the smallest normal double. Below it the expected result is 0 and not a subnormal,
  // although 2^-1023 could be represented as one.
  for (const Case& t : {Case{0.0, 1.0}, Case{-1.0, 0.5}, Case{-1022.0, 0x1p-1022}, Case{-1023.0, 0.0},
                        Case{-5000.0, 0.0}, Case{kZeroExponent, 0.0}}) {
    SCOPED_TRACE(t.k);
    EXPECT_EQ(powerOfTwo(t.k), t.expected);
  }
  for (const double x : {1.0, 3.0, 0x1p-1022, 0x1.fffffffffffffp1023, 1e-300, 12345.678}) {
    // Starting from exponent 7 instead of 0 shows that normalise adds to the exponent it is given:
    // x = 3 becomes m = 1.5, e = 8, and taking the 7 off again must restore x exactly.
    double m = x, e = 7.0;
    normalise(m, e);
    EXPECT_GE(m, 1.0);
    EXPECT_LT(m, 2.0);
    EXPECT_EQ(std::ldexp(m, static_cast<int>(e - 7.0)), x);
  }
}

TEST(SegmentSums, CopyWeightsOfTheVectorKernelAreThePlainBits) {
  if (!haveAvx2()) GTEST_SKIP() << "no AVX2 on this CPU";
  struct Case { int A, W, count; double spread; };
  // Widths below and above four letters, odd counts (a scalar tail), factors from near 1 to
  // 2^+-60 (chunks of one column), the protein alphabet.
  for (const Case& t : {Case{4, 1, 7, 2}, Case{4, 5, 1000, 3}, Case{4, 6, 3, 30}, Case{20, 30, 601, 5},
                        Case{4, 70, 257, 60}, Case{20, 3, 9, 0.1}}) {
    SCOPED_TRACE(testing::Message() << "W " << t.W << " count " << t.count << " spread " << t.spread);
    std::mt19937 rng(static_cast<unsigned>(t.W * 1000 + t.count));
    // Each column has one cell beyond the A letters. It keeps the ratio 1.0, so code A, which the
    // random line also contains, leaves a product unchanged.
    const int stride = t.A + 1;
    std::vector<double> ratio(static_cast<std::size_t>(t.W) * stride, 1.0);
    std::uniform_real_distribution<double> log2Factor(-t.spread, t.spread);
    for (int p = 0; p < t.W; ++p)
      for (int a = 0; a < t.A; ++a) ratio[p * stride + a] = std::exp2(log2Factor(rng));
    // The weights start at position 2, so the last one reads up to index count + W; the size
    // leaves two codes to spare after it.
    std::vector<std::uint8_t> code(t.count + t.W + 3);
    for (auto& c : code) c = static_cast<std::uint8_t>(rng() % stride);
    // The argument is a whole number above the largest |log2| of a factor, for example 61 for a
    // spread of 60 and 2 for 0.1.
    const int chunk = copyWeightChunk(static_cast<int>(std::ceil(t.spread)) + 1);
    const CopyWeightProblem problem{code.data(), t.W, stride, ratio.data(), chunk, 1.5, -3.0};
    std::vector<double> m1(t.count), e1(t.count), m2(t.count), e2(t.count);
    copyWeightsReference(problem, 2, t.count, m1.data(), e1.data());
    copyWeightsAvx2(problem, 2, t.count, m2.data(), e2.data());
    for (int k = 0; k < t.count; ++k) {
      ASSERT_TRUE(sameBits(m1[k], m2[k]) && sameBits(e1[k], e2[k])) << "position " << k;
      // The weight itself: 1.5 * 2^-3 times the product.
      long double expected = std::log2(1.5L) - 3;
      // Output k belongs to position 2 + k of the line. This sum of logarithms uses neither
      // kernel, so an error shared by both would still show, and the tolerance grows with W
      // because each column adds its own rounding.
      for (int p = 0; p < t.W; ++p) expected += std::log2(static_cast<long double>(ratio[p * stride + code[2 + k + p]]));
      ASSERT_NEAR(static_cast<double>(log2Of(m1[k], e1[k])), static_cast<double>(expected), 1e-12 * (1 + t.W));
    }
  }
}

// One gapSums call: copies of width W, gaps 0 .. G, positions lo up to but not including hi. The
// factor r applies once per unit of gap and may exceed 1.
struct GapCase {
  int W, G, lo, hi;
  bool ownLayer;     // in is out (one layer reading its own later positions)
  double spread;     // binades of the inputs either side of 0
  double r;
};

// The arrays of one gapSums call: weights and inputs random, outputs and U.
struct GapArrays {
  std::vector<double> wm, we, inM, inE, outM, outE, um, ue;
  GapArrays(const GapCase& t, std::mt19937& rng) {
    // The furthest read is x + W + G for x = hi - 1, which is the last element: W = 6, G = 2, hi =
    // 995 gives n = 1003 and a last read at 1002.
    const int n = t.hi + t.W + t.G;
    ScaledArray w(n, t.spread, 0.0, rng), in(n, t.spread, 0.1, rng);
    wm = w.m;
    we = w.e;
    inM = in.m;
    inE = in.e;
    // When a layer reads itself, the output must start as a copy of the input, because the
    // positions from hi upwards are read but not computed.
    outM = t.ownLayer ? inM : std::vector<double>(n, 0.0);
    outE = t.ownLayer ? inE : std::vector<double>(n, 0.0);
    um.assign(n, 0.0);
    ue.assign(n, 0.0);
  }
  // The returned pointers refer to this object's vectors, so the object must outlive the view.
  // Pass the ownLayer value the arrays were built with. With it set, in and out are the same
  // memory and inM and inE stay as drawn.
  GapSumArrays view(bool ownLayer) {
    double* m = ownLayer ? outM.data() : inM.data();
    double* e = ownLayer ? outE.data() : inE.data();
    return GapSumArrays{wm.data(), we.data(), m, e, outM.data(), outE.data(), um.data(), ue.data()};
  }
};

// In an own-layer case position x depends on x + W and beyond, so at most W neighbouring positions
// are independent of each other. The smallest such W in this table is 4, the number of doubles in
// an AVX2 register.
const GapCase kGapCases[] = {
    {6, 2, 0, 995, true, 40, 0.5},     {5, 0, 0, 17, true, 3, 0.5},      {4, 7, 3, 1003, true, 900, 0.25},
    {30, 5, 0, 571, false, 20, 0.5},   {1, 3, 0, 50, false, 2000, 2.0},  {2, 4, 5, 8, false, 5, 1e-300},
    {10, 5, 0, 8991, true, 60, 1e300}, {3, 1, 0, 2, false, 1, 0.5},
};

TEST(SegmentSums, GapSumsOfTheVectorKernelAreThePlainBits) {
  if (!haveAvx2()) GTEST_SKIP() << "no AVX2 on this CPU";
  for (const GapCase& t : kGapCases) {
    SCOPED_TRACE(testing::Message() << "W " << t.W << " G " << t.G << " own " << t.ownLayer << " spread " << t.spread);
    std::mt19937 rng(static_cast<unsigned>(t.W * 31 + t.G));
    GapArrays plain(t, rng);
    // The copy is taken before either kernel runs, since both overwrite their outputs and, in
    // own-layer cases, those are also their inputs.
    GapArrays vector = plain;
    const GapTables r(t.r, t.G);
    const GapProblem problem{t.W, t.G, r.rm.data(), r.re.data()};
    gapSumsReference(problem, plain.view(t.ownLayer), t.lo, t.hi);
    gapSumsAvx2(problem, vector.view(t.ownLayer), t.lo, t.hi);
    for (int x = t.lo; x < t.hi; ++x)
      ASSERT_TRUE(sameBits(plain.outM[x], vector.outM[x]) && sameBits(plain.outE[x], vector.outE[x]) &&
                  sameBits(plain.um[x], vector.um[x]) && sameBits(plain.ue[x], vector.ue[x]))
          << "position " << x;
  }
}

// The one-pass layer (copy weights formed chunk by chunk before their sums) gives the bits of
// copyWeights then gapSums, on either kernel.
TEST(SegmentSums, OnePassLayerIsCopyWeightsThenGapSums) {
  for (const GapCase& t : kGapCases) {
    // The calls below all use view(true), which fits only arrays built for a layer that reads its
    // own later positions.
    if (!t.ownLayer) continue;
    SCOPED_TRACE(testing::Message() << "W " << t.W << " G " << t.G);
    std::mt19937 rng(static_cast<unsigned>(t.W * 17 + t.G));
    // Position x of the layer reads its letters from code index from + x; a nonzero offset shows
    // up a kernel that mixes the two.
    const int stride = 5, from = 3;
    std::vector<double> ratio(static_cast<std::size_t>(t.W) * stride, 1.0);
    std::uniform_real_distribution<double> log2Factor(-4, 4);
    for (int p = 0; p < t.W; ++p)
      for (int a = 0; a < 4; ++a) ratio[p * stride + a] = std::exp2(log2Factor(rng));
    std::vector<std::uint8_t> code(from + t.hi + t.W + 3);
    for (auto& c : code) c = static_cast<std::uint8_t>(rng() % stride);
    const CopyWeightProblem copy{code.data(), t.W, stride, ratio.data(), copyWeightChunk(5), 1.25, -1.0};
    const GapTables r(t.r, t.G);
    const GapProblem problem{t.W, t.G, r.rm.data(), r.re.data()};
    GapArrays separate(t, rng);
    // Copied while the weights are still the random ones from the constructor. A weight that the
    // one-pass form failed to write would therefore differ from the separate result.
    std::vector<GapArrays> fused(2, separate);
    copyWeightsReference(copy, from + t.lo, t.hi - t.lo, separate.wm.data() + t.lo, separate.we.data() + t.lo);
    gapSumsReference(problem, separate.view(true), t.lo, t.hi);
    for (const StartKernel kernel : {StartKernel::scalar, StartKernel::avx2}) {
      // Skipping only this kernel keeps the scalar one-pass form tested on every CPU.
      if (kernel == StartKernel::avx2 && !haveAvx2()) continue;
      GapArrays& a = fused[kernel == StartKernel::avx2];
      copyAndGapSums(kernel, copy, from, problem, a.view(true), t.lo, t.hi);
      for (int x = t.lo; x < t.hi; ++x)
        ASSERT_TRUE(sameBits(a.wm[x], separate.wm[x]) && sameBits(a.we[x], separate.we[x]) &&
                    sameBits(a.outM[x], separate.outM[x]) && sameBits(a.outE[x], separate.outE[x]) &&
                    sameBits(a.um[x], separate.um[x]) && sameBits(a.ue[x], separate.ue[x]))
            << startKernelName(kernel) << ", position " << x;
    }
  }
}

// out(x) = w(x) (1 + sum_g r^g in(x + W + g)) in logarithms, positions descending (in may be
// out: then the values written before are read).
std::vector<long double> logSums(const GapCase& t, const GapArrays& a) {
  const int n = static_cast<int>(a.wm.size());
  std::vector<long double> value(n);
  // The inputs come from inM and inE, which own-layer calls leave untouched because their view
  // points at outM and outE.
  for (int k = 0; k < n; ++k) value[k] = log2Of(a.inM[k], a.inE[k]);
  std::vector<long double> out(n, -INFINITY);
  const long double log2r = std::log2(static_cast<long double>(t.r));
  // Descending order matters for own layers: x reads only positions at least W above it, and those
  // must already hold their final values.
  for (int x = t.hi - 1; x >= t.lo; --x) {
    long double u = 0.0L;  // log2(1)
    for (int g = 0; g <= t.G; ++g) u = log2Sum(u, g * log2r + value[x + t.W + g]);
    out[x] = log2Of(a.wm[x], a.we[x]) + u;
    if (t.ownLayer) value[x] = out[x];
  }
  return out;
}

// Both forms of the gap sums (G + 1 terms, and the blocked sums for any G) give every sum to
// rounding, on inputs spread over thousands of binades: nothing cancels, no term is lost.
TEST(SegmentSums, GapSumsAreTheSumsToRounding) {
  std::vector<GapCase> cases(std::begin(kGapCases), std::end(kGapCases));
  // Long gaps, for the blocked sums only.
  cases.push_back({3, 40, 0, 300, true, 500, 0.5});
  // With r close to 1 the powers fall slowly, 0.9^100 being about 2.7e-5, so even the longest gaps
  // still count in the sum.
  cases.push_back({7, 100, 10, 400, false, 3000, 0.9});
  cases.push_back({2, 11, 0, 200, true, 50, 1e200});
  for (const GapCase& t : cases) {
    SCOPED_TRACE(testing::Message() << "W " << t.W << " G " << t.G << " own " << t.ownLayer << " spread " << t.spread);
    std::mt19937 rng(static_cast<unsigned>(t.W * 31 + t.G));
    const GapArrays inputs(t, rng);
    const std::vector<long double> expected = logSums(t, inputs);
    const GapTables r(t.r, t.G);
    int exponent = 0;
    const double rm = 2.0 * std::frexp(t.r, &exponent), re = exponent - 1;
    // The inverse of r is set up as 1 / rm with exponent -re, but 1 / rm can lie below 1, hence
    // the normalise call. For r = 0.9, rm = 1.8 and re = -1; the inverse 0.556 * 2^1 becomes 1.111
    // * 2^0.
    LongGapProblem blocked{t.W, t.G, 7, rm, re, 1.0 / rm, -re, 1.0, 0.0};
    normalise(blocked.inverseM, blocked.inverseE);
    // Turns the initial 1 into r^G by G multiplications; for G = 0 it stays 1.
    for (int g = 0; g < t.G; ++g) scaledProduct(blocked.powerM, blocked.powerE, rm, re, blocked.powerM, blocked.powerE);
    const int n = static_cast<int>(inputs.wm.size());
    std::vector<double> scratch(4 * static_cast<std::size_t>(n));
    for (const bool blockedSums : {false, true}) {
      // The direct form is checked only up to kDirectGapLimit, the blocked one for every G in the
      // list, 0 included.
      if (!blockedSums && t.G > kDirectGapLimit) continue;
      GapArrays a = inputs;
      if (blockedSums)
        longGapSums(blocked, a.view(t.ownLayer),
                    LongGapScratch{scratch.data(), scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n},
                    t.lo, t.hi);
      else
        gapSumsReference(GapProblem{t.W, t.G, r.rm.data(), r.re.data()}, a.view(t.ownLayer), t.lo, t.hi);
      for (int x = t.lo; x < t.hi; ++x) {
        const long double got = log2Of(a.outM[x], a.outE[x]);
        // A difference of 1e-12 in log2 is a relative error of about 7e-13. The allowance grows
        // slowly with the size of the logarithm, to 4e-12 at an exponent of 3000.
        ASSERT_NEAR(static_cast<double>(got - expected[x]), 0.0, 1e-12 * (1.0 + std::fabs(static_cast<double>(expected[x])) * 1e-3))
            << (blockedSums ? "blocked" : "direct") << " sums, position " << x;
        // No output can be zero here: the weights are drawn without zeros and the sum always
        // contains the term 1. So each mantissa must be normalised.
        ASSERT_GE(a.outM[x], 1.0);
        ASSERT_LT(a.outM[x], 2.0);
      }
    }
  }
}

TEST(SegmentSums, TotalsAlignEveryTermToTheLargest) {
  std::mt19937 rng(5);
  // The lengths include the empty sum and counts on and off multiples of four, so the vector form
  // also meets leftover terms.
  for (const int n : {0, 1, 3, 4, 5, 8, 11, 1000, 1003}) {
    ScaledArray a(n, 1500, 0.2, rng);
    double m = 0.0, e = 0.0;
    scaledTotalReference(a.m.data(), a.e.data(), n, m, e);
    if (haveAvx2()) {
      double vm = 0.0, ve = 0.0;
      scaledTotalAvx2(a.m.data(), a.e.data(), n, vm, ve);
      EXPECT_TRUE(sameBits(vm, m) && sameBits(ve, e)) << n << " terms: the vector form's bits";
    }
    long double expected = -INFINITY;
    for (int k = 0; k < n; ++k) expected = log2Sum(expected, log2Of(a.m[k], a.e[k]));
    // With no nonzero term, the difference from -inf would not be a usable number, so only the
    // zero mantissa is checked.
    if (expected == -INFINITY) {
      EXPECT_EQ(m, 0.0);
      continue;
    }
    EXPECT_NEAR(static_cast<double>(log2Of(m, e) - expected), 0.0, 1e-13) << n << " terms";
  }
}

}  // namespace
