/*
 * Prints a finished ReportModel as plain text on two streams at once. writeReport sends the
 * segments, the motif and background, the run statistics and the copies, in that order; apart from
 * rounding and 1-based positions the numbers come straight from the model. BothStreams repeats
 * each piece on the file and then on the other stream, and the copy section also writes to the two
 * directly where their texts differ.
 */
#include "report/report.h"

#include <cmath>
#include <iomanip>

#include "data/alphabet.h"

namespace kelvor {

namespace {

// Writes every piece to the report file, then to standard output.
struct BothStreams {
  std::ostream& file;
  std::ostream& out;
  // std::setw objects pass through here too. A width holds for one output on one stream, so it
  // must reach both, or one of them loses its columns.
  template <typename T>
  BothStreams& operator<<(const T& piece) {
    file << piece;
    out << piece;
    return *this;
  }
  // std::endl is itself a template, so T cannot be deduced from it; this overload gives it a
  // concrete type. Each std::endl also flushes both streams.
  BothStreams& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    file << manipulator;
    out << manipulator;
    return *this;
  }
};

void writeSegments(const ReportModel& report, BothStreams& both) {
  both << std::endl << "The estimate set of segment locations and the set of segment structures are: "
       << std::endl
       << (report.strands == 2 ? "(Seq #, Locations, Copy #: Structures (Strand))"
                               : "(Seq #, Locations, Copy #: Structures)")
       << std::endl;
  for (int j = 0; j < report.N; ++j) {
    both << std::setw(3) << j + 1 << "," << std::setw(4) << report.bestSegmentStart[j] + 1 << "," << std::setw(3)
         << report.bestCopyNumber[j] << ":";
    // A gap of 0 is a real gap and is printed; -1 only marks unused entries.
    for (int gap : report.bestGapLengths[j])
      if (gap != -1) both << std::setw(2) << gap << " ";
    if (report.strands == 2) both << " (" << strandSign(report, j) << ")";
    both << std::endl;
  }
  both << std::endl << std::endl;
}

void writeRounded(BothStreams& both, double value, int w) {
  // Converting NaN or an infinity to long long is undefined, so such values print as the stream
  // writes them.
  if (std::isfinite(value))
    both << std::setw(w) << printedRounded(value);
  else
    both << std::setw(w) << value;
}

void writeModelSections(const ReportModel& report, BothStreams& both) {
  const int A = report.A, W = report.W, type = report.parameters.SequenceType;
  both << "The estimate motif matrix is: " << std::endl << "   ";
  for (int p = 0; p < W; ++p) both << std::setw(2) << p + 1 << "  ";
  both << std::endl;
  for (int a = 0; a < A; ++a) {
    both << " " << letterName(a, type) << "  ";
    // Rows are letters and columns motif positions: entry (a, p) lies at a * W + p.
    for (int p = 0; p < W; ++p) {
      writeRounded(both, report.motifMatrix[a * W + p], 2);
      both << "  ";
    }
    both << std::endl;
  }
  both << "The corresponding sequence motif is: " << std::endl;
  for (int p = 0; p < W; ++p) both << " " << letterName(report.consensus[p], type) << "  ";
  both << std::endl << std::endl << std::endl;
  both << "The estimate background distribution is: " << std::endl;
  for (int a = 0; a < A; ++a) {
    writeRounded(both, report.background[a], 2);
    both << "  ";
  }
  both << std::endl << std::endl << std::endl;
}

void writeStatistics(const ReportModel& report, BothStreams& both) {
  both << "The total runtime is " << report.runtime << "s" << std::endl;
  both << "The maximum unnormalized joint posterior probability is " << report.maxLogPosterior << std::endl;
  both << "The maximum information per parameter is " << report.informationPerParameter << std::endl;
  both << "The acceptance rates of each move and phase shifts are ";
  for (double rate : report.rates) both << std::setw(6) << rate << "%   ";
  both << std::endl;
}

void writeCopies(const ReportModel& report, std::ostream& file, std::ostream& out) {
  BothStreams both{file, out};
  file << std::endl << std::endl << "The estimate repeat units are: " << std::endl;
  out << std::endl;
  both << (report.strands == 2 ? "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value, Strand)"
                                : "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)")
       << std::endl;
  // next only moves forward, so the copies must be grouped by sequence in ascending order; a
  // record out of order would stop the walk and leave the rest unprinted.
  std::size_t next = 0;
  for (int j = 0; j < report.N; ++j) {
    for (; next < report.copies.size() && report.copies[next].sequence == j; ++next) {
      const CopyRecord& copy = report.copies[next];
      // Offsets are 0-based, the printed ends 1-based and inclusive: offset 9 with W = 5 prints 10
      // and 14.
      both << std::setw(3) << j + 1 << "," << std::setw(3) << copy.copy << "," << std::setw(6) << copy.offset + 1
           << ", " << copy.letters << std::setw(6) << copy.offset + report.W << ",";
      file << std::setw(10) << copy.score;
      if (std::isfinite(copy.score))
        out << std::setw(3) << printedRounded(copy.score);
      else
        out << std::setw(3) << copy.score;
      both << "," << std::setw(10) << copy.pValue << "%";
      if (report.strands == 2) both << ", " << strandSign(report, j);
      both << std::endl;
    }
    both << std::endl;
  }
  both << std::endl;
}

}  // namespace

void writeReport(const ReportModel& report, std::ostream& file, std::ostream& out) {
  BothStreams both{file, out};
  writeSegments(report, both);
  writeModelSections(report, both);
  writeStatistics(report, both);
  writeCopies(report, file, out);
}

}  // namespace kelvor
