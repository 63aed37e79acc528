#pragma once
// The report of a run, made from the best state: the segment list, the motif matrix with
// its consensus, the background, the run statistics and every copy with its log-odds
// score and empirical p-value against randomScoreCount random units from the background.
// The report file and standard output receive the same text but in three places: standard
// output prints scores rounded, has one empty line (not two) before the copy list and no
// "The estimate repeat units are: " title.
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "data/sampler_state.h"

constexpr int randomScoreCount = 100000;

struct CopyRecord {
  int sequence;  // 0-based
  int copy;      // 1-based
  int offset;    // 0-based position of the copy's first letter
  std::string letters;
  double score;
  double pValue;  // percent
};

struct ReportData {
  std::vector<double> motifMatrix;  // A x W, percent, from the best state
  std::vector<double> background;   // A, percent
  std::vector<int> consensus;       // letter per column
  std::vector<CopyRecord> copies;
  double runtime = 0.0;             // seconds of processor time
  double rates[6] = {0, 0, 0, 0, 0, 0};
};

// Re-estimates motifMatrix, motifLetterTotal and background from the best state.
void estimateBestModel(SamplerState& state);

// Consensus letter of each column: the largest entry, ties to the earlier letter.
std::vector<int> consensusLetters(const std::vector<double>& motifMatrix, int A, int W);

// Log-odds scores of randomScoreCount random units (letters drawn from the background by
// uniform draws), sorted ascending. Advances the stream by randomScoreCount * W draws.
std::vector<double> randomUnitScores(SamplerState& state);

// 100 x the share of sorted scores strictly greater than score (multiples of 0.001).
double empiricalPValue(const std::vector<double>& sortedScores, double score);

// Everything the report prints; draws the random units. runtime in seconds.
ReportData makeReport(SamplerState& state, double runtime);

// Writes the report, each piece to file first and then to out.
void writeReport(const SamplerState& state, const ReportData& report, std::ostream& file,
                 std::ostream& out);

// Seconds of processor time between two clock readings, at CLOCKS_PER_SEC ticks a second.
// The tick difference keeps clock_t's full width: a run of more than 2^32 ticks (about 71.6
// minutes at a million ticks a second) does not wrap.
double runtimeSeconds(std::clock_t start, std::clock_t end);

// A value "printed rounded": the integer part of value + 0.5, truncated toward zero.
long long printedRounded(double value);
