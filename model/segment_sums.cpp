/*
 * Computes copy weights, gap sums and totals on scaled numbers, with plain forms here and a
 * dispatcher that picks between them and the AVX2 forms. Copy weights come first, since the gap
 * sums multiply them by what can follow each position. Gap sums run from high positions to low,
 * because a layer may read its own later results. Short gap limits are summed term by term;
 * longGapSums replaces that by block sums whose cost per position does not grow with G.
 */
#include "model/segment_sums.h"

#include <algorithm>

namespace kelvor {

// With largest = 3 the chunk is 340 columns, whose factors together move the exponent by at most
// 1020. A largest of 0 counts as 1, and one above 1022 still gives a chunk of one column.
int copyWeightChunk(int largest) { return std::max(1, 1022 / std::max(1, largest)); }

void copyWeightsReference(const CopyWeightProblem& problem, int from, int count, double* m, double* e) {
  const int W = problem.W, stride = problem.stride, chunk = problem.chunk;
  for (int k = 0; k < count; ++k) {
    const std::uint8_t* letters = problem.code + from + k;
    double product = 1.0, exponent = 0.0;
    for (int p = 0; p < W; ++p) {
      product = product * problem.ratio[p * stride + letters[p]];
      // The last column normalises even inside a chunk, so the prior multiplies a mantissa in [1,
      // 2).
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
  // The buffer holds one exponent per gap, so G must not exceed kDirectGapLimit.
  double exponent[kDirectGapLimit + 1];
  double emax = a.inE[y] + problem.re[0];
  exponent[0] = emax;
  for (int g = 1; g <= G; ++g) {
    exponent[g] = a.inE[y + g] + problem.re[g];
    emax = exponent[g] > emax ? exponent[g] : emax;
  }
  double sum = 0.0;
  for (int g = 0; g <= G; ++g) sum = sum + (a.inM[y + g] * problem.rm[g]) * powerOfTwo(exponent[g] - emax);
  // The leading 1 of U has exponent 0, so the common exponent never goes below 0 and both powers
  // stay at or under 2^0. For emax = 3, um = 2^-3 + sum; for emax = -2, um = 1 + sum / 4.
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
void scaledTotalAvx2(const double* m, const double* e, int n, double& totalM, double& totalE) {
  scaledTotalReference(m, e, n, totalM, totalE);
}
void copyAndGapSumsAvx2(const CopyWeightProblem& copy, int from, const GapProblem& problem,
                        const GapSumArrays& arrays, int lo, int hi) {
  // Passing scalar keeps the dispatcher from calling back into this function.
  copyAndGapSums(StartKernel::scalar, copy, from, problem, arrays, lo, hi);
}
#endif

void copyAndGapSums(StartKernel kernel, const CopyWeightProblem& copy, int from, const GapProblem& problem,
                    const GapSumArrays& arrays, int lo, int hi) {
  // With W below 4 the two separate calls run instead, and gapSums then takes the plain form for a
  // layer that reads itself.
  if (kernel == StartKernel::avx2 && problem.W >= 4) {
    copyAndGapSumsAvx2(copy, from, problem, arrays, lo, hi);
    return;
  }
  copyWeights(kernel, copy, from + lo, hi - lo, arrays.wm + lo, arrays.we + lo);
  gapSums(kernel, problem, arrays, lo, hi);
}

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

// Positions' places in their blocks of H, kept as the positions go down one by one (no
// division per position).
struct BlockPlace {
  // With H = 4, position 10 has place 2, and going down gives 1, 0, 3.
  long long H, place;
  BlockPlace(long long H, long long absolute) : H(H), place(absolute % H) {}
  bool first() const { return place == 0; }
  bool last() const { return place == H - 1; }
  void down() { place = place == 0 ? H - 1 : place - 1; }
};

}  // namespace

// The H positions from y = x + W touch at most two blocks: a suffix sum covers the first, a prefix
// sum the second. With G = 3, origin 0 and y = 6, suffix(6) = in(6) + r * in(7), and r^3 *
// prefix(9) = r^2 * in(8) + r^3 * in(9).
void longGapSums(const LongGapProblem& problem, const GapSumArrays& a, const LongGapScratch& s, int lo, int hi) {
  const int W = problem.W, G = problem.G, C = W + G;
  const long long H = static_cast<long long>(G) + 1, origin = problem.origin;
  const int top = hi + C - 1;
  // The suffix sums the first positions past hi need: from each block's last position down.
  // Position t's suffix sum: its own term, plus r times t + 1's unless t ends its block.
  const auto suffixOf = [&](int t, bool endsBlock) {
    if (endsBlock) {
      s.sufM[t] = a.inM[t];
      s.sufE[t] = a.inE[t];
    } else {
      double m, e;
      scaledProduct(problem.rm, problem.re, s.sufM[t + 1], s.sufE[t + 1], m, e);
      scaledSum(a.inM[t], a.inE[t], m, e, s.sufM[t], s.sufE[t]);
    }
  };
  BlockPlace y(H, origin + top);
  // top has no computed neighbour above it, so it must start a sum. A block cut off there is never
  // read through its suffix, since u + G stays at or below top.
  for (int t = top; t >= hi; --t, y.down()) suffixOf(t, t == top || y.last());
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
  for (long long z = hi + (H - (origin + hi) % H) % H; z <= top; z += H) prefixOfBlock(static_cast<int>(z));
  BlockPlace x(H, origin + hi - 1), next(H, origin + hi - 1 + W);  // places of x and x + W
  for (int t = hi - 1; t >= lo; --t, x.down(), next.down()) {
    const int u = t + W;
    double tm = s.sufM[u], te = s.sufE[u];
    // When u starts a block, its suffix already covers the whole window, and adding the prefix
    // would count it twice.
    if (!next.first()) {
      double m, e;
      scaledProduct(problem.powerM, problem.powerE, s.preM[u + G], s.preE[u + G], m, e);
      scaledSum(tm, te, m, e, tm, te);
    }
    double um, ue;
    scaledSum(1.0, 0.0, tm, te, um, ue);
    a.um[t] = um;
    a.ue[t] = ue;
    scaledProduct(a.wm[t], a.we[t], um, ue, a.outM[t], a.outE[t]);
    // Position t is known now (in may be out): its suffix sum, and its block's prefix sums
    // when it starts one.
    suffixOf(t, x.last());
    if (x.first()) prefixOfBlock(t);
  }
}

void scaledTotal(StartKernel kernel, const double* m, const double* e, int n, double& totalM, double& totalE) {
  if (kernel == StartKernel::avx2)
    scaledTotalAvx2(m, e, n, totalM, totalE);
  else
    scaledTotalReference(m, e, n, totalM, totalE);
}

void scaledTotalReference(const double* m, const double* e, int n, double& totalM, double& totalE) {
  if (n == 0) {
    totalM = 0.0;
    totalE = kZeroExponent;
    return;
  }
  double emax = e[0];
  for (int k = 1; k < n; ++k) emax = e[k] > emax ? e[k] : emax;
  double partial[4] = {0.0, 0.0, 0.0, 0.0};
  // Terms go to partial sums by k mod 4 to match the vector lanes; another order could round
  // differently.
  for (int k = 0; k < n; ++k) partial[k & 3] = partial[k & 3] + m[k] * powerOfTwo(e[k] - emax);
  totalM = (partial[0] + partial[1]) + (partial[2] + partial[3]);
  totalE = emax;
}

}  // namespace kelvor
