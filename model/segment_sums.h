#pragma once
// The kernels of the whole-segment update's backward pass (model/segment_update.h), on
// scaled numbers: a positive value m * 2^e held as two doubles, m in [1, 2) when normalised
// (or 0 for zero, with e = kZeroExponent) and e an integer. Sums and products on them never
// overflow or underflow, whatever the range of the weights: terms are aligned to the largest
// exponent of a sum, so a term lost to the alignment is below 2^-1022 of the sum.
//
// Every kernel gives exactly the bits of its plain form: lanes run across positions, never
// across the terms of one sum. The plain forms are the references (and run where the CPU has
// no vector unit); the AVX2 forms are picked at run time as the start weights' are.
#include <bit>
#include <cstdint>

#include "model/start_weights.h"

namespace kelvor {

constexpr double kZeroExponent = -0x1p1000;

// 2^k for an integer k <= 0 (0 for k < -1022): max(k, -1023) + 1023 in the low bits of a
// double with the exponent of 2^52, shifted into the exponent field (no branch; the vector
// kernels do the same lane by lane).
inline double powerOfTwo(double k) {
  const double clamped = k > -1023.0 ? k : -1023.0;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(clamped + (0x1p52 + 1023.0)) << 52);
}

// Moves the binary exponent of m (positive, finite, normal) into e: m in [1, 2) afterwards.
inline void normalise(double& m, double& e) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(m);
  e = e + (static_cast<double>(static_cast<int>(bits >> 52)) - 1023.0);
  m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
}

// The product a * b of two scaled numbers, normalised (zero stays zero).
inline void scaledProduct(double am, double ae, double bm, double be, double& m, double& e) {
  m = am * bm;
  e = ae + be;
  if (m == 0.0) {
    e = kZeroExponent;
    return;
  }
  normalise(m, e);
}

// The sum a + b of two scaled numbers, normalised (zero when both are).
inline void scaledSum(double am, double ae, double bm, double be, double& m, double& e) {
  e = ae > be ? ae : be;
  m = am * powerOfTwo(ae - e) + bm * powerOfTwo(be - e);
  if (m == 0.0) {
    e = kZeroExponent;
    return;
  }
  normalise(m, e);
}

// The weight of one copy at each position from .. from + count - 1 of a line:
//   m = 1, e = 0; for p = 0 .. W - 1: m = m * ratio[p * stride + code[x + p]], normalised
//   after every `chunk` columns and after the last; then m = m * priorM, e = e + priorE,
//   normalised.
// chunk is chosen so that no partial product leaves the normal range (copyWeightChunk).
struct CopyWeightProblem {
  const std::uint8_t* code;
  int W;
  int stride;           // A + 1: column p's factors at ratio[p * stride .. p * stride + A]
  const double* ratio;  // positive, finite, normal; 1.0 at code A (outside the alphabet)
  int chunk;
  double priorM, priorE;  // the copy prior as a scaled number
};

// The longest run of columns whose product, from a mantissa in [1, 2), stays normal when every
// factor lies in [2^-k, 2^k) with k = largest (the largest binary exponent of a factor, or of
// its inverse, plus one).
int copyWeightChunk(int largest);

void copyWeights(StartKernel kernel, const CopyWeightProblem& problem, int from, int count, double* m, double* e);
void copyWeightsReference(const CopyWeightProblem& problem, int from, int count, double* m, double* e);
void copyWeightsAvx2(const CopyWeightProblem& problem, int from, int count, double* m, double* e);

// The gap factors r^g, g = 0 .. G, as scaled numbers (rm[g], re[g]), r = Epsilon_2^(1/T).
struct GapProblem {
  int W, G;
  const double* rm;
  const double* re;
};

// For x = hi - 1 down to lo (positions relative to the arrays):
//   U(x) = 1 + sum_{g = 0 .. G} r^g * in(x + W + g)     (um, ue; not normalised)
//   out(x) = w(x) * U(x)                                  (outM, outE; normalised)
// with, per position, emax the largest exponent of the G + 1 terms in order g = 0 .. G,
//   sum = sum_g (inM * rm[g]) * 2^(inE + re[g] - emax),  ue = max(emax, 0),
//   um = 2^(-ue) + sum * 2^(emax - ue),  out = normalised (wm * um, we + ue).
// in(t) must be readable for t < hi + W + G (zero beyond the line: m 0, e kZeroExponent).
// in may be out (one layer that reads its own later positions): every in(t) read for x then
// has t > x and was written before; the AVX2 kernel needs W >= 4 for that (gapSums checks).
struct GapSumArrays {
  double* wm;  // read (copyAndGapSums writes them first)
  double* we;
  const double* inM;
  const double* inE;
  double* outM;
  double* outE;
  double* um;
  double* ue;
};
void gapSums(StartKernel kernel, const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi);
void gapSumsReference(const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi);
void gapSumsAvx2(const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi);

// The one layer of a line without a binding bound in one pass: the copy weights of positions
// from + lo .. from + hi - 1 of the line into wm, we (copyWeights) and the gap sums with in =
// out (gapSums), the same bits as the two calls; the AVX2 form forms each chunk's weights
// just before its sums, so that their work fills the wait for the chunks they read.
void copyAndGapSums(StartKernel kernel, const CopyWeightProblem& copy, int from, const GapProblem& problem,
                    const GapSumArrays& arrays, int lo, int hi);
void copyAndGapSumsAvx2(const CopyWeightProblem& copy, int from, const GapProblem& problem,
                        const GapSumArrays& arrays, int lo, int hi);

// The largest G the per-position sums above take (G + 1 terms each); a larger one goes
// through longGapSums.
constexpr int kDirectGapLimit = 7;

// The same U and out for any G at a cost independent of G, by sums over blocks of H = G + 1
// positions aligned at absolute multiples of H (origin: the absolute position of index 0):
//   suffix(y) = in(y) + r * suffix(y + 1) inside y's block (in(y) at the block's last),
//   prefix(z) = in(z) + r^-1 * prefix(z - 1) inside z's block (in(z) at the block's first),
//   T(y) = suffix(y) when y starts a block, else suffix(y) + r^G * prefix(y + G),
// only sums and products of positive scaled numbers (nothing cancels). suffix and prefix are
// scratch of hi + W + G entries each (m and e). The plain form only: each step needs the last.
struct LongGapProblem {
  int W, G;
  long long origin;
  double rm, re;        // r
  double inverseM, inverseE;  // 1 / r
  double powerM, powerE;      // r^G
};
struct LongGapScratch {
  double* sufM;
  double* sufE;
  double* preM;
  double* preE;
};
void longGapSums(const LongGapProblem& problem, const GapSumArrays& arrays, const LongGapScratch& scratch, int lo,
                 int hi);

// The sum of n scaled numbers, not normalised: e the largest exponent, m the terms aligned to
// it summed in four interleaved partial sums (k mod 4), combined as (s0 + s1) + (s2 + s3).
// Zero (m 0, e kZeroExponent) for n = 0. The AVX2 form keeps the partial sums in its lanes.
void scaledTotal(StartKernel kernel, const double* m, const double* e, int n, double& totalM, double& totalE);
void scaledTotalReference(const double* m, const double* e, int n, double& totalM, double& totalE);
void scaledTotalAvx2(const double* m, const double* e, int n, double& totalM, double& totalE);

}  // namespace kelvor
