#pragma once
// What one chain changes as it runs, and the best state it has seen.
//
// ChainState: the current segments (encoding of data/segment.h; sequence j's gaps at
// DataSet::gapOffset[j]; its strand, whose letter codes its start and gaps are read on:
// DataSet::strandCodes), the running totals over them, the model last estimated, the move
// counters, the scores of the iteration and the chain's own random stream and temperature.
// Running totals, kept in step with every change of a segment:
//   columnTotals[p * (A + 1) + code]: letters of column p over all copies of all sequences,
//   as read on their segments' strands (code A collects characters outside the alphabet and
//   is never read);
//   totalCopies = sum of copyNumber; totalGaps = sum of the gap lengths in use.
//
// BestState: a snapshot of the segments of the best-scoring state recorded, with its score.
// It holds no valid encoding until the first record (iteration 0 always records).
#include <vector>

#include "data/data_set.h"
#include "data/random_draws.h"

namespace kelvor {

// The five structure moves and the phase shift: the counters' indices 0 .. 5.
constexpr int kMoveKinds = 6;

// A motif and background estimate (percent): motifMatrix[a * W + p], background[a]; and
// motifLetterTotal[a], the copies' letters a the estimate counted (working storage of the
// steps that fill it).
struct ModelEstimate {
  std::vector<double> motifMatrix;
  std::vector<double> background;
  std::vector<int> motifLetterTotal;
};

struct ChainState {
  std::vector<int> segmentStart;
  std::vector<int> copyNumber;
  std::vector<int> gapLengths;
  std::vector<int> strand;  // per sequence: 0 as given, 1 the reverse strand (only with DataSet::strands 2)

  std::vector<int> columnTotals;
  int totalCopies = 0;
  int totalGaps = 0;

  ModelEstimate model;  // the last estimate: leave-one-out for the sequence in hand, else all sequences

  int moveTried[kMoveKinds] = {0, 0, 0, 0, 0, 0};
  int moveAccepted[kMoveKinds] = {0, 0, 0, 0, 0, 0};

  int iteration = 0;
  double logPosterior = 0.0;  // of the current state, from the joint posterior of this iteration
  double information = 0.0;   // the accumulator of this iteration (its terms formed so far; NaN after an
                              // iteration that did not form it, see model/joint_posterior.h)
  double temperature = 1.0;   // every acceptance ratio and start weight is raised to 1 / temperature
  RandomStream stream{};
};

struct BestState {
  std::vector<int> bestSegmentStart;
  std::vector<int> bestCopyNumber;
  std::vector<int> bestGapLengths;
  std::vector<int> bestStrand;
  double maxLogPosterior = 0.0;
  double informationPerParameter = 0.0;
};

inline int* gapsOf(const DataSet& data, ChainState& state, int j) {
  return state.gapLengths.data() + data.gapOffset[j];
}
inline const int* gapsOf(const DataSet& data, const ChainState& state, int j) {
  return state.gapLengths.data() + data.gapOffset[j];
}
inline const int* bestGapsOf(const DataSet& data, const BestState& best, int j) {
  return best.bestGapLengths.data() + data.gapOffset[j];
}
// The letter codes sequence j's segment is read on.
inline const std::uint8_t* segmentCodes(const DataSet& data, const ChainState& state, int j) {
  return data.strandCodes(j, state.strand[j]);
}
inline const std::uint8_t* bestSegmentCodes(const DataSet& data, const BestState& best, int j) {
  return data.strandCodes(j, best.bestStrand[j]);
}

// The state after set-up: the stream seeded with seed, and one single-copy segment at a
// random start of every sequence (one draw per sequence, in order), every one on the strand
// as given; the best state all zeros; the model all 0.0; temperature from the parameters.
ChainState initialChainState(const DataSet& data, unsigned int seed);
BestState initialBestState(const DataSet& data);

// The last start sequence j's segment may have with its copies and gaps: its line length
// less the segment's extent.
int lastSegmentStart(const DataSet& data, const ChainState& state, int j);

// Adds sign (+1 or -1) times the letters of a segment's copies to totals (shaped as
// columnTotals): the segment starts at code + start and has `copies` copies with gaps as
// in gaps. Callers pass a segment inside the line of code.
void addSegmentLetters(const DataSet& data, const std::uint8_t* code, int start, int copies, const int* gaps,
                       int sign, int* totals);

// Adds sign (+1 or -1) times the letters of sequence j's copies, as read on its strand, to
// columnTotals.
void countSegment(const DataSet& data, ChainState& state, int j, int sign);

// Recomputes columnTotals, totalCopies and totalGaps from the segments, from scratch
// (columnTotals sized as initialChainState sizes it).
void recountTotals(const DataSet& data, ChainState& state);

// Copy offsets of sequence j's segment from its start, copies 1 .. copyNumber[j].
void unitOffsets(const DataSet& data, const ChainState& state, int j, int* offsets);

// Exchanges what two chains' states hold of the state itself: the segments and strands, the
// running totals, the model, logPosterior and information. Each keeps its stream, temperature, move
// counters and iteration.
void exchangeStates(ChainState& a, ChainState& b);

// Saves the current segments (and strands) of every sequence as the best state (the scores are
// the caller's).
void recordBestSegments(const ChainState& state, BestState& best);

// The same state read from the other strand: every segment's strand switched, its start and
// gaps rewritten for it (data/segment.h, flipSegment), scores kept. Its motif is the reverse
// complement of best's and its joint posterior the same.
BestState otherStrandState(const DataSet& data, const BestState& best);

// best as the report gives it with two strands: read on the strand of most segments (a tie:
// of most copies; a tie again: as it is), so that its motif is the unit as most of them read.
BestState mostlyForward(const DataSet& data, const BestState& best);

}  // namespace kelvor
