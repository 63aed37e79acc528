#pragma once
// Periodicity-guided starting state: every sequence that holds a clear self-similar run
// (data/periodicity.h) at a period the segment can have starts with a segment covering it
// (copies of W letters with the run's period, as many as fit the run and the copy bound),
// the others keep their random single copy. One clear run sets the reference (rank 0 the
// highest score, rank r the (r mod runs)-th, ties to the lower sequence): its copies' letter
// counts form a profile, and every other run starts at the
// phase 0 .. P - 1 whose copies agree best with it (mean log profile probability per letter;
// ties go to the smaller phase), so that the copies line up across sequences. No draw.
#include "data/chain_state.h"
#include "data/data_set.h"

namespace kelvor {

// Places the segments and recounts the running totals. Returns the number of sequences
// given a periodic segment.
int placePeriodicSegments(const DataSet& data, ChainState& state, int referenceRank = 0);

}  // namespace kelvor
