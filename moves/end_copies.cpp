// Moves 1 and 2: add a copy behind the last one, or drop the last copy.
#include <algorithm>

#include "data/segment.h"
#include "moves/move_step.h"

Proposal proposeAddCopyAtEnd(SamplerState& state, int i, EndCopyProposal& proposal) {
  const int s = state.segmentStart[i], cn = state.copyNumber[i], L = state.sequenceLength[i];
  const int W = state.W, G = state.G;
  if (!(cn < state.M)) return {};
  const int last = getUnitPosition(gapsOf(state, i), state.M - 1, cn, W);
  if (!(s + last + 2 * W <= L)) return {};
  const int lo = last + W;
  // last + W + G passes the int range for a MaximumGapLength near 2147483647.
  const int hi = static_cast<int>(std::min<long long>(static_cast<long long>(last) + W + G, L - s - W));
  const int t = randomab(state.stream, lo, hi);
  const int g = t - lo;
  const int n = hi - lo + 1;
  const double* moveCdf = state.parameters.moveCdf;
  const double q = ((moveCdf[1] - moveCdf[0]) / moveCdf[0]) * n;
  const double R = copyLetterRatio(state, i, s + t, true);
  const double r = addCopyRatio(state.parameters, g, R, q);
  proposal.gap = g;
  return {true, r};
}

void addCopyAtEnd(SamplerState& state, int i, const EndCopyProposal& proposal) {
  const int cn = state.copyNumber[i];
  gapsOf(state, i)[cn - 1] = proposal.gap;
  state.copyNumber[i] = cn + 1;
}

Proposal proposeRemoveLastCopy(SamplerState& state, int i) {
  const int cn = state.copyNumber[i];
  if (cn == 1) return {};
  const int s = state.segmentStart[i];
  const int t = getUnitPosition(gapsOf(state, i), state.M - 1, cn, state.W);
  const int g = gapsOf(state, i)[cn - 2];
  const double* moveCdf = state.parameters.moveCdf;
  // G + 1 in double: the same value as the int sum, also for G = 2147483647.
  const double q = (moveCdf[0] / (moveCdf[1] - moveCdf[0])) / (static_cast<double>(state.G) + 1.0);
  const double R = copyLetterRatio(state, i, s + t, false);
  return {true, removeCopyRatio(state.parameters, g, R, q)};
}

void removeLastCopy(SamplerState& state, int i) {
  const int cn = state.copyNumber[i];
  gapsOf(state, i)[cn - 2] = -1;
  state.copyNumber[i] = cn - 1;
}
