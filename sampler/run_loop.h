#pragma once
// The run loop of one chain: IterationNumber iterations, counted from 0, each handed to the
// observers when it has finished; then the best state's information is completed. With a
// trace observer, every iteration forms its information (model/joint_posterior.h).
#include "model/chain.h"
#include "sampler/observers.h"

namespace kelvor {

void runChain(Chain& chain, const RunObservers& observers);

}  // namespace kelvor
