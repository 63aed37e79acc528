#pragma once
// One iteration of the sampler on one chain. Iteration t = state.iteration:
//   information = 0;
//   for each sequence i in order: its copies out of the running totals; the leave-one-out
//     estimate; the lookup tables filled from it; the location sampling when the RunningMode
//     gate opens; one structure move; its copies back into the totals;
//   the joint posterior and the best state (the information of a record is formed later, by
//     completeBestInformation, or every iteration with chain.informationEveryIteration);
//   a phase shift when t is a multiple of stepPeriod.
// Sequence i's steps see the segments of the sequences before it as their moves left them.
#include "model/chain.h"

namespace kelvor {

// One sequence's steps, keeping the running totals in step with its segment.
void sequenceStep(Chain& chain, int i);

// The whole iteration state.iteration (the caller counts the iterations).
void runIteration(Chain& chain);

}  // namespace kelvor
