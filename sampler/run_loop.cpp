#include "sampler/run_loop.h"

#include "model/joint_posterior.h"
#include "sampler/iteration.h"

namespace kelvor {

void runChain(Chain& chain, const RunObservers& observers) {
  ChainState& state = chain.state;
  const int iterations = chain.data->parameters.IterationNumber;
  // The trace has a row of information per iteration; nothing else reads it between records.
  chain.informationEveryIteration = observers.trace != nullptr;
  for (state.iteration = 0; state.iteration < iterations; ++state.iteration) {
    runIteration(chain);
    observeIteration(observers, chain);
  }
  completeBestInformation(chain);
}

}  // namespace kelvor
