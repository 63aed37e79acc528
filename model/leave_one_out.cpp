#include "model/leave_one_out.h"

void writeModel(SamplerState& state, const int* columnTotals, int copies, int length,
                const int* composition) {
  const int A = state.A, W = state.W, stride = A + 1;
  for (int a = 0; a < A; ++a) state.motifLetterTotal[a] = 0;
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) {
      const int count = columnTotals[p * stride + a] + 1;
      state.motifMatrix[a * W + p] =
          (static_cast<double>(count) / static_cast<double>(copies + A)) * 100.0;
      state.motifLetterTotal[a] += count - 1;
    }
  const int denominator = length + A - copies * W;
  for (int a = 0; a < A; ++a)
    state.background[a] = (static_cast<double>(composition[a] - state.motifLetterTotal[a] + 1) /
                           static_cast<double>(denominator)) * 100.0;
}

void estimateLeaveOneOut(SamplerState& state, int i) {
  int composition[32];
  for (int a = 0; a < state.A; ++a)
    composition[a] = state.compositionTotal[a] - state.composition[a * state.N + i];
  writeModel(state, state.columnTotals.data(), state.totalCopies - state.copyNumber[i],
             state.totalLength - state.sequenceLength[i], composition);
}
