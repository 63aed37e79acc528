/*
 * Binds each search mode to the functions that start a chain and update a sequence, so callers
 * need not branch on the mode. Lookup by mode indexes the table directly, while lookup by name
 * scans it in row order.
 */
#include "model/search_method.h"

#include <vector>

#include "model/location_sampling.h"
#include "model/periodic_start.h"
#include "model/segment_update.h"

namespace kelvor {

namespace {

void randomStart(Chain&, int) {}

// The result is dropped: without a clear run the state is unchanged, and the chain simply keeps
// the start it was set up with.
void periodicStart(Chain& chain, int k) { takePeriodicStart(*chain.data, chain.state, k); }

WholeSegmentCheck nothingToSay(const DataSet&) { return {}; }

// The whole-segment update's limits and the periodic starts' cost.
WholeSegmentCheck thoroughCheck(const DataSet& data) {
  WholeSegmentCheck check = checkWholeSegment(data);
  const std::string scan = periodicScanNote(data);
  if (!scan.empty()) check.notes.push_back(scan);
  return check;
}

void sampleLocationWhenDue(Chain& chain, int i) {
  const DataSet& data = *chain.data;
  if (locationSamplingDue(data.parameters.RunningMode, chain.state.iteration, data.stepPeriod))
    sampleLocationOnTables(chain, i);
}

}  // namespace

// Row order must follow the integer values of SearchMode, because searchMethod indexes with them
// unchecked.
const SearchMethod kSearchMethods[kSearchModes] = {
    {SearchMode::plain, "plain", randomStart, sampleLocationWhenDue, true, nothingToSay, 1.0, "--search=thorough"},
    // The whole-segment update costs about as much as the rest of an iteration.
    {SearchMode::thorough, "thorough", periodicStart, updateWholeSegment, false, thoroughCheck, 2.0, nullptr},
};

const SearchMethod& searchMethod(SearchMode mode) { return kSearchMethods[static_cast<int>(mode)]; }

const SearchMethod* searchMethodNamed(const std::string& name) {
  for (const SearchMethod& method : kSearchMethods)
    if (name == method.name) return &method;
  return nullptr;
}

std::string searchMethodNames() {
  std::string names;
  for (int m = 0; m < kSearchModes; ++m) {
    // The last name is joined by "or", earlier ones by commas: three names would read "a, b or c".
    names += m == 0 ? "" : m + 1 == kSearchModes ? " or " : ", ";
    names += kSearchMethods[m].name;
  }
  return names;
}

}  // namespace kelvor
