#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "data/alphabet.h"
#include "data/segment.h"
#include "model/leave_one_out.h"

namespace {

// Writes every piece to the report file, then to standard output.
struct BothStreams {
  std::ostream& file;
  std::ostream& out;
  template <typename T>
  BothStreams& operator<<(const T& piece) {
    file << piece;
    out << piece;
    return *this;
  }
  BothStreams& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    file << manipulator;
    out << manipulator;
    return *this;
  }
};

void writeSegments(const SamplerState& state, BothStreams& both) {
  both << std::endl << "The estimate set of segment locations and the set of segment structures are: "
       << std::endl << "(Seq #, Locations, Copy #: Structures)" << std::endl;
  for (int j = 0; j < state.N; ++j) {
    both << std::setw(3) << j + 1 << "," << std::setw(4) << state.bestSegmentStart[j] + 1 << ","
         << std::setw(3) << state.bestCopyNumber[j] << ":";
    const int* gaps = bestGapsOf(state, j);
    for (int g = 0; g < state.M - 1; ++g)
      if (gaps[g] != -1) both << std::setw(2) << gaps[g] << " ";
    both << std::endl;
  }
  both << std::endl << std::endl;
}

void writeRounded(BothStreams& both, double value, int w) {
  if (std::isfinite(value))
    both << std::setw(w) << printedRounded(value);
  else
    both << std::setw(w) << value;
}

void writeModelSections(const SamplerState& state, const ReportData& report, BothStreams& both) {
  const int A = state.A, W = state.W, type = state.parameters.SequenceType;
  both << "The estimate motif matrix is: " << std::endl << "   ";
  for (int p = 0; p < W; ++p) both << std::setw(2) << p + 1 << "  ";
  both << std::endl;
  for (int a = 0; a < A; ++a) {
    both << " " << letterName(a, type) << "  ";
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

void writeStatistics(const SamplerState& state, const ReportData& report, BothStreams& both) {
  both << "The total runtime is " << report.runtime << "s" << std::endl;
  both << "The maximum unnormalized joint posterior probability is " << state.maxLogPosterior << std::endl;
  both << "The maximum information per parameter is " << state.informationPerParameter << std::endl;
  both << "The acceptance rates of each move and phase shifts are ";
  for (double rate : report.rates) both << std::setw(6) << rate << "%   ";
  both << std::endl;
}

void writeCopies(const SamplerState& state, const ReportData& report, std::ostream& file,
                 std::ostream& out) {
  BothStreams both{file, out};
  file << std::endl << std::endl << "The estimate repeat units are: " << std::endl;
  out << std::endl;
  both << "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)" << std::endl;
  std::size_t next = 0;
  for (int j = 0; j < state.N; ++j) {
    for (; next < report.copies.size() && report.copies[next].sequence == j; ++next) {
      const CopyRecord& copy = report.copies[next];
      both << std::setw(3) << j + 1 << "," << std::setw(3) << copy.copy << "," << std::setw(6)
           << copy.offset + 1 << ", " << copy.letters << std::setw(6) << copy.offset + state.W << ",";
      file << std::setw(10) << copy.score;
      if (std::isfinite(copy.score))
        out << std::setw(3) << printedRounded(copy.score);
      else
        out << std::setw(3) << copy.score;
      both << "," << std::setw(10) << copy.pValue << "%" << std::endl;
    }
    both << std::endl;
  }
  both << std::endl;
}

}  // namespace

long long printedRounded(double value) { return static_cast<long long>(value + 0.5); }

double runtimeSeconds(std::clock_t start, std::clock_t end) {
  return static_cast<double>(end - start) / CLOCKS_PER_SEC;
}

void estimateBestModel(SamplerState& state) {
  std::vector<int> totals(static_cast<std::size_t>(state.W) * (state.A + 1), 0);
  for (int j = 0; j < state.N; ++j)
    addSegmentLetters(state, state.codes[j].data(), state.bestSegmentStart[j], state.bestCopyNumber[j],
                      bestGapsOf(state, j), +1, totals.data());
  writeModel(state, totals.data(), arraysum(state.bestCopyNumber.data(), state.N), state.totalLength,
             state.compositionTotal.data());
}

std::vector<int> consensusLetters(const std::vector<double>& motifMatrix, int A, int W) {
  std::vector<int> consensus(W, 0);
  for (int p = 0; p < W; ++p)
    for (int a = 1; a < A; ++a)
      if (motifMatrix[a * W + p] > motifMatrix[consensus[p] * W + p]) consensus[p] = a;
  return consensus;
}

std::vector<double> randomUnitScores(SamplerState& state) {
  const int A = state.A, W = state.W;
  std::vector<double> backgroundCdf(A);
  backgroundCdf[0] = state.background[0] / 100.0;
  for (int a = 1; a < A; ++a) backgroundCdf[a] = state.background[a] / 100.0 + backgroundCdf[a - 1];
  // ln(motif / background) per column and letter, the terms every unit adds.
  std::vector<double> logRatio(static_cast<std::size_t>(W) * A);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a)
      logRatio[p * A + a] = std::log(state.motifMatrix[a * W + p] / state.background[a]);
  // The letter each of the 10001 draw values picks, by the same scan of the cumulative sums.
  std::vector<std::uint8_t> letterOfDraw(10001);
  for (int r = 0; r <= 10000; ++r) {
    const double u = uniformFromValue(r);
    int a = 0;
    while (a < A - 1 && u >= backgroundCdf[a]) ++a;
    letterOfDraw[r] = static_cast<std::uint8_t>(a);
  }
  std::vector<double> scores(randomScoreCount, 0.0);
  for (int s = 0; s < randomScoreCount; ++s) {
    double score = 0.0;
    for (int p = 0; p < W; ++p) score += logRatio[p * A + letterOfDraw[nextRandom(state.stream) % 10001]];
    scores[s] = score;
  }
  std::sort(scores.begin(), scores.end());
  return scores;
}

double empiricalPValue(const std::vector<double>& sortedScores, double score) {
  const int idx = static_cast<int>(std::upper_bound(sortedScores.begin(), sortedScores.end(), score) -
                                   sortedScores.begin()) - 1;
  return static_cast<double>(randomScoreCount - 1 - idx) / (randomScoreCount / 100);
}

ReportData makeReport(SamplerState& state, double runtime) {
  ReportData report;
  report.runtime = runtime;
  for (int m = 0; m < 6; ++m)
    report.rates[m] = static_cast<double>(state.moveAccepted[m]) / static_cast<double>(state.moveTried[m]) * 100.0;
  estimateBestModel(state);
  report.motifMatrix = state.motifMatrix;
  report.background = state.background;
  report.consensus = consensusLetters(state.motifMatrix, state.A, state.W);
  const std::vector<double> scores = randomUnitScores(state);
  const int type = state.parameters.SequenceType;
  for (int j = 0; j < state.N; ++j)
    for (int c = 1; c <= state.bestCopyNumber[j]; ++c) {
      CopyRecord copy{j, c, state.bestSegmentStart[j] + getUnitPosition(bestGapsOf(state, j), state.M - 1, c, state.W),
                      {}, 0.0, 0.0};
      copy.letters = state.sequences[j].substr(copy.offset, state.W);
      for (int p = 0; p < state.W; ++p) {
        const char x = copy.letters[p];
        copy.score += std::log(multiplier(state.motifMatrix.data(), state.W, x, p, type) /
                               multiplier_2(state.background.data(), x, type));
      }
      copy.pValue = empiricalPValue(scores, copy.score);
      report.copies.push_back(std::move(copy));
    }
  return report;
}

void writeReport(const SamplerState& state, const ReportData& report, std::ostream& file,
                 std::ostream& out) {
  BothStreams both{file, out};
  writeSegments(state, both);
  writeModelSections(state, report, both);
  writeStatistics(state, report, both);
  writeCopies(state, report, file, out);
}
