#include "sampler/run_loop.h"

#include "model/joint_posterior.h"
#include "sampler/iteration.h"

namespace kelvor {

void continueChain(Chain& chain, const RunObservers& observers, int end) {
  ChainState& state = chain.state;
  // The trace has a row of information per iteration; nothing else reads it between records.
  chain.informationEveryIteration = observers.trace != nullptr;
  for (; state.iteration < end; ++state.iteration) {
    runIteration(chain);
    observeIteration(observers, chain);
  }
}

void runChain(Chain& chain, const RunObservers& observers) {
  chain.state.iteration = 0;
  continueChain(chain, observers, chain.data->parameters.IterationNumber);
  completeBestInformation(chain);
}

}  // namespace kelvor
