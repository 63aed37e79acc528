// Moves 4 and 5: add a copy in front of the first one, or drop the first copy.
#include <algorithm>

#include "moves/move_step.h"

Proposal proposeAddCopyAtStart(SamplerState& state, int i, StartCopyProposal& proposal) {
  const int s = state.segmentStart[i], cn = state.copyNumber[i];
  const int W = state.W, G = state.G;
  if (!(s >= W)) return {};
  if (!(cn < state.M)) return {};
  // s - G - W passes the int range for a MaximumGapLength near 2147483647.
  const int lo = static_cast<int>(std::max<long long>(static_cast<long long>(s) - G - W, 0));
  const int hi = s - W;
  const int t = randomab(state.stream, lo, hi);
  const int g = s - t - W;
  const int n = hi - lo + 1;
  const double* moveCdf = state.parameters.moveCdf;
  const double q = ((moveCdf[4] - moveCdf[3]) / (moveCdf[3] - moveCdf[2])) * n;
  const double R = copyLetterRatio(state, i, t, true);
  const double r = addCopyRatio(state.parameters, g, R, q);
  proposal.start = t;
  proposal.gap = g;
  return {true, r};
}

void addCopyAtStart(SamplerState& state, int i, const StartCopyProposal& proposal) {
  const int cn = state.copyNumber[i];
  int* gaps = gapsOf(state, i);
  for (int k = cn - 1; k >= 1; --k) gaps[k] = gaps[k - 1];
  gaps[0] = proposal.gap;
  state.copyNumber[i] = cn + 1;
  state.segmentStart[i] = proposal.start;
}

Proposal proposeRemoveFirstCopy(SamplerState& state, int i) {
  const int cn = state.copyNumber[i];
  if (cn == 1) return {};
  const int s = state.segmentStart[i];
  const int g = gapsOf(state, i)[0];
  const double* moveCdf = state.parameters.moveCdf;
  // G + 1 in double: the same value as the int sum, also for G = 2147483647.
  const double q = ((moveCdf[3] - moveCdf[2]) / (moveCdf[4] - moveCdf[3])) / (static_cast<double>(state.G) + 1.0);
  const double R = copyLetterRatio(state, i, s, false);
  return {true, removeCopyRatio(state.parameters, g, R, q)};
}

void removeFirstCopy(SamplerState& state, int i) {
  const int cn = state.copyNumber[i];
  int* gaps = gapsOf(state, i);
  state.segmentStart[i] = state.segmentStart[i] + state.W + gaps[0];
  for (int k = 1; k <= cn - 2; ++k) gaps[k - 1] = gaps[k];
  gaps[cn - 2] = -1;
  state.copyNumber[i] = cn - 1;
}
