// AVX2 forms of the whole-segment update's kernels: four positions per register, each lane
// the plain form's chain of one position. Compiled with -mavx2 and called only on CPUs that
// have it.
#include <immintrin.h>

#include <cstring>

#include "model/segment_sums.h"

namespace kelvor {

namespace {

// powerOfTwo, lane by lane: max(k, -1023) + 1023 in the low bits of a double with the
// exponent of 2^52, shifted into the exponent field (0 for -1023).
inline __m256d powerOfTwo4(__m256d k) {
  const __m256d clamped = _mm256_max_pd(k, _mm256_set1_pd(-1023.0));
  const __m256d biased = _mm256_add_pd(clamped, _mm256_set1_pd(0x1p52 + 1023.0));
  return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52));
}

// normalise, lane by lane.
inline void normalise4(__m256d& m, __m256d& e) {
  const __m256i bits = _mm256_castpd_si256(m);
  const __m256i field = _mm256_srli_epi64(bits, 52);
  const __m256d exponent = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(field, _mm256_castpd_si256(_mm256_set1_pd(0x1p52)))),
      _mm256_set1_pd(0x1p52));
  e = _mm256_add_pd(e, _mm256_sub_pd(exponent, _mm256_set1_pd(1023.0)));
  m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFFLL)),
                                          _mm256_set1_epi64x(0x3FF0000000000000LL)));
}

}  // namespace

namespace {

// The copy weights of the four positions from letters on (copyWeights, lane by lane).
inline void copyChunk(const CopyWeightProblem& problem, const std::uint8_t* letters, __m256d& product,
                      __m256d& exponent) {
  product = _mm256_set1_pd(1.0);
  exponent = _mm256_setzero_pd();
  for (int p = 0; p < problem.W; ++p) {
    const double* column = problem.ratio + p * problem.stride;
    std::uint32_t four;
    std::memcpy(&four, letters + p, 4);
    const __m256d factor =
        _mm256_set_pd(column[four >> 24], column[(four >> 16) & 255], column[(four >> 8) & 255], column[four & 255]);
    product = _mm256_mul_pd(product, factor);
    if ((p + 1) % problem.chunk == 0 || p == problem.W - 1) normalise4(product, exponent);
  }
  product = _mm256_mul_pd(product, _mm256_set1_pd(problem.priorM));
  exponent = _mm256_add_pd(exponent, _mm256_set1_pd(problem.priorE));
  normalise4(product, exponent);
}

// The gap sums of positions x .. x + 3 with their copy weights wm, we (gapSums, lane by lane).
inline void gapChunk(const GapProblem& problem, const GapSumArrays& a, int x, __m256d wm, __m256d we) {
  const int y = x + problem.W, G = problem.G;
  const __m256d zero = _mm256_setzero_pd();
  __m256d exponent[kDirectGapLimit + 1];
  __m256d emax = _mm256_add_pd(_mm256_loadu_pd(a.inE + y), _mm256_set1_pd(problem.re[0]));
  exponent[0] = emax;
  for (int g = 1; g <= G; ++g) {
    exponent[g] = _mm256_add_pd(_mm256_loadu_pd(a.inE + y + g), _mm256_set1_pd(problem.re[g]));
    emax = _mm256_max_pd(exponent[g], emax);
  }
  __m256d sum = zero;
  for (int g = 0; g <= G; ++g) {
    const __m256d term = _mm256_mul_pd(_mm256_loadu_pd(a.inM + y + g), _mm256_set1_pd(problem.rm[g]));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(term, powerOfTwo4(_mm256_sub_pd(exponent[g], emax))));
  }
  const __m256d ue = _mm256_max_pd(emax, zero);
  const __m256d um = _mm256_add_pd(powerOfTwo4(_mm256_sub_pd(zero, ue)),
                                   _mm256_mul_pd(sum, powerOfTwo4(_mm256_sub_pd(emax, ue))));
  __m256d m = _mm256_mul_pd(wm, um);
  __m256d e = _mm256_add_pd(we, ue);
  normalise4(m, e);
  _mm256_storeu_pd(a.um + x, um);
  _mm256_storeu_pd(a.ue + x, ue);
  _mm256_storeu_pd(a.outM + x, m);
  _mm256_storeu_pd(a.outE + x, e);
}

}  // namespace

void copyWeightsAvx2(const CopyWeightProblem& problem, int from, int count, double* m, double* e) {
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256d product, exponent;
    copyChunk(problem, problem.code + from + k, product, exponent);
    _mm256_storeu_pd(m + k, product);
    _mm256_storeu_pd(e + k, exponent);
  }
  if (k < count) copyWeightsReference(problem, from + k, count - k, m + k, e + k);
}

void gapSumsAvx2(const GapProblem& problem, const GapSumArrays& a, int lo, int hi) {
  int x = hi - 4;
  for (; x >= lo; x -= 4) gapChunk(problem, a, x, _mm256_loadu_pd(a.wm + x), _mm256_loadu_pd(a.we + x));
  // The first positions left over, one by one (x + 4 is the lowest position written).
  if (x + 4 > lo) gapSumsReference(problem, a, lo, x + 4);
}

void copyAndGapSumsAvx2(const CopyWeightProblem& copy, int from, const GapProblem& problem, const GapSumArrays& a,
                        int lo, int hi) {
  int x = hi - 4;
  for (; x >= lo; x -= 4) {
    __m256d wm, we;
    copyChunk(copy, copy.code + from + x, wm, we);
    _mm256_storeu_pd(a.wm + x, wm);
    _mm256_storeu_pd(a.we + x, we);
    gapChunk(problem, a, x, wm, we);
  }
  if (x + 4 > lo) {
    copyWeightsReference(copy, from + lo, x + 4 - lo, a.wm + lo, a.we + lo);
    gapSumsReference(problem, a, lo, x + 4);
  }
}

void scaledTotalAvx2(const double* m, const double* e, int n, double& totalM, double& totalE) {
  if (n < 8) {
    scaledTotalReference(m, e, n, totalM, totalE);
    return;
  }
  // The largest exponent (a maximum in any order), then lane l sums the terms k = l mod 4 in
  // order, as the plain form's partial sums do.
  __m256d top = _mm256_loadu_pd(e);
  int k = 4;
  for (; k + 4 <= n; k += 4) top = _mm256_max_pd(_mm256_loadu_pd(e + k), top);
  double lanes[4];
  _mm256_storeu_pd(lanes, top);
  double emax = lanes[0];
  for (int l = 1; l < 4; ++l) emax = lanes[l] > emax ? lanes[l] : emax;
  for (; k < n; ++k) emax = e[k] > emax ? e[k] : emax;
  const __m256d largest = _mm256_set1_pd(emax);
  __m256d partial = _mm256_setzero_pd();
  for (k = 0; k + 4 <= n; k += 4)
    partial = _mm256_add_pd(partial, _mm256_mul_pd(_mm256_loadu_pd(m + k),
                                                   powerOfTwo4(_mm256_sub_pd(_mm256_loadu_pd(e + k), largest))));
  _mm256_storeu_pd(lanes, partial);
  for (; k < n; ++k) lanes[k & 3] = lanes[k & 3] + m[k] * powerOfTwo(e[k] - emax);
  totalM = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  totalE = emax;
}

}  // namespace kelvor
