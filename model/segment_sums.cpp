#include "model/segment_sums.h"

#include <algorithm>

namespace kelvor {

int copyWeightChunk(int largest) { return std::max(1, 1022 / std::max(1, largest)); }

void copyWeightsReference(const CopyWeightProblem& problem, int from, int count, double* m, double* e) {
  const int W = problem.W, stride = problem.stride, chunk = problem.chunk;
  for (int k = 0; k < count; ++k) {
    const std::uint8_t* letters = problem.code + from + k;
    double product = 1.0, exponent = 0.0;
    for (int p = 0; p < W; ++p) {
      product = product * problem.ratio[p * stride + letters[p]];
      if ((p + 1) % chunk == 0 || p == W - 1) normalise(product, exponent);
    }
    product = product * problem.priorM;
    exponent = exponent + problem.priorE;
    normalise(product, exponent);
    m[k] = product;
    e[k] = exponent;
  }
}

namespace {

// One position of gapSums (the formula of the header).
inline void gapSumAt(const GapProblem& problem, const GapSumArrays& a, int x) {
  const int y = x + problem.W, G = problem.G;
  double exponent[kDirectGapLimit + 1];
  double emax = a.inE[y] + problem.re[0];
  exponent[0] = emax;
  for (int g = 1; g <= G; ++g) {
    exponent[g] = a.inE[y + g] + problem.re[g];
    emax = exponent[g] > emax ? exponent[g] : emax;
  }
  double sum = 0.0;
  for (int g = 0; g <= G; ++g) sum = sum + (a.inM[y + g] * problem.rm[g]) * powerOfTwo(exponent[g] - emax);
  const double ue = emax > 0.0 ? emax : 0.0;
  const double um = powerOfTwo(0.0 - ue) + sum * powerOfTwo(emax - ue);
  double m = a.wm[x] * um, e = a.we[x] + ue;
  normalise(m, e);
  a.um[x] = um;
  a.ue[x] = ue;
  a.outM[x] = m;
  a.outE[x] = e;
}

}  // namespace

void gapSumsReference(const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi) {
  for (int x = hi - 1; x >= lo; --x) gapSumAt(problem, arrays, x);
}

#ifndef KELVOR_HAVE_AVX2
// Never called: the fastest kernel is the plain one in a build without the AVX2 source.
void copyWeightsAvx2(const CopyWeightProblem& problem, int from, int count, double* m, double* e) {
  copyWeightsReference(problem, from, count, m, e);
}
void gapSumsAvx2(const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi) {
  gapSumsReference(problem, arrays, lo, hi);
}
#endif

void copyWeights(StartKernel kernel, const CopyWeightProblem& problem, int from, int count, double* m, double* e) {
  if (kernel == StartKernel::avx2)
    copyWeightsAvx2(problem, from, count, m, e);
  else
    copyWeightsReference(problem, from, count, m, e);
}

void gapSums(StartKernel kernel, const GapProblem& problem, const GapSumArrays& arrays, int lo, int hi) {
  const bool ownLayer = arrays.inM == arrays.outM;
  if (kernel == StartKernel::avx2 && !(ownLayer && problem.W < 4))
    gapSumsAvx2(problem, arrays, lo, hi);
  else
    gapSumsReference(problem, arrays, lo, hi);
}

namespace {

// Whether absolute position a starts (ends) a block of H positions.
inline bool startsBlock(long long a, long long H) { return a % H == 0; }
inline bool endsBlock(long long a, long long H) { return (a + 1) % H == 0; }

}  // namespace

void longGapSums(const LongGapProblem& problem, const GapSumArrays& a, const LongGapScratch& s, int lo, int hi) {
  const int W = problem.W, G = problem.G, C = W + G;
  const long long H = static_cast<long long>(G) + 1, origin = problem.origin;
  const int top = hi + C - 1;
  // The suffix sums the first positions past hi need: from each block's last position down.
  for (int y = top; y >= hi; --y) {
    if (y == top || endsBlock(origin + y, H)) {
      s.sufM[y] = a.inM[y];
      s.sufE[y] = a.inE[y];
    } else {
      double m, e;
      scaledProduct(problem.rm, problem.re, s.sufM[y + 1], s.sufE[y + 1], m, e);
      scaledSum(a.inM[y], a.inE[y], m, e, s.sufM[y], s.sufE[y]);
    }
  }
  // The prefix sums of every block that starts past hi.
  const auto prefixOfBlock = [&](int first) {
    s.preM[first] = a.inM[first];
    s.preE[first] = a.inE[first];
    const int last = static_cast<int>(std::min<long long>(first + H - 1, top));
    for (int z = first + 1; z <= last; ++z) {
      double m, e;
      scaledProduct(problem.inverseM, problem.inverseE, s.preM[z - 1], s.preE[z - 1], m, e);
      scaledSum(a.inM[z], a.inE[z], m, e, s.preM[z], s.preE[z]);
    }
  };
  for (int z = hi; z <= top; ++z)
    if (startsBlock(origin + z, H)) prefixOfBlock(z);
  for (int x = hi - 1; x >= lo; --x) {
    const int y = x + W;
    double tm = s.sufM[y], te = s.sufE[y];
    if (!startsBlock(origin + y, H)) {
      double m, e;
      scaledProduct(problem.powerM, problem.powerE, s.preM[y + G], s.preE[y + G], m, e);
      scaledSum(tm, te, m, e, tm, te);
    }
    double um, ue;
    scaledSum(1.0, 0.0, tm, te, um, ue);
    a.um[x] = um;
    a.ue[x] = ue;
    scaledProduct(a.wm[x], a.we[x], um, ue, a.outM[x], a.outE[x]);
    // Position x is known now (in may be out): its suffix sum, and its block's prefix sums
    // when it starts one.
    if (endsBlock(origin + x, H)) {
      s.sufM[x] = a.inM[x];
      s.sufE[x] = a.inE[x];
    } else {
      double m, e;
      scaledProduct(problem.rm, problem.re, s.sufM[x + 1], s.sufE[x + 1], m, e);
      scaledSum(a.inM[x], a.inE[x], m, e, s.sufM[x], s.sufE[x]);
    }
    if (startsBlock(origin + x, H)) prefixOfBlock(x);
  }
}

void scaledTotal(const double* m, const double* e, int n, double& totalM, double& totalE) {
  if (n == 0) {
    totalM = 0.0;
    totalE = kZeroExponent;
    return;
  }
  double emax = e[0];
  for (int k = 1; k < n; ++k) emax = e[k] > emax ? e[k] : emax;
  double partial[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < n; ++k) partial[k & 3] = partial[k & 3] + m[k] * powerOfTwo(e[k] - emax);
  totalM = (partial[0] + partial[1]) + (partial[2] + partial[3]);
  totalE = emax;
}

}  // namespace kelvor
