// Moves 4 and 5: add a copy in front of the first one, or drop the first copy.
#include <algorithm>

#include "moves/move_step.h"

namespace kelvor {

Proposal proposeAddCopyAtStart(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  const int s = state.segmentStart[i], cn = state.copyNumber[i];
  const int W = data.W, G = data.G;
  if (!(s >= W)) return {};
  if (!(cn < data.M)) return {};
  // s - G - W passes the int range for a MaximumGapLength near 2147483647.
  const int lo = static_cast<int>(std::max<long long>(static_cast<long long>(s) - G - W, 0));
  // The copy may start from lo (the largest gap that G and the line's start allow) to hi (gap 0).
  // With s = 20, W = 5 and G = 10 that is 5 to 15, 11 places; drawing t = 8 gives gap 7.
  const int hi = s - W;
  const int t = randomab(state.stream, lo, hi);
  const int g = s - t - W;
  Proposal proposal = addCopyProposal(chain, i, t, g, hi - lo + 1, 3, 4);
  proposal.start = t;
  return proposal;
}

void addCopyAtStart(Chain& chain, int i, const Proposal& proposal) {
  ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  int* gaps = gapsOf(*chain.data, state, i);
  // Runs from the back so that no gap is overwritten before it has been moved up, which frees slot
  // 0 for the new gap.
  for (int k = cn - 1; k >= 1; --k) gaps[k] = gaps[k - 1];
  gaps[0] = proposal.gap;
  state.copyNumber[i] = cn + 1;
  state.segmentStart[i] = proposal.start;
}

Proposal proposeRemoveFirstCopy(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  if (cn == 1) return {};
  const int s = state.segmentStart[i];
  return removeCopyProposal(chain, i, s, gapsOf(data, state, i)[0], 4, 3);
}

void removeFirstCopy(Chain& chain, int i, const Proposal& /*proposal*/) {
  ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  int* gaps = gapsOf(*chain.data, state, i);
  // Must come before the loop below, which overwrites gaps[0]: the second copy starts one unit and
  // one gap further on.
  state.segmentStart[i] = state.segmentStart[i] + chain.data->W + gaps[0];
  for (int k = 1; k <= cn - 2; ++k) gaps[k - 1] = gaps[k];
  // The slot past the remaining gaps is marked unused with -1.
  gaps[cn - 2] = -1;
  state.copyNumber[i] = cn - 1;
}

}  // namespace kelvor
