// AVX2 variant of the blocked kernel: four starts per register, each lane the
// scalar chain of one start. Compiled with -mavx2 and called only on CPUs that have it.
#include <immintrin.h>

#include "model/start_weights.h"

namespace kelvor {

namespace {

#define KELVOR_RATIO_STEP(out, prod, m, b, k)                                                      \
  _mm256_storeu_pd((out) + (k), _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd((prod) + (k)),       \
                                                            _mm256_loadu_pd((m) + (k))),          \
                                              _mm256_loadu_pd((b) + (k))))
#define KELVOR_FIRST_STEP(out, m, b, k) \
  _mm256_storeu_pd((out) + (k), _mm256_div_pd(_mm256_loadu_pd((m) + (k)), _mm256_loadu_pd((b) + (k))))
// Four letters in one load, their entries in one store.
#define KELVOR_GATHER4(next, column, letters, g)                                                   \
  do {                                                                                           \
    std::uint32_t four;                                                                          \
    __builtin_memcpy(&four, (letters) + (g), 4);                                                 \
    _mm256_storeu_pd((next) + (g), _mm256_set_pd((column)[four >> 24], (column)[(four >> 16) & 255], \
                                                 (column)[(four >> 8) & 255], (column)[four & 255])); \
  } while (0)
#include "model/start_weights_kernel.inc"

}  // namespace

void startProductsBlockedAvx2(const StartProblem& problem, double* motifRun, double* backgroundRun,
                              double* products) {
  blockedStartProducts(problem, motifRun, backgroundRun, products);
}

void divideWeightsAvx2(double* weights, int n, double total) {
  const __m256d divisor = _mm256_set1_pd(total);
  int s = 0;
  for (; s + 4 <= n; s += 4) _mm256_storeu_pd(weights + s, _mm256_div_pd(_mm256_loadu_pd(weights + s), divisor));
  for (; s < n; ++s) weights[s] = weights[s] / total;
}

int selectWeightsAvx2(const double* w, int len, double floor, int* taken) {
  // Lane indices of each 4-bit mask, packed to the front.
  alignas(16) static const int packed[16][4] = {
      {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
      {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
      {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
  const __m256d zero = _mm256_setzero_pd(), below = _mm256_set1_pd(floor);
  int count = 0, k = 0;
  for (; k + 4 <= len; k += 4) {
    const __m256d v = _mm256_loadu_pd(w + k);
    // w != 0 (true for NaN) and not w < floor (true for NaN).
    const __m256d keep = _mm256_andnot_pd(_mm256_cmp_pd(v, below, _CMP_LT_OQ), _mm256_cmp_pd(v, zero, _CMP_NEQ_UQ));
    const int mask = _mm256_movemask_pd(keep);
    const __m128i lanes = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(packed[mask])), _mm_set1_epi32(k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(taken + count), lanes);
    count += __builtin_popcount(static_cast<unsigned>(mask));
  }
  for (; k < len; ++k) {
    taken[count] = k;
    count += (w[k] != 0.0) & !(w[k] < floor);
  }
  return count;
}

}  // namespace kelvor
