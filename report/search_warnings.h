#pragma once
// Warnings about the search, for standard error only (the report does not change):
//  - the best periodicity-guided state (model/periodic_start.h: segments over the clear
//    self-similar runs of period W .. W + G, laid over the reported state) scores more than
//    kMissedRepeat nats above the reported state: the search missed a repeat it could see;
//  - segments at MaximumCopyNumber copies where one more copy right beside them (0 .. G letters
//    away) would raise the reported state's joint posterior by more than kChainSpread nats: the
//    copy bound cut the array short;
//  - several chains whose best scores differ by more than kChainSpread nats.
// Each line says what to try; none when all is well.
#include <string>
#include <vector>

#include "data/data_set.h"
#include "report/report_model.h"
#include "sampler/settling.h"

namespace kelvor {

// The spread of the chains' best scores at which an automatic run stops (sampler/settling.h):
// what the warning names as not settled is what would have made such a run go on.
constexpr double kChainSpread = kSettledSpread;
constexpr double kMissedRepeat = 10.0;

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search);

}  // namespace kelvor
