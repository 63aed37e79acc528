#pragma once
// The search methods, described once, as the structure moves are (moves/move_table.h). A
// method is how a chain starts and how each sequence's segment changes in every iteration (a
// redraw, then one structure move); row m of kSearchMethods is SearchMode m, and the chains
// (model/chain.h), the iteration (sampler/iteration.h), the search pool's costs, the search
// warnings and the writers all read this table. Adding a method is adding its mode, its row and
// its functions.
//
//   row       start (chain k, after the draws of a plain set-up)   per-sequence step
//   plain     the random single-copy segments of initialChainState  the location sampling when the
//                                                                   RunningMode gate opens, then the
//                                                                   structure move (moves/move_step.h)
//   thorough  the k-th best periodicity-guided state, cyclically    the whole-segment update and the
//             (model/periodic_start.h)                              structure move, each accepted by
//                                                                   the joint posterior's ratio
//                                                                   (moves/exact_steps.h)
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
  // Changes sequence i's segment, the lookup tables filled from the model without i and i's
  // letters out of the running totals (copiesBefore, gapsBefore: its segment's copies and gap
  // letters when the step began, which totalCopies and totalGaps still count).
  void (*step)(Chain& chain, int i, int copiesBefore, int gapsBefore);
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

// A chain of a search method: chain k starts as its row says, after the same draws as a plain
// chain (makeChain; a method that draws whole segments keeps no weights for the location terms).
Chain makeSearchChain(std::shared_ptr<const DataSet> data, unsigned int seed, StartKernel kernel, SearchMode search,
                      int k);

// The names in table order, joined as a sentence says them: "plain or thorough".
std::string searchMethodNames();

}  // namespace kelvor
