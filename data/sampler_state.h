#pragma once
// All data of one run: parameters, sequences, model, current and best segments,
// move counters, scores and the run's random stream. A value: several runs may
// live side by side in one process.
//
// Shapes (N sequences, W columns, M copies at most, A letters; M is MaximumCopyNumber,
// lowered to longest line / W + 1 when above it, a bound no segment can reach anyway):
//   composition[a * N + j], motifMatrix[a * W + p] (percent), background[a] (percent),
//   gapLengths[j * (M - 1) + g] and bestGapLengths likewise.
// Running totals, kept in step with every change of a segment:
//   columnTotals[p * (A + 1) + code] counts the letters in column p over all copies of all
//   sequences (code A collects characters outside the alphabet and is never read);
//   totalCopies = sum of copyNumber, totalGaps = sum of gap lengths in use.
#include <cstdint>
#include <string>
#include <vector>

#include "data/random_draws.h"
#include "driver/run_parameters.h"
#include "model/start_weights.h"

// One line of the chain's trace, taken after the joint posterior (and the phase shift) of
// an iteration.
struct TraceRow {
  int iteration;
  double logPosterior;
  double maxLogPosterior;
  int totalCopies;
  int totalGaps;
  double information;
};

struct SamplerState {
  RunParameters parameters;
  int N = 0, W = 0, M = 0, G = 0, A = 0;
  int stepPeriod = 10;
  int maxPhaseShift = 0;

  std::vector<std::string> sequences;
  std::vector<std::vector<std::uint8_t>> codes;  // letter codes of sequences (A = outside)
  std::vector<int> sequenceLength;
  std::vector<int> composition;
  std::vector<int> compositionTotal;  // per letter, over all sequences
  int totalLength = 0;

  std::vector<int> letterCount;
  std::vector<int> motifLetterTotal;
  std::vector<double> motifMatrix;
  std::vector<double> background;

  std::vector<int> segmentStart;
  std::vector<int> copyNumber;
  std::vector<int> gapLengths;
  std::vector<int> bestSegmentStart;
  std::vector<int> bestCopyNumber;
  std::vector<int> bestGapLengths;

  std::vector<int> columnTotals;
  std::vector<int> shiftedTotals;  // phase-shift scratch, same shape
  int totalCopies = 0;
  int totalGaps = 0;

  int moveTried[6] = {0, 0, 0, 0, 0, 0};
  int moveAccepted[6] = {0, 0, 0, 0, 0, 0};

  int iteration = 0;
  int progressCount = 0;
  double logPosterior = 0.0;
  double maxLogPosterior = 0.0;
  double information = 0.0;
  double informationPerParameter = 0.0;

  bool recordTrace = false;     // when set, runSampler appends one TraceRow per iteration
  std::vector<TraceRow> trace;

  RandomStream stream{};
  LogFactorialTable lf;

  // Scratch of the location sampling, sized once and reused.
  StartKernel kernel = StartKernel::scalar;
  StartScratch startScratch;
  std::vector<double> weights;
  std::vector<double> motifColumns;     // W x (A + 1): motif entry per column and code, 1.0 outside
  std::vector<double> backgroundTable;  // A + 1: background entry per code, 1.0 outside
  std::vector<int> offsets;             // copy offsets, M entries
};

// Builds the state from the parameters and the sequences read, seeds the stream
// with seed and places one single-copy segment at a random start in every sequence.
// Requires N sequences, each at least W characters long.
SamplerState setUpState(const RunParameters& parameters, std::vector<std::string> sequences,
                        unsigned int seed);

inline int* gapsOf(SamplerState& state, int j) {
  return state.gapLengths.data() + static_cast<std::size_t>(j) * (state.M - 1);
}
inline const int* gapsOf(const SamplerState& state, int j) {
  return state.gapLengths.data() + static_cast<std::size_t>(j) * (state.M - 1);
}
inline const int* bestGapsOf(const SamplerState& state, int j) {
  return state.bestGapLengths.data() + static_cast<std::size_t>(j) * (state.M - 1);
}

// The last start sequence j's segment may have with its copies and gaps: its line length
// less the segment's extent.
int lastSegmentStart(const SamplerState& state, int j);

// Adds sign (+1 or -1) times the letters of a segment's copies to totals (shaped as
// columnTotals): the segment starts at code + start and has `copies` copies with gaps as
// in gapLengths. Callers pass a segment inside the line of code.
void addSegmentLetters(const SamplerState& state, const std::uint8_t* code, int start, int copies,
                       const int* gaps, int sign, int* totals);

// Adds sign (+1 or -1) times the letters of sequence j's copies to columnTotals.
void countSegment(SamplerState& state, int j, int sign);

// Copy offsets of sequence j's segment from its start, copies 1 .. copyNumber[j].
void unitOffsets(const SamplerState& state, int j, int* offsets);
