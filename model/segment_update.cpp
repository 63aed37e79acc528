#include "model/segment_update.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/random_draws.h"
#include "model/segment_sums.h"

namespace kelvor {

namespace {

// Lines whose budget layers hold at most this many positions in all are one block.
constexpr long long kSingleBlockCells = 1LL << 17;

// x as a scaled number (x positive and finite; subnormal allowed).
void toScaled(double x, double& m, double& e) {
  int exponent = 0;
  m = 2.0 * std::frexp(x, &exponent);
  e = static_cast<double>(exponent - 1);
}

}  // namespace

SegmentLayout segmentLayout(const DataSet& data, int i, bool layered, int blockLength) {
  SegmentLayout layout;
  layout.W = data.W;
  layout.P = data.sequenceLength[i] - data.W + 1;
  if (layout.P < 1) return layout;
  layout.G = std::min(data.G, std::max(0, layout.P - 1 - data.W));
  layout.C = layout.W + layout.G;
  layout.budget = std::min(data.M, data.gapCount(i) + 1);
  layout.binds = layout.budget < (layout.P - 1) / layout.W + 1;
  layout.bounded = layered && layout.binds;
  layout.K = layout.bounded ? layout.budget : std::max(layout.budget, (layout.P - 1) / layout.W + 1);
  layout.slots = layout.bounded ? layout.K + 1 : 1;
  const long long cells = static_cast<long long>(layout.P) * layout.slots;
  long long B = layout.P;
  if (blockLength > 0)
    B = blockLength;
  else if (cells > kSingleBlockCells)
    B = std::max<long long>({static_cast<long long>(layout.C), 256,
                             static_cast<long long>(std::ceil(std::sqrt(static_cast<double>(layout.P) * layout.C)))});
  layout.B = static_cast<int>(std::min<long long>(B, layout.P));
  layout.blocks = (layout.P + layout.B - 1) / layout.B;
  layout.stride = layout.B + layout.C;
  layout.longGaps = layout.G > kDirectGapLimit;
  return layout;
}

double segmentScratchBytes(const SegmentLayout& layout) {
  if (layout.P < 1) return 0.0;
  const double slots = layout.slots, stride = layout.stride;
  double doubles = slots * 4 * stride + (layout.blocks > 1 ? layout.blocks * slots * 2.0 * layout.C : 0.0) +
                   2.0 * layout.blocks + 2.0 * layout.B;
  if (layout.longGaps) doubles += 4 * stride;
  return 8.0 * doubles;
}

namespace {

// The layers and tables of one update, over the chain's scratch.
struct Update {
  const SegmentLayout& layout;
  SegmentScratch& s;
  StartKernel kernel;
  CopyWeightProblem copy{};
  GapProblem gap{};
  LongGapProblem longGap{};
  int current = -1;  // the block the layers hold

  double* field(int slot, int f) {
    return s.layers.data() + (static_cast<std::size_t>(slot) * 4 + f) * static_cast<std::size_t>(layout.stride);
  }
  double* sM(int slot) { return field(slot, 0); }
  double* sE(int slot) { return field(slot, 1); }
  double* uM(int slot) { return field(slot, 2); }
  double* uE(int slot) { return field(slot, 3); }
  double* head(int b, int slot) {
    return s.heads.data() +
           (static_cast<std::size_t>(b) * layout.slots + slot) * 2 * static_cast<std::size_t>(layout.C);
  }
  int length(int b) const { return std::min(layout.B, layout.P - b * layout.B); }
  // Most copies that fit from position x on, at most K.
  int fit(int x) const { return std::min(layout.K, (layout.P - 1 - x) / layout.W + 1); }
  // The slot that holds the sums for a budget of k copies at position x (budgets above
  // fit(x) take fit(x)'s sums).
  int slotFor(int x, int k) const { return layout.bounded ? std::min(k, fit(x)) : 0; }
};

// The gap factors r^g of the per-position sums, or r, 1 / r and r^G of the blocked sums.
void fillGapTables(Update& update, double rm, double re) {
  const int W = update.layout.W, G = update.layout.G;
  SegmentScratch& s = update.s;
  if (!update.layout.longGaps) {
    s.gapM.assign(G + 1, 1.0);
    s.gapE.assign(G + 1, 0.0);
    for (int g = 1; g <= G; ++g) scaledProduct(s.gapM[g - 1], s.gapE[g - 1], rm, re, s.gapM[g], s.gapE[g]);
    update.gap = GapProblem{W, G, s.gapM.data(), s.gapE.data()};
    return;
  }
  LongGapProblem& p = update.longGap;
  p.W = W;
  p.G = G;
  p.rm = rm;
  p.re = re;
  p.inverseM = 1.0 / rm;
  p.inverseE = -re;
  normalise(p.inverseM, p.inverseE);
  // r^G by squaring: a product of at most 2 log2(G) factors.
  double powerM = 1.0, powerE = 0.0, baseM = rm, baseE = re;
  for (int n = G; n > 0; n >>= 1) {
    if (n & 1) scaledProduct(powerM, powerE, baseM, baseE, powerM, powerE);
    scaledProduct(baseM, baseE, baseM, baseE, baseM, baseE);
  }
  p.powerM = powerM;
  p.powerE = powerE;
  update.gap = GapProblem{W, G, nullptr, nullptr};
}

// Fills the tables; false when a factor leaves the range the scaled sums take.
bool prepareTables(const Chain& chain, int i, Update& update) {
  const DataSet& data = *chain.data;
  const Workspace& work = chain.work;
  SegmentScratch& s = update.s;
  const int W = data.W, A = data.A, stride = A + 1;
  const double temperature = chain.state.temperature, exponent = 1.0 / temperature;
  const auto tempered = [&](double x) { return temperature == 1.0 ? x : std::pow(x, exponent); };
  s.ratio.resize(static_cast<std::size_t>(W) * stride);
  int largest = 1;
  for (int p = 0; p < W; ++p)
    for (int a = 0; a <= A; ++a) {
      const double ratio = tempered(work.motifColumns[p * stride + a] / work.backgroundTable[a]);
      if (!(ratio >= std::numeric_limits<double>::min() && ratio <= 0x1p1000)) return false;
      int e = 0;
      std::frexp(ratio, &e);
      largest = std::max(largest, std::abs(e - 1) + 1);
      s.ratio[p * stride + a] = ratio;
    }
  const double prior = tempered(data.parameters.Epsilon_1), gapFactor = tempered(data.parameters.Epsilon_2);
  if (!(prior > 0.0 && std::isfinite(prior) && gapFactor > 0.0 && std::isfinite(gapFactor))) return false;
  update.copy =
      CopyWeightProblem{data.codes[i].data(), W, stride, s.ratio.data(), copyWeightChunk(largest), 0.0, 0.0};
  toScaled(prior, update.copy.priorM, update.copy.priorE);
  double rm, re;
  toScaled(gapFactor, rm, re);
  fillGapTables(update, rm, re);
  return true;
}

void sizeScratch(Update& update) {
  const SegmentLayout& layout = update.layout;
  SegmentScratch& s = update.s;
  s.layers.resize(static_cast<std::size_t>(layout.slots) * 4 * layout.stride);
  if (layout.bounded) {
    std::fill(update.sM(0), update.sM(0) + layout.stride, 0.0);
    std::fill(update.sE(0), update.sE(0) + layout.stride, kZeroExponent);
  }
  if (layout.blocks > 1) s.heads.resize(static_cast<std::size_t>(layout.blocks) * layout.slots * 2 * layout.C);
  s.blockM.resize(layout.blocks);
  s.blockE.resize(layout.blocks);
  s.weightM.resize(layout.B);
  s.weightE.resize(layout.B);
  if (layout.longGaps) s.longGaps.resize(4 * static_cast<std::size_t>(layout.stride));
}

// The arrays of the gap sums of slot `out` from slot `in` over the block's copy weights.
GapSumArrays arraysOf(Update& update, int in, int out) {
  return GapSumArrays{update.s.weightM.data(), update.s.weightE.data(), update.sM(in), update.sE(in),
                      update.sM(out),          update.sE(out),          update.uM(out), update.uE(out)};
}

// Positions lo .. hi - 1 of block b's slot `out` from slot `in` (in may be out).
void sumLayer(Update& update, int b, int in, int out, int lo, int hi) {
  const GapSumArrays arrays = arraysOf(update, in, out);
  if (!update.layout.longGaps) {
    gapSums(update.kernel, update.gap, arrays, lo, hi);
    return;
  }
  double* scratch = update.s.longGaps.data();
  const std::size_t stride = update.layout.stride;
  update.longGap.origin = static_cast<long long>(b) * update.layout.B;
  longGapSums(update.longGap, arrays, LongGapScratch{scratch, scratch + stride, scratch + 2 * stride, scratch + 3 * stride},
              lo, hi);
}

// The sums of block b into the layers, from the head of block b + 1 (zero past the line).
void sumBlock(Update& update, int b) {
  const SegmentLayout& layout = update.layout;
  const int n = update.length(b), first = b * layout.B, C = layout.C, W = layout.W;
  const int lowest = layout.bounded ? 1 : 0;
  for (int slot = lowest; slot < layout.slots; ++slot) {
    double* m = update.sM(slot) + n;
    double* e = update.sE(slot) + n;
    if (b + 1 < layout.blocks) {
      const double* head = update.head(b + 1, slot);
      std::copy(head, head + C, m);
      std::copy(head + C, head + 2 * C, e);
    } else {
      std::fill(m, m + C, 0.0);
      std::fill(e, e + C, kZeroExponent);
    }
  }
  if (!layout.bounded && !layout.longGaps) {
    copyAndGapSums(update.kernel, update.copy, first, update.gap, arraysOf(update, 0, 0), 0, n);
  } else if (!layout.bounded) {
    copyWeights(update.kernel, update.copy, first, n, update.s.weightM.data(), update.s.weightE.data());
    sumLayer(update, b, 0, 0, 0, n);
  } else {
    copyWeights(update.kernel, update.copy, first, n, update.s.weightM.data(), update.s.weightE.data());
    // Budget k is needed from position (K - k) W on (k copies can still follow that many)
    // and computed up to the last position where k copies fit; the G positions after that
    // take budget k - 1's sums, which are budget k's there.
    for (int k = 1; k <= layout.K; ++k) {
      const long long lastFit = static_cast<long long>(layout.P) - 1 - static_cast<long long>(k - 1) * W;
      const int lo = static_cast<int>(std::clamp<long long>(static_cast<long long>(layout.K - k) * W - first, 0, n));
      const int hi = static_cast<int>(std::clamp<long long>(lastFit + 1 - first, lo, n));
      if (lo < hi) sumLayer(update, b, k - 1, k, lo, hi);
      const int copyEnd = static_cast<int>(std::clamp<long long>(lastFit + layout.G + 1 - first, hi, n));
      std::copy(update.sM(k - 1) + hi, update.sM(k - 1) + copyEnd, update.sM(k) + hi);
      std::copy(update.sE(k - 1) + hi, update.sE(k - 1) + copyEnd, update.sE(k) + hi);
    }
  }
  update.current = b;
}

// Position x's start weight (budget K) in block b's layers.
inline void startWeight(Update& update, int first, int local, double& m, double& e) {
  const int slot = update.slotFor(first + local, update.layout.K);
  m = update.sM(slot)[local];
  e = update.sE(slot)[local];
}

// The total start weight of the block the layers hold, normalised.
void blockTotal(Update& update, int b, double& totalM, double& totalE) {
  const int n = update.length(b), first = b * update.layout.B;
  totalM = 0.0;
  totalE = kZeroExponent;
  for (int lo = 0; lo < n;) {
    // A run of positions whose start weights lie in one slot.
    const int slot = update.slotFor(first + lo, update.layout.K);
    int hi = lo + 1;
    while (hi < n && update.slotFor(first + hi, update.layout.K) == slot) ++hi;
    double m, e;
    scaledTotal(update.kernel, update.sM(slot) + lo, update.sE(slot) + lo, hi - lo, m, e);
    scaledSum(totalM, totalE, m, e, totalM, totalE);
    lo = hi;
  }
}

// Keeps block b's head (S at its first C positions, every slot) for block b - 1.
void keepHead(Update& update, int b) {
  const int C = update.layout.C;
  for (int slot = update.layout.bounded ? 1 : 0; slot < update.layout.slots; ++slot) {
    double* head = update.head(b, slot);
    std::copy(update.sM(slot), update.sM(slot) + C, head);
    std::copy(update.sE(slot), update.sE(slot) + C, head + C);
  }
}

void holdBlock(Update& update, int b) {
  if (update.current != b) sumBlock(update, b);
}

// A uniform draw in [0, 1): fineUniformDraw gives values up to 1.0001 (about one draw in
// 10001 at 1 or above, where a choice by cumulative weight would fall to its last option), so
// those are drawn again.
double uniformBelowOne(RandomStream& stream) {
  double u = fineUniformDraw(stream);
  while (u >= 1.0) u = fineUniformDraw(stream);
  return u;
}

// The choice chooseByCumulative makes among weights weight(0) .. weight(n - 1), computed as
// they are needed: the first whose cumulative weight exceeds u, else the last positive one.
template <typename Weight>
long long chooseAsCumulated(long long n, double u, Weight weight) {
  double cumulative = 0.0;
  long long lastPositive = -1;
  for (long long k = 0; k < n; ++k) {
    const double w = weight(k);
    if (w > 0.0) lastPositive = k;
    cumulative += w;
    if (cumulative > u && w > 0.0) return k;
  }
  return lastPositive;
}

// The start: the block by the block totals, then the position inside it. -1 for none.
int drawStart(Update& update, RandomStream& stream) {
  const SegmentLayout& layout = update.layout;
  SegmentScratch& s = update.s;
  double zM = 0.0, zE = kZeroExponent;
  for (int b = 0; b < layout.blocks; ++b) scaledSum(zM, zE, s.blockM[b], s.blockE[b], zM, zE);
  if (!(zM > 0.0)) return -1;
  const double u = uniformBelowOne(stream) * zM;
  const auto share = [&](long long b) { return s.blockM[b] * powerOfTwo(s.blockE[b] - zE); };
  const int b = static_cast<int>(chooseAsCumulated(layout.blocks, u, share));
  if (b < 0) return -1;
  double before = 0.0;
  for (int k = 0; k < b; ++k) before += share(k);
  const double rest = std::ldexp(u - before, static_cast<int>(zE - s.blockE[b]));
  holdBlock(update, b);
  const int first = b * layout.B;
  const double blockE = s.blockE[b];
  const long long x = chooseAsCumulated(update.length(b), rest, [&](long long local) {
    double m, e;
    startWeight(update, first, static_cast<int>(local), m, e);
    return m * powerOfTwo(e - blockE);
  });
  return x < 0 ? -1 : first + static_cast<int>(x);
}

// At the copy at position x with a budget of k copies: stop (0), or the gap g + 1 to the
// next copy, drawn by the sums U and S of the layers (block held).
long long drawGap(Update& update, int x, int k, RandomStream& stream) {
  const SegmentLayout& layout = update.layout;
  const int first = update.current * layout.B, local = x - first;
  const int slot = update.slotFor(x, k), next = layout.bounded ? slot - 1 : 0;
  const double um = update.uM(slot)[local], ue = update.uE(slot)[local];
  const long long gmax = std::min<long long>(layout.G, static_cast<long long>(layout.P) - 1 - x - layout.W);
  const double* sM = update.sM(next) + local + layout.W;
  const double* sE = update.sE(next) + local + layout.W;
  const double u = uniformBelowOne(stream) * um;
  if (!layout.longGaps) {
    const double* rm = update.gap.rm;
    const double* re = update.gap.re;
    return chooseAsCumulated(gmax + 2, u, [&](long long c) {
      if (c == 0) return powerOfTwo(0.0 - ue);
      return (sM[c - 1] * rm[c - 1]) * powerOfTwo(sE[c - 1] + re[c - 1] - ue);
    });
  }
  // r^g one gap after the other.
  double rm = 1.0, re = 0.0;
  return chooseAsCumulated(gmax + 2, u, [&](long long c) {
    if (c == 0) return powerOfTwo(0.0 - ue);
    if (c > 1) scaledProduct(rm, re, update.longGap.rm, update.longGap.re, rm, re);
    return (sM[c - 1] * rm) * powerOfTwo(sE[c - 1] + re - ue);
  });
}

}  // namespace

namespace {

enum class Walk { drawn, none, overBudget };

// The backward pass on one layout, block by block from the line's end: every block's sums
// from the next one's head, its head kept for the block before it, and its total start weight.
void backwardPass(const SegmentLayout& layout, Update& update) {
  sizeScratch(update);
  for (int b = layout.blocks - 1; b >= 0; --b) {
    sumBlock(update, b);
    if (b > 0) keepHead(update, b);
    blockTotal(update, b, update.s.blockM[b], update.s.blockE[b]);
  }
}

// The factor of one gap letter, r, as a scaled number (either gap table holds it).
void gapFactor(const Update& update, double& m, double& e) {
  if (update.layout.longGaps) {
    m = update.longGap.rm;
    e = update.longGap.re;
  } else if (update.layout.G > 0) {
    m = update.gap.rm[1];
    e = update.gap.re[1];
  } else {
    m = 1.0;
    e = 0.0;
  }
}

// Whether the scratch holds the pass of exactly these tables, line and layout.
bool holdsPass(const Update& update) {
  const SegmentScratch::Kept& kept = update.s.kept;
  const SegmentLayout& layout = update.layout;
  const std::size_t cells = static_cast<std::size_t>(layout.W) * update.copy.stride;
  double gapM, gapE;
  gapFactor(update, gapM, gapE);
  return kept.valid && kept.code == update.copy.code && kept.layout == layout && kept.priorM == update.copy.priorM &&
         kept.priorE == update.copy.priorE && kept.gapM == gapM && kept.gapE == gapE && kept.ratio.size() == cells &&
         std::equal(kept.ratio.begin(), kept.ratio.end(), update.copy.ratio);
}

void keepPass(Update& update) {
  SegmentScratch::Kept& kept = update.s.kept;
  const SegmentLayout& layout = update.layout;
  kept.valid = true;
  kept.code = update.copy.code;
  kept.layout = layout;
  kept.ratio.assign(update.copy.ratio, update.copy.ratio + static_cast<std::size_t>(layout.W) * update.copy.stride);
  kept.priorM = update.copy.priorM;
  kept.priorE = update.copy.priorE;
  gapFactor(update, kept.gapM, kept.gapE);
}

// The total start weight of a pass (the sum of its block totals), scaled.
void passTotal(const Update& update, double& zM, double& zE) {
  zM = 0.0;
  zE = kZeroExponent;
  for (int b = 0; b < update.layout.blocks; ++b) scaledSum(zM, zE, update.s.blockM[b], update.s.blockE[b], zM, zE);
}

// The strand of the segment, by the two passes' totals (one draw); -1 when neither holds weight.
int drawStrand(const Update* updates, RandomStream& stream) {
  double m[2], e[2];
  for (int t = 0; t < 2; ++t) passTotal(updates[t], m[t], e[t]);
  double zM, zE;
  scaledSum(m[0], e[0], m[1], e[1], zM, zE);
  if (!(zM > 0.0)) return -1;
  const double u = uniformBelowOne(stream) * zM;
  return static_cast<int>(chooseAsCumulated(2, u, [&](long long t) { return m[t] * powerOfTwo(e[t] - zE); }));
}

// The forward walk on a pass: the start, then copy by copy stop or go on over a gap (no draw
// where no copy fits after the last). overBudget (the walk stopped) when the segment drawn
// would hold more than the budget's copies.
Walk walkForward(Chain& chain, const SegmentLayout& layout, Update& update, DrawnSegment& drawn) {
  RandomStream& stream = chain.state.stream;
  int x = drawStart(update, stream);
  if (x < 0) return Walk::none;
  drawn.start = x;
  drawn.gaps.clear();
  for (int k = layout.K; k > 1; --k) {
    if (x + layout.W > layout.P - 1) break;
    const long long picked = drawGap(update, x, k, stream);
    if (picked <= 0) break;
    if (static_cast<int>(drawn.gaps.size()) + 2 > layout.budget) return Walk::overBudget;
    drawn.gaps.push_back(static_cast<int>(picked - 1));
    x += layout.W + static_cast<int>(picked - 1);
    holdBlock(update, x / layout.B);
  }
  return Walk::drawn;
}

// Every strand's pass on one layout, the strand (with two), and the walk on it. With keep, a
// pass the scratch holds from the same tables, line and layout is taken as it stands (the
// same numbers: the walk sums a block again from the next one's head as the pass did), and
// what the layers hold afterwards is kept for the next draw; else the kept pass is forgotten.
Walk passesAndWalk(Chain& chain, const SegmentLayout& layout, Update* updates, int strands, DrawnSegment& drawn,
                   bool keep) {
  for (int t = 0; t < strands; ++t) {
    if (keep && holdsPass(updates[t])) {
      updates[t].current = updates[t].s.kept.held;
      continue;
    }
    backwardPass(layout, updates[t]);
    if (keep) keepPass(updates[t]);
    else updates[t].s.kept.valid = false;
  }
  drawn.strand = strands == 2 ? drawStrand(updates, chain.state.stream) : 0;
  const Walk walk = drawn.strand < 0 ? Walk::none : walkForward(chain, layout, updates[drawn.strand], drawn);
  for (int t = 0; t < strands; ++t) updates[t].s.kept.held = updates[t].current;
  return walk;
}

}  // namespace

bool drawWholeSegment(Chain& chain, int i, DrawnSegment& drawn) {
  // First from every segment that fits, whatever its copies: a draw within the budget is a
  // draw of the target (the target is that weight restricted to the budget). Only when the
  // budget binds and the draw exceeds it, the layers of the budget draw again. With two
  // strands each strand has its own pass (and scratch), and the strand is drawn by their totals.
  const DataSet& data = *chain.data;
  const int blockLength = chain.work.segment.blockLength, strands = data.strands;
  const SegmentLayout open = segmentLayout(data, i, false, blockLength);
  if (open.P < 1) return false;
  SegmentScratch* scratch[2] = {&chain.work.segment, &chain.work.reverseSegment};
  Update updates[2] = {Update{open, *scratch[0], chain.work.kernel}, Update{open, *scratch[1], chain.work.kernel}};
  if (!prepareTables(chain, i, updates[0])) return false;
  // The reverse strand's pass reads the same tables (the background of either strand gives a
  // letter and its complement one entry) on the reverse line's letters.
  if (strands == 2) {
    updates[1].copy = updates[0].copy;
    updates[1].copy.code = data.strandCodes(i, 1);
    updates[1].gap = updates[0].gap;
    updates[1].longGap = updates[0].longGap;
  }
  // One sequence: the pass of one draw is the next one's (its tables hold no other sequence's
  // copies); with more, the scratch serves every sequence in turn and is never the same.
  const Walk walk = passesAndWalk(chain, open, updates, strands, drawn, data.N == 1);
  if (walk != Walk::overBudget) return walk == Walk::drawn;
  const SegmentLayout layered = segmentLayout(data, i, true, blockLength);
  Update budgeted[2] = {
      Update{layered, *scratch[0], chain.work.kernel, updates[0].copy, updates[0].gap, updates[0].longGap},
      Update{layered, *scratch[1], chain.work.kernel, updates[1].copy, updates[1].gap, updates[1].longGap}};
  return passesAndWalk(chain, layered, budgeted, strands, drawn, false) == Walk::drawn;
}

void updateWholeSegment(Chain& chain, int i) {
  if (chain.data->N < 2) return;
  DrawnSegment drawn;
  if (!drawWholeSegment(chain, i, drawn)) return;
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  int* gaps = gapsOf(data, state, i);
  const int count = data.gapCount(i);
  const int used = static_cast<int>(drawn.gaps.size());
  for (int g = 0; g < count; ++g) gaps[g] = g < used ? drawn.gaps[g] : -1;
  state.segmentStart[i] = drawn.start;
  state.copyNumber[i] = used + 1;
  state.strand[i] = drawn.strand;
}

double segmentLogWeight(const Chain& chain, int i, int start, const std::vector<int>& gaps, int strand) {
  const DataSet& data = *chain.data;
  const Workspace& work = chain.work;
  const int W = data.W, stride = data.A + 1;
  const std::uint8_t* code = data.strandCodes(i, strand);
  const double logCopy = std::log(data.parameters.Epsilon_1), logGap = std::log(data.parameters.Epsilon_2);
  double logWeight = 0.0;
  int at = start;
  for (std::size_t c = 0; c <= gaps.size(); ++c) {
    logWeight += logCopy;
    for (int p = 0; p < W; ++p) logWeight += logRatio(work, p * stride + code[at + p], code[at + p]);
    if (c < gaps.size()) {
      logWeight += gaps[c] * logGap;
      at += W + gaps[c];
    }
  }
  return logWeight / chain.state.temperature;
}

namespace {

// The sequences whose copy bound binds: how many, the one whose layers hold the most, and the
// most position-budget pairs of one redraw.
struct BindingBound {
  int sequences = 0, largest = -1;
  double bytes = 0.0, cells = 0.0;
};

BindingBound bindingBound(const DataSet& data) {
  BindingBound bound;
  for (int j = 0; j < data.N; ++j) {
    const SegmentLayout layout = segmentLayout(data, j, true);
    if (!layout.binds) continue;
    ++bound.sequences;
    const double held = segmentScratchBytes(layout);
    if (held > bound.bytes) bound.bytes = held, bound.largest = j;
    bound.cells = std::max(bound.cells, static_cast<double>(layout.K) * layout.P);
  }
  return bound;
}

}  // namespace

WholeSegmentCheck checkWholeSegment(const DataSet& data) {
  WholeSegmentCheck check;
  const BindingBound bound = bindingBound(data);
  if (bound.sequences == 0) return check;
  const SegmentLayout layout = segmentLayout(data, bound.largest, true);
  const std::string name = "MaximumCopyNumber " + std::to_string(data.M);
  const std::string fits = std::to_string((layout.P - 1) / layout.W + 1);
  const std::string leaveOut = "leave the bound out (MaximumCopyNumber, --copies, of " + fits + " or more)";
  if (bound.bytes > kMostSegmentScratchBytes)
    check.refusal = name + " is below the copies that fit sequence " + std::to_string(bound.largest + 1) + " (" +
                    fits + "): the whole-segment update would hold " +
                    std::to_string(static_cast<long long>(bound.bytes / 1e6)) +
                    " MB per chain for the bound's layers; " + leaveOut + " or lower it";
  else if (bound.cells > kLongSegmentCells)
    check.notes.push_back("note: " + name + " is below the copies that fit " + std::to_string(bound.sequences) +
                          " of " + std::to_string(data.N) + " sequences: a whole-segment draw that holds more copies "
                          "is drawn again over the bound's layers, up to " +
                          std::to_string(static_cast<long long>(bound.cells / 1e6)) +
                          " million position-budget pairs each; " + leaveOut + " unless it is wanted");
  return check;
}

}  // namespace kelvor
