// Move 3: shift a block of copies a..b (never copy 1) by d letters.
#include <algorithm>
#include <cmath>

#include "data/segment.h"
#include "moves/move_step.h"

namespace kelvor {

Proposal proposeShiftCopyBlock(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  // Copy 1 stays fixed because it defines the start, so a lone copy leaves nothing to shift; no
  // random number is used up.
  if (cn == 1) return {};
  const int s = state.segmentStart[i], L = data.sequenceLength[i], W = data.W, G = data.G;
  const int* gaps = gapsOf(data, state, i);
  const int a = randomab(state.stream, 2, cn);
  const int b = randomab(state.stream, a, cn);
  const int gA = gaps[a - 2];
  int lo, hi;
  if (b == cn) {
    lo = -gA;
    // Behind the last copy only the line's end limits the shift. With L = 100, s = 10, last offset
    // 60, W = 20, G = 15 and gA = 4, hi = min(11, 10) = 10.
    hi = std::min(G - gA, L - s - getUnitPosition(gaps, cn, W) - W);
  } else {
    const int gB = gaps[b - 1];
    // Both gaps must stay within 0 .. G: gA = 3, gB = 8, G = 10 allow -2 .. 7.
    lo = -std::min(gA, G - gB);
    hi = std::min(G - gA, gB);
  }
  // Without this exit the redraw loop below would never end.
  if (lo == 0 && hi == 0) return {};
  int d = 0;
  while (d == 0) d = randomab(state.stream, lo, hi);

  const int stride = data.A + 1;
  const std::uint8_t* code = segmentCodes(data, state, i) + s;
  double R = 1.0;
  for (int j = 0; j < W; ++j) {
    const double* column = chain.work.motifColumns.data() + j * stride;
    for (int k = a; k <= b; ++k) {
      const int old = getUnitPosition(gaps, k, W) + j;
      R = (column[code[old + d]] * R) / column[code[old]];
    }
  }
  Proposal proposal;
  proposal.made = true;
  proposal.ratio = std::pow(R, 1.0 / state.temperature);
  proposal.a = a;
  proposal.b = b;
  proposal.d = d;
  return proposal;
}

void shiftCopyBlock(Chain& chain, int i, const Proposal& proposal) {
  int* gaps = gapsOf(*chain.data, chain.state, i);
  gaps[proposal.a - 2] += proposal.d;
  // The gap behind the block gives back d, so later copies keep their positions; a block ending at
  // the last copy has no such gap.
  if (proposal.b < chain.state.copyNumber[i]) gaps[proposal.b - 1] -= proposal.d;
}

}  // namespace kelvor
