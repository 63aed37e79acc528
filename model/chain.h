#pragma once
// One chain of the sampler: the data set it shares with every other chain of the run (read
// only), its own state, its best state, the information terms not formed yet (of the
// iteration and of the last record), and its scratch. A value: several chains live side by side in one process, each run by one
// thread at a time.
#include <memory>

#include "data/chain_state.h"
#include "data/data_set.h"
#include "model/workspace.h"

namespace kelvor {

struct Chain {
  std::shared_ptr<const DataSet> data;
  ChainState state;
  BestState best;
  PendingLocationTerms pending;
  RecordedInformation recorded;
  Workspace work;
  SearchMode search = SearchMode::plain;
  // The iteration's information is formed only for the last best state recorded, when the
  // run ends (completeBestInformation), unless this asks for it after every iteration (the
  // trace reads it).
  bool informationEveryIteration = false;
};

// The chain after set-up with its stream seeded with seed (initialChainState); the weights of
// the information's location terms only when it samples starts (a search that draws whole
// segments keeps none).
Chain makeChain(std::shared_ptr<const DataSet> data, unsigned int seed, StartKernel kernel, bool samplesStarts = true);

}  // namespace kelvor
