// AVX2 variant of the blocked kernel: four starts per register, each lane the
// scalar chain of one start. Compiled with -mavx2 and called only on CPUs that have it.
#include <immintrin.h>

#include "model/start_weights.h"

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
