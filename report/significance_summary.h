#pragma once
// The significance of a run with --null on standard error: one summary line (the best score,
// the replicates' median and highest, the empirical and fitted p-values, how many sequences
// pass a presence p of 0.05), then a warning line when the fitted tail is poor or missing.
#include <ostream>
#include <string>

#include "report/report_model.h"

namespace kelvor {

// The summary line without "KELVOR: " and newline; "" when no significance was computed.
std::string significanceSummary(const Significance& significance);

// The warning about the fitted tail, or "" when the fit is good or no significance was computed.
std::string significanceWarning(const Significance& significance);

// Writes both (when not empty) as "KELVOR: ..." lines; nothing without --null.
void writeSignificanceSummary(const ReportModel& report, std::ostream& err);

}  // namespace kelvor
