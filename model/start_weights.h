#pragma once
// Likelihood-ratio products of every candidate start of one segment, the inner work
// of the location sampling. For s = 0 .. n - 1:
//   product = 1.0; for p = 0 .. W - 1 (outer), for c = 0 .. copies - 1 (inner):
//     x = code[s + offsets[c] + p];
//     product = product * motifColumns[p * (A + 1) + x] / backgroundTable[x];
// multiplying first and dividing second. Entry A of each table is 1.0 (outside the
// alphabet), so such a character leaves the product unchanged.
// Every kernel gives exactly these bits: lanes run across starts, never across terms.
#include <cstdint>
#include <vector>

namespace kelvor {

struct StartProblem {
  const std::uint8_t* code;     // the sequence's letter codes
  int n;                        // number of candidate starts
  const int* offsets;           // copy offsets from the start, copies 1 .. copies
  int copies;
  int W;
  int A;
  const double* motifColumns;   // W x (A + 1), column p at p * (A + 1)
  const double* backgroundTable;  // A + 1
};

enum class StartKernel { scalar, avx2 };

// The fastest kernel this CPU runs (avx2 only in builds for x86-64, on CPUs that have it).
StartKernel fastestStartKernel();

// The kernel a run uses: the fastest this CPU runs, unless the environment sets
// KELVOR_KERNEL=scalar (the bit-identical plain path, for comparisons).
StartKernel chooseStartKernel();

// "scalar" or "avx2".
const char* startKernelName(StartKernel kernel);

// Scratch of the kernels, reused across samplings. Its size follows the longest segment
// span (last copy offset) met so far, not the sequence length.
struct StartScratch {
  std::vector<double> motifRun;  // two motif runs and the block's products
  std::vector<double> backgroundRun;
  int lastOffset = -1;           // the largest last copy offset it is sized for
  int W = 0;
  std::vector<double> temperedRatio, unitProducts;  // temperedStartProducts' tables
};
// Sizes the scratch for segments whose last copy starts at most lastOffset letters after
// their first (growing only).
void reserveStartScratch(StartScratch& scratch, int lastOffset, int W);

// Writes the n products. The plain form above is startProductsReference.
void startProducts(StartKernel kernel, const StartProblem& problem, StartScratch& scratch,
                   double* products);
void startProductsReference(const StartProblem& problem, double* products);

// The products of a chain at temperature T, each raised to 1 / T (exponent), formed as
//   ratio[p][x] = pow(motifColumns[p][x] / backgroundTable[x], exponent),
//   unit(q) = product over p = 0 .. W - 1 of ratio[p][code[q + p]]   (one copy at q),
//   products[s] = product over c = 0 .. copies - 1 of unit(s + offsets[c]),
// W + copies multiplications per start rather than W x copies and no power per start: the
// same value as pow(product, exponent) up to rounding, not the same bits. Heated chains hold
// long segments, where the plain order above costs most.
void temperedStartProducts(const StartProblem& problem, double exponent, StartScratch& scratch,
                           double* products);

// weights[s] = weights[s] / total for s = 0 .. n - 1 (lanes across s, the same bits).
void divideWeights(StartKernel kernel, double* weights, int n, double total);
void divideWeightsAvx2(double* weights, int n, double total);

// Writes to taken, in order, the indices k < len with w[k] != 0 and !(w[k] < floor);
// returns their count.
int selectWeights(StartKernel kernel, const double* w, int len, double floor, int* taken);
int selectWeightsAvx2(const double* w, int len, double floor, int* taken);

// Block size of the kernels: starts computed side by side per pass.
int startBlockSize(int lastOffset);

// The kernels themselves, on raw buffers (motifRun, backgroundRun sized by reserveStartScratch).
void startProductsBlocked(const StartProblem& problem, double* motifRun, double* backgroundRun,
                          double* products);
void startProductsBlockedAvx2(const StartProblem& problem, double* motifRun, double* backgroundRun,
                              double* products);

}  // namespace kelvor
