#pragma once
// Every stepPeriod-th iteration, after the joint posterior: propose moving every segment by
// one signed offset phaseShift of less than W, never 0, drawn with randomab in
// [lowShift, highShift] (again while it is 0) so that every shifted segment stays inside its
// line; accepted when a uniform draw is at most min(exp((shifted - logPosterior) / T), 1),
// T the chain's temperature. Counted in moveTried[5] (also when no shift is possible) and
// moveAccepted[5]. An accepted shift records a new best state only when its score is
// strictly greater than maxLogPosterior, and leaves informationPerParameter as it was;
// logPosterior is not updated (the next iteration scores afresh).
// Draws: none when lowShift = highShift = 0; else the randomab draws, then one uniform draw.
#include "model/chain.h"

namespace kelvor {

// The admissible range [lowShift, highShift] of the phase shift for the current state:
// -min(W - 1, smallest start) and min(W - 1, smallest room behind a segment).
void phaseShiftBounds(const DataSet& data, const ChainState& state, int& lowShift, int& highShift);

void proposePhaseShift(Chain& chain);

}  // namespace kelvor
