/*
 * Keeps the table of search methods and builds chains from it. A chain carries its SearchMode;
 * sequenceStep looks up that mode for each sequence and calls the method's step, while the start
 * function runs once, when the chain is made.
 */
#include "sampler/search_method.h"

#include <vector>

#include "model/location_sampling.h"
#include "model/periodic_start.h"
#include "model/segment_update.h"
#include "moves/exact_steps.h"
#include "moves/move_step.h"

namespace kelvor {

namespace {

// Leaves the chain as makeChain sampled it.
void randomStart(Chain&, int) {}

void periodicStart(Chain& chain, int k) { takePeriodicStart(*chain.data, chain.state, k); }

WholeSegmentCheck nothingToSay(const DataSet&) { return {}; }

// The whole-segment update's limits and the periodic starts' cost.
WholeSegmentCheck thoroughCheck(const DataSet& data) {
  WholeSegmentCheck check = checkWholeSegment(data);
  const std::string scan = periodicScanNote(data);
  if (!scan.empty()) check.notes.push_back(scan);
  return check;
}

void plainStep(Chain& chain, int i, int, int) {
  const DataSet& data = *chain.data;
  // Location sampling runs ahead of the structure move, both on the tables sequenceStep has just
  // filled.
  if (locationSamplingDue(data.parameters.RunningMode, chain.state.iteration, data.stepPeriod))
    sampleLocationOnTables(chain, i);
  moveStepOnTables(chain, i);
}

// The counts from before the step are passed on, and no location sampling gate applies here.
void thoroughStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  prepareExactStep(chain);
  exactSteps(chain, i, copiesBefore, gapsBefore);
}

}  // namespace

const SearchMethod kSearchMethods[kSearchModes] = {
    {SearchMode::plain, "plain", randomStart, plainStep, true, nothingToSay, 1.0, "--search=thorough"},
    // The whole-segment update costs about as much as the rest of an iteration.
    {SearchMode::thorough, "thorough", periodicStart, thoroughStep, false, thoroughCheck, 2.0, nullptr},
};

// The mode's value is the row index, so the table's rows must stand in the order of the enum.
const SearchMethod& searchMethod(SearchMode mode) { return kSearchMethods[static_cast<int>(mode)]; }

Chain makeSearchChain(std::shared_ptr<const DataSet> data, unsigned int seed, StartKernel kernel, SearchMode search,
                      int k) {
  const SearchMethod& method = searchMethod(search);
  // The chain must exist before start runs, because periodicStart writes candidate k into its
  // state.
  Chain chain = makeChain(std::move(data), seed, kernel, method.samplesStarts);
  chain.search = search;
  method.start(chain, k);
  return chain;
}

// Matches the whole name, case included; the pointer is into the static table, and nullptr means
// an unknown name.
const SearchMethod* searchMethodNamed(const std::string& name) {
  for (const SearchMethod& method : kSearchMethods)
    if (name == method.name) return &method;
  return nullptr;
}

std::string searchMethodNames() {
  std::string names;
  for (int m = 0; m < kSearchModes; ++m) {
    // The last name is joined with "or", earlier ones with commas: two rows give "plain or
    // thorough".
    names += m == 0 ? "" : m + 1 == kSearchModes ? " or " : ", ";
    names += kSearchMethods[m].name;
  }
  return names;
}

}  // namespace kelvor
