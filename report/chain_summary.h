#pragma once
// The chains' lines for standard error (nothing for a single chain): one per chain with its
// seed and best score, the reported one marked, then the split R-hat and bulk ESS of
// logPosterior over the second half of the chains and how many chains reached the best
// score. With ladders (--rungs) one line per ladder instead: its best score, the rung and
// seed it is from, the share of swaps accepted per adjacent pair of rungs (also for a single
// ladder); the statistics are over the ladders' cold chains.
#include <ostream>

#include "report/report_model.h"

namespace kelvor {

void writeChainSummary(const ReportModel& report, std::ostream& err);

}  // namespace kelvor
