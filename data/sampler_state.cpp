/*
 * Builds the starting state of a run from its parameters and sequences, and keeps the column
 * letter counts in step with the segments. Set-up runs in a fixed order: encode the lines, seed
 * the stream, settle the copy numbers, draw the starts, then count the placed segments. To change
 * a segment later, countSegment has to run with -1 before its start, copies or gaps change and
 * with +1 afterwards, because it reads them from the state.
 */
#include "data/sampler_state.h"

#include <algorithm>

#include "data/alphabet.h"
#include "data/segment.h"

// Copies are numbered from 1 and offsets from 0; the caller provides room for copyNumber[j]
// entries.
void unitOffsets(const SamplerState& state, int j, int* offsets) {
  const int* gaps = gapsOf(state, j);
  for (int c = 1; c <= state.copyNumber[j]; ++c)
    offsets[c - 1] = getUnitPosition(gaps, state.M - 1, c, state.W);
}

// The result is itself a valid start: 20 letters, two copies of width 6 and 3 gap letters give 5,
// and the segment then fills letters 5 to 19.
int lastSegmentStart(const SamplerState& state, int j) {
  return state.sequenceLength[j] - state.copyNumber[j] * state.W - getGapNumber(gapsOf(state, j), state.M - 1);
}

void addSegmentLetters(const SamplerState& state, const std::uint8_t* code, int start, int copies,
                       const int* gaps, int sign, int* totals) {
  const std::uint8_t* segment = code + start;
  // The extra slot per column takes code A, which would otherwise land on the next column's first
  // letter. With A = 4, code 2 in column 1 goes to entry 7.
  const int stride = state.A + 1;
  for (int c = 1; c <= copies; ++c) {
    const int offset = getUnitPosition(gaps, state.M - 1, c, state.W);
    for (int p = 0; p < state.W; ++p) totals[p * stride + segment[offset + p]] += sign;
  }
}

// Touches columnTotals alone; totalCopies and totalGaps are left to the caller.
void countSegment(SamplerState& state, int j, int sign) {
  addSegmentLetters(state, state.codes[j].data(), state.segmentStart[j], state.copyNumber[j], gapsOf(state, j), sign,
                    state.columnTotals.data());
}

SamplerState setUpState(const RunParameters& parameters, std::vector<std::string> sequences,
                        unsigned int seed) {
  SamplerState state;
  state.parameters = parameters;
  state.N = parameters.SequenceNumber;
  state.W = parameters.PatterWidth;
  state.G = parameters.MaximumGapLength;
  state.A = alphabetSize(parameters.SequenceType);
  state.maxPhaseShift = state.W - 1;
  // No segment holds more than longest / W copies, so a MaximumCopyNumber above
  // longest / W + 1 never decides a move (cn < M holds either way); it is lowered to
  // that, so that the gap arrays are sized from the data, not from a huge parameter.
  int longestLine = 0;
  for (const std::string& line : sequences)
    longestLine = std::max(longestLine, static_cast<int>(line.size()));
  // W must not be 0 here. A longest line of 95 with W = 10 caps M at 10, though only 9 copies fit.
  state.M = std::min(parameters.MaximumCopyNumber, longestLine / state.W + 1);
  const int N = state.N, W = state.W, M = state.M, A = state.A;

  state.letterCount.assign(A, 0);
  // The parameter is emptied by the move, so longestLine had to be taken first and the loop below
  // reads state.sequences.
  state.sequences = std::move(sequences);
  state.sequenceLength.resize(N);
  state.codes.resize(N);
  state.composition.assign(A * N, 0);
  state.compositionTotal.assign(A, 0);
  const LetterTable& table = letterTable(parameters.SequenceType);
  for (int j = 0; j < N; ++j) {
    const std::string& line = state.sequences[j];
    state.sequenceLength[j] = static_cast<int>(line.size());
    state.totalLength += state.sequenceLength[j];
    // letterCount is reused for each sequence and has to be cleared, or earlier lines would leak
    // into this composition.
    getValue(state.letterCount.data(), 0, A);
    state.codes[j].resize(line.size());
    for (std::size_t x = 0; x < line.size(); ++x) {
      // The cast keeps a character above 127 from becoming a negative index where char is signed.
      state.codes[j][x] = table[static_cast<unsigned char>(line[x])];
      adder(state.letterCount.data(), line[x], parameters.SequenceType);
    }
    for (int a = 0; a < A; ++a) {
      state.composition[a * N + j] = state.letterCount[a];
      state.compositionTotal[a] += state.letterCount[a];
    }
  }
  state.motifLetterTotal.assign(A, 0);

  state.stream = seedStream(seed);
  state.gapLengths.assign(static_cast<std::size_t>(N) * (M - 1), -1);
  state.copyNumber.resize(N);
  for (int j = 0; j < N; ++j) state.copyNumber[j] = getCopyNumber(gapsOf(state, j), M - 1);
  state.bestGapLengths.assign(static_cast<std::size_t>(N) * (M - 1), 0);
  state.bestCopyNumber.assign(N, 0);
  state.segmentStart.resize(N);
  // Needs the lengths, gaps and copy numbers set above. One draw per sequence in index order ties
  // the starts to the seed; a line of exactly W letters can only start at 0.
  for (int j = 0; j < N; ++j) state.segmentStart[j] = randomab(state.stream, 0, lastSegmentStart(state, j));
  state.bestSegmentStart.assign(N, 0);
  state.motifMatrix.assign(static_cast<std::size_t>(A) * W, 0.0);
  state.background.assign(A, 0.0);

  state.columnTotals.assign(static_cast<std::size_t>(W) * (A + 1), 0);
  // Copied while still all zero, for the shape; the counting comes after.
  state.shiftedTotals = state.columnTotals;
  for (int j = 0; j < N; ++j) countSegment(state, j, +1);
  // Holds because each segment starts with a single copy, which also leaves no gap in use.
  state.totalCopies = N;
  state.totalGaps = 0;
  // The largest argument the table serves is totalLength + A + 1.
  state.lf = makeLogFactorialTable(state.totalLength + A + 2);

  state.kernel = chooseStartKernel();
  reserveStartScratch(state.startScratch, 0, W);
  // Sized by the longest line so that one buffer serves all sequences.
  state.weights.resize(longestLine + 1);
  state.motifColumns.assign(static_cast<std::size_t>(W) * (A + 1), 1.0);
  state.backgroundTable.assign(A + 1, 1.0);
  state.offsets.assign(M, 0);
  return state;
}
