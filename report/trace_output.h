#pragma once
// The chain's trace: one tab-separated line per iteration after a header whose first
// column is named state, as trace viewers for Bayesian programs read it: state,
// logPosterior, maxLogPosterior, totalCopies, totalGaps, information; doubles in the
// shortest text that reads back to the same value.
#include <ostream>
#include <vector>

#include "sampler/observers.h"

namespace kelvor {

void writeTrace(const std::vector<TraceRow>& rows, std::ostream& out);

}  // namespace kelvor
