/*
 * Builds, edits and snapshots the segments of a chain while keeping its running totals in step.
 * Letter counting goes through addSegmentLetters, which countSegment applies to a sequence's
 * current segment. Set-up and recounting both start from zeroed totals and add the sequences one
 * by one. Best states are plain copies of the segments, which can be rewritten for the other
 * strand without touching the chain.
 */
#include "data/chain_state.h"

#include <algorithm>
#include <utility>

#include "data/segment.h"

namespace kelvor {

void unitOffsets(const DataSet& data, const ChainState& state, int j, int* offsets) {
  const int* gaps = gapsOf(data, state, j);
  for (int c = 1; c <= state.copyNumber[j]; ++c) offsets[c - 1] = getUnitPosition(gaps, c, data.W);
}

// For example, a line of 100 letters with 3 copies of width 10 and gaps summing to 7 gives 100 -
// 30 - 7 = 63.
int lastSegmentStart(const DataSet& data, const ChainState& state, int j) {
  return data.sequenceLength[j] - state.copyNumber[j] * data.W - getGapNumber(gapsOf(data, state, j), data.gapCount(j));
}

void addSegmentLetters(const DataSet& data, const std::uint8_t* code, int start, int copies, const int* gaps,
                       int sign, int* totals) {
  const std::uint8_t* segment = code + start;
  const int stride = data.A + 1;
  for (int c = 1; c <= copies; ++c) {
    const int offset = getUnitPosition(gaps, c, data.W);
    // Rows are A + 1 wide, so the outside code has its own cell and needs no test. With DNA,
    // column 2 and letter C (2) land at 2 * 5 + 2 = 12.
    for (int p = 0; p < data.W; ++p) totals[p * stride + segment[offset + p]] += sign;
  }
}

// Reads the segment as it stands now: subtract before changing its start, copies, gaps or strand,
// and add again afterwards, or the totals drift. totalCopies and totalGaps are left to the caller.
void countSegment(const DataSet& data, ChainState& state, int j, int sign) {
  addSegmentLetters(data, segmentCodes(data, state, j), state.segmentStart[j], state.copyNumber[j],
                    gapsOf(data, state, j), sign, state.columnTotals.data());
}

void exchangeStates(ChainState& a, ChainState& b) {
  using std::swap;
  swap(a.segmentStart, b.segmentStart);
  swap(a.copyNumber, b.copyNumber);
  swap(a.gapLengths, b.gapLengths);
  swap(a.strand, b.strand);
  swap(a.columnTotals, b.columnTotals);
  swap(a.totalCopies, b.totalCopies);
  swap(a.totalGaps, b.totalGaps);
  swap(a.model.motifMatrix, b.model.motifMatrix);
  swap(a.model.background, b.model.background);
  swap(a.model.motifLetterTotal, b.model.motifLetterTotal);
  swap(a.logPosterior, b.logPosterior);
  swap(a.information, b.information);
}

void recordBestSegments(const ChainState& state, BestState& best) {
  best.bestCopyNumber = state.copyNumber;
  best.bestSegmentStart = state.segmentStart;
  best.bestStrand = state.strand;
  // Unlike the assignments above, this copy does not resize its target, so best must come from
  // initialBestState or be as large.
  std::copy(state.gapLengths.begin(), state.gapLengths.end(), best.bestGapLengths.begin());
}

ChainState initialChainState(const DataSet& data, unsigned int seed) {
  const int N = data.N, W = data.W, A = data.A;
  ChainState state;
  state.model.motifLetterTotal.assign(A, 0);
  state.stream = seedStream(seed);
  state.gapLengths.assign(data.gapOffset[N], -1);
  state.copyNumber.resize(N);
  for (int j = 0; j < N; ++j) state.copyNumber[j] = getCopyNumber(gapsOf(data, state, j), data.gapCount(j));
  state.segmentStart.resize(N);
  state.strand.assign(N, 0);
  // The bound needs the gaps and copy numbers set above. Drawing in sequence order keeps a seed's
  // starts reproducible.
  for (int j = 0; j < N; ++j) state.segmentStart[j] = randomab(state.stream, 0, lastSegmentStart(data, state, j));
  state.model.motifMatrix.assign(static_cast<std::size_t>(A) * W, 0.0);
  state.model.background.assign(A, 0.0);
  state.columnTotals.assign(static_cast<std::size_t>(W) * (A + 1), 0);
  // Needs the strands, starts and zeroed totals to be in place already.
  for (int j = 0; j < N; ++j) countSegment(data, state, j, +1);
  state.totalCopies = N;
  state.totalGaps = 0;
  state.temperature = data.parameters.temperature;
  return state;
}

void recountTotals(const DataSet& data, ChainState& state) {
  state.columnTotals.assign(static_cast<std::size_t>(data.W) * (data.A + 1), 0);
  state.totalCopies = 0;
  state.totalGaps = 0;
  for (int j = 0; j < data.N; ++j) {
    countSegment(data, state, j, +1);
    state.totalCopies += state.copyNumber[j];
    state.totalGaps += getGapNumber(gapsOf(data, state, j), data.gapCount(j));
  }
}

BestState initialBestState(const DataSet& data) {
  BestState best;
  best.bestGapLengths.assign(data.gapOffset[data.N], 0);
  best.bestCopyNumber.assign(data.N, 0);
  best.bestSegmentStart.assign(data.N, 0);
  best.bestStrand.assign(data.N, 0);
  return best;
}

BestState otherStrandState(const DataSet& data, const BestState& best) {
  BestState other = best;
  for (int j = 0; j < data.N; ++j) {
    // Flips 0 to 1 and back, so the strand must hold one of these two values.
    other.bestStrand[j] ^= 1;
    flipSegment(data.sequenceLength[j], data.W, other.bestSegmentStart[j], other.bestCopyNumber[j],
                other.bestGapLengths.data() + data.gapOffset[j]);
  }
  return other;
}

BestState mostlyForward(const DataSet& data, const BestState& best) {
  int segments = 0, copies = 0;  // reverse minus forward
  for (int j = 0; j < data.N; ++j) {
    const int sign = best.bestStrand[j] == 1 ? 1 : -1;
    segments += sign;
    copies += sign * best.bestCopyNumber[j];
  }
  // Copies decide when segments tie: one reverse segment of 5 copies against one forward of 3
  // gives segments 0 and copies 2, so the state is flipped.
  return segments > 0 || (segments == 0 && copies > 0) ? otherStrandState(data, best) : best;
}

}  // namespace kelvor
