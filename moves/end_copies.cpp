// Moves 1 and 2: add a copy behind the last one, or drop the last copy.
#include <algorithm>

#include "data/segment.h"
#include "moves/move_step.h"

namespace kelvor {

Proposal proposeAddCopyAtEnd(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  const int s = state.segmentStart[i], cn = state.copyNumber[i], L = data.sequenceLength[i];
  const int W = data.W, G = data.G;
  if (!(cn < data.M)) return {};
  const int last = getUnitPosition(gapsOf(data, state, i), cn, W);
  // One more copy must fit even with gap 0: s = 10, last = 40 and W = 20 need L >= 90. This also
  // guarantees hi >= lo below.
  if (!(s + last + 2 * W <= L)) return {};
  const int lo = last + W;
  // last + W + G passes the int range for a MaximumGapLength near 2147483647.
  const int hi = static_cast<int>(std::min<long long>(static_cast<long long>(last) + W + G, L - s - W));
  // t is an offset from the segment start. Continuing with L = 100 and G = 15, lo = 60 and hi =
  // 70, so 11 gaps are possible; t = 63 means gap 3.
  const int t = randomab(state.stream, lo, hi);
  const int g = t - lo;
  return addCopyProposal(chain, i, s + t, g, hi - lo + 1, 0, 1);
}

void addCopyAtEnd(Chain& chain, int i, const Proposal& proposal) {
  ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  // Uses the old count: entry cn - 1 is the first unused one. The running totals are not touched
  // here.
  gapsOf(*chain.data, state, i)[cn - 1] = proposal.gap;
  state.copyNumber[i] = cn + 1;
}

Proposal proposeRemoveLastCopy(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  // A segment keeps at least one copy.
  if (cn == 1) return {};
  const int s = state.segmentStart[i];
  const int* gaps = gapsOf(data, state, i);
  const int t = getUnitPosition(gaps, cn, data.W);
  return removeCopyProposal(chain, i, s + t, gaps[cn - 2], 1, 0);
}

void removeLastCopy(Chain& chain, int i, const Proposal& /*proposal*/) {
  ChainState& state = chain.state;
  const int cn = state.copyNumber[i];
  // Marks the freed entry unused, as writeSegmentValue does; with three copies this clears
  // gaps[1].
  gapsOf(*chain.data, state, i)[cn - 2] = -1;
  state.copyNumber[i] = cn - 1;
}

}  // namespace kelvor
