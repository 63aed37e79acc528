#pragma once
// The whole-segment update: a new segment for sequence i (start, copy number and gaps at
// once) drawn exactly from its conditional weight against the model estimated without i,
//
//   weight(segment) = (E1^copies * E2^(gap letters) * prod_copies prod_p motif(x, p) / bg(x))^(1/T),
//
// the target the location sampling and the structure moves aim at one change at a time.
// Characters outside the alphabet have ratio 1. Every segment that fits the line with 1 ..
// gapCount(i) + 1 copies (at most M) and gaps of 0 .. G letters is a candidate, equally
// likely a priori.
//
// A backward pass sums, for each position x and copy budget k, the weight of every chain of
// at most k copies that begins with a copy at x; a forward walk then draws the start (one
// uniform draw) and, copy by copy, whether to stop or which gap leads to the next copy (one
// draw per copy). The sums are kept as a per-position logarithmic scale times fractions in
// 0 .. 1, so that segments of hundreds of copies neither overflow nor underflow. Cost
// O(L * W) for the copy ratios and O(L * K * (G + 1)) for the pass, K the budget.
//
// The update adds nothing to the iteration's information. A thorough search runs it in place
// of the location sampling, so its information holds the motif's terms only. A line whose table would hold more than
// kWholeSegmentCells entries keeps its segment (the update does nothing there, no draw).
#include <cstdint>
#include <vector>

#include "model/chain.h"

namespace kelvor {

constexpr long long kWholeSegmentCells = 1LL << 24;

// A segment as the update draws it.
struct DrawnSegment {
  int start = 0;
  std::vector<int> gaps;  // copies - 1 entries
};

// The sums and the draw on the lookup tables filled from the leave-one-out model
// (fillLookupTables). Returns false, with no draw, when no segment has a non-zero weight or
// the line is too large.
bool drawWholeSegment(Chain& chain, int i, DrawnSegment& drawn);

// The same, written into sequence i's segment (the running totals are the caller's: call it
// with i's letters left out of them).
void updateWholeSegment(Chain& chain, int i);

// Natural logarithm of the conditional weight of one segment, by the plain product (for
// checks): copies at start + the offsets the gaps give.
double segmentLogWeight(const Chain& chain, int i, int start, const std::vector<int>& gaps);

}  // namespace kelvor
