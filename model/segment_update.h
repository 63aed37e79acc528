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
// A backward pass sums, for each position x, the weight S(x) of every segment that begins
// with a copy at x, from the line's end:
//   S(x) = w(x) * U(x),  U(x) = 1 + sum_{g = 0 .. G} r^g S(x + W + g),  r = E2^(1/T),
// S = 0 past the last position, w(x) the weight of one copy at x; one such sum per position
// holds every number of copies that fits. A forward walk then draws the start (one uniform
// draw) and, copy by copy, whether to stop or which gap leads to the next copy (one draw per
// copy, none where no further copy fits); a uniform draw is fineUniformDraw's, drawn again
// while it is 1 or more.
//
// When the budget K = min(M, gap entries + 1) is below the copies that fit, that draw stands
// if its segment holds at most K copies (the target is the same weight restricted to K
// copies, so such a draw is exact); otherwise the walk stops at copy K + 1 and a second pass
// draws again on layers: layer k holds the sums of a budget of k copies, S_k(x) from S_{k-1},
// each only where k copies can still occur (x >= (K - k) W, and k copies fit from x).
//
// The sums are scaled numbers (model/segment_sums.h): weights of any range neither overflow
// nor underflow, and no sum subtracts. The gap sum is G + 1 terms per position up to
// kDirectGapLimit, else blocked sums whose cost does not grow with G. Cost O(L * W) for the
// copy weights and O(L * (G + 1)) (O(L) for long gaps) per layer for the pass.
//
// Memory: long lines are cut into blocks of about sqrt(L * (W + G)) positions; the pass keeps
// each block's head (W + G positions) and its total start weight, and the forward walk sums
// again the blocks it enters from the next block's head (the same bits), so the update holds
// O(sqrt(L * (W + G))) numbers per layer rather than O(L).
//
// With two strands (data/data_set.h) every segment of either strand is a candidate: each
// strand's letters get their own pass (on the same tables: the background of either strand
// gives a letter and its complement one entry), one draw picks the strand by the two totals,
// and the walk is that strand's; the layered redraw does the same over the layers.
//
// The update adds nothing to the iteration's information. A thorough search runs it in place
// of the location sampling, so its information holds the motif's terms only.
#include <cstdint>
#include <string>
#include <vector>

#include "model/chain.h"
#include "model/segment_layout.h"

namespace kelvor {

// A segment as the update draws it.
struct DrawnSegment {
  int start = 0;
  int strand = 0;  // with two strands: the strand drawn, its start and gaps read on it
  std::vector<int> gaps;  // copies - 1 entries
};

// The sums and the draw on the lookup tables filled from the leave-one-out model
// (fillLookupTables). Returns false, with no draw, when no segment has a positive finite
// weight (a model entry that is not a positive number).
bool drawWholeSegment(Chain& chain, int i, DrawnSegment& drawn);

// The same, written into sequence i's segment (the running totals are the caller's: call it
// with i's letters left out of them). With one sequence it does nothing: the leave-one-out
// model holds no sequence, so the draw would take no evidence into account.
void updateWholeSegment(Chain& chain, int i);

// How the update lays out sequence i (model/segment_layout.h); blockLength > 0 cuts the line
// into blocks of that many positions (else the layout's choice).
SegmentLayout segmentLayout(const DataSet& data, int i, bool layered, int blockLength = 0);

// The bytes of scratch an update with this layout holds.
double segmentScratchBytes(const SegmentLayout& layout);

// What a thorough run on data should say first: notes (one sequence; a copy bound that
// binds where a redraw over its layers takes more than kLongSegmentCells position-budget
// pairs), or a refusal when the layers of one sequence would hold more than
// kMostSegmentScratchBytes per chain.
constexpr double kLongSegmentCells = 1 << 26;
constexpr double kMostSegmentScratchBytes = 1 << 30;
struct WholeSegmentCheck {
  std::vector<std::string> notes;  // without "KELVOR: "
  std::string refusal;             // empty: the run can go on
};
WholeSegmentCheck checkWholeSegment(const DataSet& data);

// Natural logarithm of the conditional weight of one segment, by the plain product (for
// checks): copies at start + the offsets the gaps give.
double segmentLogWeight(const Chain& chain, int i, int start, const std::vector<int>& gaps, int strand = 0);

}  // namespace kelvor
