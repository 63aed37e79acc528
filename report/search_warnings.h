#pragma once
// Warnings about the search, for standard error only (the report does not change):
//  - a sequence holds a run self-similar at a period the segment can have (data/periodicity.h)
//    that is clearly longer than its reported segment: the run scores at least two periods,
//    and at least two more copies of it would fit beside the ones reported (within the copy
//    bound); one line for all such sequences, naming the one with the most letters left out;
//  - several chains whose best scores differ by more than kChainSpread nats.
// Each line says what to try; none when all is well.
#include <string>
#include <vector>

#include "data/data_set.h"
#include "report/report_model.h"

namespace kelvor {

constexpr double kChainSpread = 3.0;

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search);

}  // namespace kelvor
