#pragma once
// The thorough search's steps on the joint posterior itself. The location sampling and the
// structure moves of the plain search judge a change of sequence i's segment by the model
// estimated from the other sequences only, so a sequence's own copies never vouch for each
// other: with one sequence that model is flat and the sampler is blind. Here every change is
// accepted by the exact ratio of the joint posterior (model/joint_posterior.h), in which the
// copies of sequence i count like anyone's, tempered by 1/T:
//
//   whole-segment update (an independence proposal Y drawn by model/segment_update.h from the
//   leave-one-out weights w, against the current segment X):
//       accept with min(1, exp((ln pi(Y) - ln pi(X)) / T) * w(X) / w(Y))
//   structure move (moves/move_table.h, its proposal and Hastings factor q):
//       accept with min(1, exp((ln pi(Y) - ln pi(X)) / T) * q)
//
// so a sequence's units grow into an array because they resemble each other, and the chain
// targets the joint posterior (the block shift keeps its missing Hastings factor). Draws: the
// update's own, then one uniform draw for its acceptance (none when nothing was drawn); a
// move's as in moves/move_step.h.
//
// During sequence i's step the running totals hold every other sequence's copies; totalCopies
// and totalGaps still count i's segment as it was when the step began (before and after).
#include "model/chain.h"

namespace kelvor {

// Sequence i's segment as a value.
struct SegmentValue {
  int start = 0;
  int copies = 1;
  std::vector<int> gaps;  // copies - 1 entries
  int strand = 0;         // the strand its start and gaps are read on (data/data_set.h)
};

SegmentValue segmentValueOf(const Chain& chain, int i);

// Writes a segment value into sequence i's encoding.
void writeSegmentValue(Chain& chain, int i, const SegmentValue& segment);

// ln pi of the state with sequence i's segment as given, the others as the running totals
// hold them (i's letters left out of them; before: i's copies and gap letters that
// totalCopies and totalGaps still count).
double logPosteriorWith(Chain& chain, int i, const SegmentValue& segment, int copiesBefore, int gapsBefore);

// ln pi with sequence i's segment as given, less ln pi without any copy of i (the others as
// the running totals hold them): the same differences as logPosteriorWith's, formed from the
// counts the segment touches only (its copies' letters, the copy total's and the background's
// terms), so that a step costs its segments, not W x A. A step first calls
// prepareExactStep (the others' letter totals and, with a column prior, their columns' ln M).
void prepareExactStep(Chain& chain);
double segmentGain(Chain& chain, int i, const SegmentValue& segment, int copiesBefore, int gapsBefore);

// The whole-segment update of sequence i as an exact Metropolis-Hastings step (after
// prepareExactStep, as the move below).
void exactWholeSegmentStep(Chain& chain, int i, int copiesBefore, int gapsBefore);

// The structure move of sequence i judged by the joint posterior.
void exactMoveStep(Chain& chain, int i, int copiesBefore, int gapsBefore);

// Both, in that order, the move starting from the gain the update left (the same draws and
// values as the two calls, one segment's gain fewer).
void exactSteps(Chain& chain, int i, int copiesBefore, int gapsBefore);

}  // namespace kelvor
