#include "report/trace_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "data/run_error.h"

void writeTraceFile(const std::string& path, const std::vector<TraceRow>& rows) {
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) throw RunError("cannot create the trace file '" + path + "': " + std::strerror(errno));
  file.precision(std::numeric_limits<double>::max_digits10);
  file << "state\tlogPosterior\tmaxLogPosterior\ttotalCopies\ttotalGaps\tinformation\n";
  for (const TraceRow& row : rows)
    file << row.iteration << '\t' << row.logPosterior << '\t' << row.maxLogPosterior << '\t' << row.totalCopies
         << '\t' << row.totalGaps << '\t' << row.information << '\n';
  file.close();
  if (!file) throw RunError("the trace file '" + path + "' could not be written completely");
}
