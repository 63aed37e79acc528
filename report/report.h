#pragma once
// The text report: the segment list, the motif matrix with its consensus, the background,
// the run statistics and every copy with its log-odds score and empirical p-value. The
// report file and standard output receive the same text but in three places: standard
// output prints scores rounded, has one empty line (not two) before the copy list and no
// "The estimate repeat units are: " title. Doubles print in the stream's default
// six-significant-digit form.
#include <ostream>

#include "report/report_model.h"

namespace kelvor {

// Writes the report, each piece to file first and then to out.
void writeReport(const ReportModel& report, std::ostream& file, std::ostream& out);

}  // namespace kelvor
