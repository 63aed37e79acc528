#include "model/phase_shift.h"

#include <algorithm>
#include <cmath>

#include "model/joint_posterior.h"

void phaseShiftBounds(const SamplerState& state, int& lowShift, int& highShift) {
  int minStart = 0, minRoom = 0;
  for (int j = 0; j < state.N; ++j) {
    const int start = state.segmentStart[j];
    const int room = lastSegmentStart(state, j) - start;
    if (j == 0 || start < minStart) minStart = start;
    if (j == 0 || room < minRoom) minRoom = room;
  }
  lowShift = -std::min(state.maxPhaseShift, minStart);
  highShift = std::min(state.maxPhaseShift, minRoom);
}

void proposePhaseShift(SamplerState& state) {
  state.moveTried[5] += 1;
  int lowShift = 0, highShift = 0;
  phaseShiftBounds(state, lowShift, highShift);
  if (lowShift == 0 && highShift == 0) return;
  int phaseShift = 0;
  while (phaseShift == 0) phaseShift = randomab(state.stream, lowShift, highShift);

  // Column counts of the shifted state, from scratch.
  std::vector<int>& shifted = state.shiftedTotals;
  std::fill(shifted.begin(), shifted.end(), 0);
  for (int j = 0; j < state.N; ++j)
    addSegmentLetters(state, state.codes[j].data(), state.segmentStart[j] + phaseShift, state.copyNumber[j],
                      gapsOf(state, j), +1, shifted.data());
  const double shiftedLogPosterior =
      scoreColumnCounts(state, shifted.data(), state.totalCopies, state.totalGaps);
  const double acceptance =
      std::min(std::exp((shiftedLogPosterior - state.logPosterior) / state.parameters.temperature), 1.0);
  const double u = uniformDraw(state.stream);
  if (!(u <= acceptance)) return;

  state.moveAccepted[5] += 1;
  for (int j = 0; j < state.N; ++j) state.segmentStart[j] += phaseShift;
  state.columnTotals.swap(shifted);
  if (shiftedLogPosterior > state.maxLogPosterior) {
    state.maxLogPosterior = shiftedLogPosterior;
    recordBestState(state);
  }
}
