#pragma once
// The chains' lines for standard error (nothing for a single chain): one per chain with its
// seed and best score, the reported one marked, then the split R-hat and bulk ESS of
// logPosterior over the second half of the chains and how many chains reached the best
// score.
#include <ostream>

#include "report/report_model.h"

namespace kelvor {

void writeChainSummary(const ReportModel& report, std::ostream& err);

}  // namespace kelvor
