/*
 * Slides all segments of a chain together in one Metropolis step. The bounds come from the
 * tightest line on each side, and the shifted column counts are built in scratch space, so a
 * rejected proposal leaves segments and counts untouched. Copies and gaps do not change, so their
 * present totals serve for the shifted score too.
 */
#include "model/phase_shift.h"

#include <algorithm>
#include <cmath>

#include "model/joint_posterior.h"

namespace kelvor {

void phaseShiftBounds(const DataSet& data, const ChainState& state, int& lowShift, int& highShift) {
  int minStart = 0, minRoom = 0;
  for (int j = 0; j < data.N; ++j) {
    const int start = state.segmentStart[j];
    const int room = lastSegmentStart(data, state, j) - start;
    if (j == 0 || start < minStart) minStart = start;
    if (j == 0 || room < minRoom) minRoom = room;
  }
  // With starts 3 and 8, rooms 5 and 2 and maxPhaseShift 9, the range is -3 to 2.
  lowShift = -std::min(data.maxPhaseShift, minStart);
  highShift = std::min(data.maxPhaseShift, minRoom);
}

void proposePhaseShift(Chain& chain) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  state.moveTried[5] += 1;
  int lowShift = 0, highShift = 0;
  phaseShiftBounds(data, state, lowShift, highShift);
  if (lowShift == 0 && highShift == 0) return;
  int phaseShift = 0;
  while (phaseShift == 0) phaseShift = randomab(state.stream, lowShift, highShift);

  // Column counts of the shifted state, from scratch.
  std::vector<int>& shifted = chain.work.shiftedTotals;
  std::fill(shifted.begin(), shifted.end(), 0);
  for (int j = 0; j < data.N; ++j)
    addSegmentLetters(data, segmentCodes(data, state, j), state.segmentStart[j] + phaseShift, state.copyNumber[j],
                      gapsOf(data, state, j), +1, shifted.data());
  const double shiftedLogPosterior = scoreColumnCounts(data, shifted.data(), state.totalCopies, state.totalGaps,
                                                       state.model.motifLetterTotal.data());
  const double acceptance = std::min(std::exp((shiftedLogPosterior - state.logPosterior) / state.temperature), 1.0);
  const double u = uniformDraw(state.stream);
  // Written as a negation so that a NaN acceptance is rejected too.
  if (!(u <= acceptance)) return;

  state.moveAccepted[5] += 1;
  for (int j = 0; j < data.N; ++j) state.segmentStart[j] += phaseShift;
  // The old counts land in the scratch vector, which the next proposal clears before use.
  state.columnTotals.swap(shifted);
  if (shiftedLogPosterior > chain.best.maxLogPosterior) {
    chain.best.maxLogPosterior = shiftedLogPosterior;
    recordBestSegments(state, chain.best);
  }
}

}  // namespace kelvor
