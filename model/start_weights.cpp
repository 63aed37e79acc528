/*
 * Computes, for candidate starts laid side by side, the likelihood-ratio products that start
 * sampling weighs, and holds the helpers that normalise and filter weights. startProducts first
 * sizes the scratch from the last copy offset, then hands its raw buffers to the scalar or AVX2
 * build of one shared kernel body. temperedStartProducts is a separate route with its own tables
 * in the same scratch, so one StartScratch serves one call at a time. Operation order is part of
 * the contract: both kernels must round exactly as startProductsReference does.
 */
#include "model/start_weights.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kelvor {

// Offset 300 gives blocks of 512 and offset 900 gives 900, so a block is never shorter than the
// span from first to last copy.
int startBlockSize(int lastOffset) { return lastOffset > 512 ? lastOffset : 512; }

namespace {

// Evaluates as (prod * m) / b; computing m / b first would round differently and break bit
// equality. A step covers four whole entries, so one begun at the last entry needs three spare
// ones behind it.
#define KELVOR_RATIO_STEP(out, prod, m, b, k) \
  for (int j = (k); j < (k) + 4; ++j) (out)[j] = (prod)[j] * (m)[j] / (b)[j]
// Leaves out the product's initial 1.0, since 1.0 * m is exactly m and the bits stay the same.
#define KELVOR_FIRST_STEP(out, m, b, k) \
  for (int j = (k); j < (k) + 4; ++j) (out)[j] = (m)[j] / (b)[j]
#define KELVOR_GATHER4(next, column, letters, g) \
  for (int j = (g); j < (g) + 4; ++j) (next)[j] = (column)[(letters)[j]]
#include "model/start_weights_kernel.inc"

}  // namespace

void startProductsBlocked(const StartProblem& problem, double* motifRun, double* backgroundRun,
                          double* products) {
  blockedStartProducts(problem, motifRun, backgroundRun, products);
}

StartKernel fastestStartKernel() {
#if defined(KELVOR_HAVE_AVX2)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? StartKernel::avx2 : StartKernel::scalar;
#else
  return StartKernel::scalar;
#endif
}

StartKernel chooseStartKernel() {
  // Only the exact text "scalar" has an effect; any other value falls through to CPU detection, so
  // the variable cannot force AVX2 onto a CPU without it.
  const char* forced = std::getenv("KELVOR_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "scalar") == 0) return StartKernel::scalar;
  return fastestStartKernel();
}

const char* startKernelName(StartKernel kernel) { return kernel == StartKernel::avx2 ? "avx2" : "scalar"; }

#if !defined(KELVOR_HAVE_AVX2)
// Never called: fastestStartKernel gives scalar in a build without the AVX2 source.
void startProductsBlockedAvx2(const StartProblem& problem, double* motifRun, double* backgroundRun,
                              double* products) {
  startProductsBlocked(problem, motifRun, backgroundRun, products);
}
void divideWeightsAvx2(double* weights, int n, double total) {
  for (int s = 0; s < n; ++s) weights[s] = weights[s] / total;
}
int selectWeightsAvx2(const double* w, int len, double floor, int* taken) {
  // Names the scalar kernel explicitly: passing avx2 would make selectWeights call straight back
  // here without end.
  return selectWeights(StartKernel::scalar, w, len, floor, taken);
}
#endif

void reserveStartScratch(StartScratch& scratch, int lastOffset, int W) {
  // A smaller offset reuses the buffers, but a changed W sizes them again. The initial lastOffset
  // of -1 makes the first call allocate.
  if (lastOffset <= scratch.lastOffset && W == scratch.W) return;
  scratch.lastOffset = lastOffset;
  scratch.W = W;
  // Two motif runs of block + lastOffset + 4 entries and the block's products (block + 4).
  const std::size_t offset = static_cast<std::size_t>(lastOffset);
  const std::size_t block = static_cast<std::size_t>(startBlockSize(lastOffset));
  // With lastOffset 20 the block is 512, giving 2 * 536 + 516 = 1588 entries.
  scratch.motifRun.resize(2 * (block + offset + 4) + block + 4);
  scratch.backgroundRun.resize(block + offset + W + 4);
}

void temperedStartProducts(const StartProblem& problem, double exponent, StartScratch& scratch,
                           double* products) {
  const int W = problem.W, stride = problem.A + 1, n = problem.n, copies = problem.copies;
  std::vector<double>& ratio = scratch.temperedRatio;
  ratio.resize(static_cast<std::size_t>(W) * stride);
  for (int p = 0; p < W; ++p)
    for (int x = 0; x < stride; ++x)
      ratio[p * stride + x] = std::pow(problem.motifColumns[p * stride + x] / problem.backgroundTable[x], exponent);
  // Copies of neighbouring starts share positions, so each position is computed once: 100 starts
  // with a last offset of 30 need units 0 .. 129.
  const int units = n + problem.offsets[copies - 1];
  std::vector<double>& unit = scratch.unitProducts;
  // Grows only; entries past units may be left from an earlier call and are not read.
  if (unit.size() < static_cast<std::size_t>(units)) unit.resize(static_cast<std::size_t>(units));
  // Column by column across the positions (independent lanes); each unit still multiplies
  // its columns in order 0 .. W - 1.
  const std::uint8_t* code = problem.code;
  for (int q = 0; q < units; ++q) unit[q] = ratio[code[q]];
  for (int p = 1; p < W; ++p) {
    const double* column = ratio.data() + p * stride;
    const std::uint8_t* letters = code + p;
    for (int q = 0; q < units; ++q) unit[q] = unit[q] * column[letters[q]];
  }
  // The first copy sits at the start itself, so the later loop begins at c = 1 and offsets[0] is
  // taken to be 0.
  for (int s = 0; s < n; ++s) products[s] = unit[s];
  for (int c = 1; c < copies; ++c) {
    const double* shifted = unit.data() + problem.offsets[c];
    for (int s = 0; s < n; ++s) products[s] = products[s] * shifted[s];
  }
}

void startProducts(StartKernel kernel, const StartProblem& problem, StartScratch& scratch,
                   double* products) {
  reserveStartScratch(scratch, problem.offsets[problem.copies - 1], problem.W);
  if (kernel == StartKernel::avx2)
    startProductsBlockedAvx2(problem, scratch.motifRun.data(), scratch.backgroundRun.data(), products);
  else
    startProductsBlocked(problem, scratch.motifRun.data(), scratch.backgroundRun.data(), products);
}

void divideWeights(StartKernel kernel, double* weights, int n, double total) {
  if (kernel == StartKernel::avx2) {
    divideWeightsAvx2(weights, n, total);
    return;
  }
  // Divides each entry rather than multiplying by 1 / total, which could round differently from
  // the AVX2 lanes.
  for (int s = 0; s < n; ++s) weights[s] = weights[s] / total;
}

int selectWeights(StartKernel kernel, const double* w, int len, double floor, int* taken) {
  if (kernel == StartKernel::avx2) return selectWeightsAvx2(w, len, floor, taken);
  int count = 0;
  for (int k = 0; k < len; ++k) {
    // Written before the test to avoid a branch, so taken needs room for len entries. For w = {0,
    // 0.5, 0.1} and floor 0.2, index 1 overwrites index 0, index 2 lands in taken[1] uncounted,
    // and the result is 1. A NaN weight passes both tests and is kept.
    taken[count] = k;
    count += (w[k] != 0.0) & !(w[k] < floor);
  }
  return count;
}

void startProductsReference(const StartProblem& problem, double* products) {
  const int stride = problem.A + 1;
  for (int s = 0; s < problem.n; ++s) {
    double product = 1.0;
    for (int p = 0; p < problem.W; ++p)
      for (int c = 0; c < problem.copies; ++c) {
        const int x = problem.code[s + problem.offsets[c] + p];
        product = product * problem.motifColumns[p * stride + x] / problem.backgroundTable[x];
      }
    products[s] = product;
  }
}

}  // namespace kelvor
