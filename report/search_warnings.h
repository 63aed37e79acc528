#pragma once
// Warnings about the search, for standard error only (the report does not change):
//  - a sequence holds a run self-similar at a period the segment can have (data/periodicity.h)
//    that is clearly longer than its reported segment: the run scores at least kWarningScore
//    (chance reaches it about once in a million lines of 1000 uniform DNA letters; see
//    data/periodicity.h), and at least two more copies of it would fit beside the ones reported (within the copy
//    bound); one line for all such sequences, naming the one with the most letters left out;
//  - several chains whose best scores differ by more than kChainSpread nats.
// Each line says what to try; none when all is well.
#include <string>
#include <vector>

#include "data/data_set.h"
#include "report/report_model.h"

namespace kelvor {

constexpr double kChainSpread = 3.0;
constexpr double kWarningScore = 10.0;

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search);

}  // namespace kelvor
