#pragma once
// The search methods, described once, as the structure moves are (moves/move_table.h). A
// method is how a chain starts and how each sequence's segment is redrawn in every iteration,
// before that sequence's structure move; row m of kSearchMethods is SearchMode m, and the
// chains (model/chain.h), the iteration (sampler/iteration.h), the search pool's costs, the
// search warnings and the writers all read this table. Adding a method is adding its mode, its
// row and its two functions.
//
//   row       start (chain k, after the draws of a plain set-up)   per-sequence update
//   plain     the random single-copy segments of initialChainState  the location sampling when the
//                                                                   RunningMode gate opens
//   thorough  the k-th best periodicity-guided state, cyclically    the exact whole-segment update
//             (model/periodic_start.h)                              (model/segment_update.h)
//
// costFactor: the cost of a chain per iteration relative to plain's (the search pool's order
// only). strongerSearch: the option a warning suggests when this method's result looks missed,
// nullptr when no method is stronger.
#include <string>

#include "model/chain.h"
#include "model/segment_update.h"

namespace kelvor {

struct SearchMethod {
  SearchMode mode;
  const char* name;  // as --search= takes it
  // Sets up chain k's starting state (the chain fresh from makeChain).
  void (*start)(Chain& chain, int k);
  // Redraws sequence i's segment, the lookup tables filled from the model without i.
  void (*update)(Chain& chain, int i);
  // Whether the update samples starts, so that its chains keep the weights of the
  // information's location terms (model/location_sampling.h); a method that draws whole
  // segments keeps none.
  bool samplesStarts;
  // What the method says of a data set before a run: notes for standard error (without
  // "KELVOR: "), and a refusal when it cannot run on it (empty: it can).
  WholeSegmentCheck (*check)(const DataSet& data);
  double costFactor;
  const char* strongerSearch;
};

constexpr int kSearchModes = 2;
extern const SearchMethod kSearchMethods[kSearchModes];

// The row of a mode.
const SearchMethod& searchMethod(SearchMode mode);

// The row named `name`, or nullptr.
const SearchMethod* searchMethodNamed(const std::string& name);

// The names in table order, joined as a sentence says them: "plain or thorough".
std::string searchMethodNames();

}  // namespace kelvor
