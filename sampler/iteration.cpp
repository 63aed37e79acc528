/*
 * Sweeps once over the sequences of a chain: each is taken out of the counts, moved against a
 * model estimated without it, and counted back in. Scoring follows the last sequence, and the
 * phase shift comes after scoring.
 */
#include "sampler/iteration.h"

#include "data/segment.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/phase_shift.h"
#include "sampler/search_method.h"
#include "moves/move_step.h"

namespace kelvor {

void sequenceStep(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  // Read before the step changes the segment, since the totals move by the difference: 2 copies
  // before and 3 after add 1 to totalCopies.
  const int copiesBefore = state.copyNumber[i];
  const int gapsBefore = getGapNumber(gapsOf(data, state, i), data.gapCount(i));
  countSegment(data, state, i, -1);
  estimateLeaveOneOut(data, state, i);
  // Both steps read the model just estimated through the same lookup tables.
  fillLookupTables(data, state.model, chain.work);
  searchMethod(chain.search).step(chain, i, copiesBefore, gapsBefore);
  countSegment(data, state, i, +1);
  state.totalCopies += state.copyNumber[i] - copiesBefore;
  state.totalGaps += getGapNumber(gapsOf(data, state, i), data.gapCount(i)) - gapsBefore;
}

void runIteration(Chain& chain) {
  ChainState& state = chain.state;
  state.information = 0.0;
  dropPendingLocationTerms(chain);
  for (int i = 0; i < chain.data->N; ++i) sequenceStep(chain, i);
  scoreJointPosterior(chain);
  // Iteration 0 is a multiple of every period, so it proposes a shift too.
  if (state.iteration % chain.data->stepPeriod == 0) proposePhaseShift(chain);
}

}  // namespace kelvor
