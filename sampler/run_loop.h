#pragma once
// The run loop of one chain: IterationNumber iterations, counted from 0, each handed to the
// observers when it has finished.
#include "model/chain.h"
#include "sampler/observers.h"

namespace kelvor {

void runChain(Chain& chain, const RunObservers& observers);

}  // namespace kelvor
