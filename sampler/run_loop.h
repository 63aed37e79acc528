#pragma once
// The run loop of one chain: IterationNumber iterations, counted from 0, each handed to the
// observers when it has finished; then the best state's information is completed. With a
// trace observer, every iteration forms its information (model/joint_posterior.h). A run can
// also go in rounds (sampler/settling.h): continueChain runs the next iterations of a chain
// from where it stands, so that rounds to I give exactly the run of I iterations.
#include "model/chain.h"
#include "sampler/observers.h"

namespace kelvor {

void runChain(Chain& chain, const RunObservers& observers);

// Iterations state.iteration .. end - 1 (none when end <= state.iteration), each handed to
// the observers; the best state's information is left to completeBestInformation.
void continueChain(Chain& chain, const RunObservers& observers, int end);

}  // namespace kelvor
