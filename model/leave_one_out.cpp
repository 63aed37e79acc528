/*
 * Turns column counts into motif and background percentages, either for a set of sequences the
 * caller describes or for all but one. writeModel fills the motif columns first and sums their
 * letters on the way, because the background is what remains of the composition once those letters
 * are taken out.
 */
#include "model/leave_one_out.h"

#include "data/alphabet.h"

namespace kelvor {

void writeModel(const DataSet& data, const int* columnTotals, int copies, int length, const int* composition,
                ModelEstimate& model) {
  const int A = data.A, W = data.W, stride = A + 1;
  int* motifLetterTotal = model.motifLetterTotal.data();
  for (int a = 0; a < A; ++a) motifLetterTotal[a] = 0;
  if (data.columnPrior != nullptr) {
    for (int p = 0; p < W; ++p) {
      columnPredictive(*data.columnPrior, columnTotals + p * stride, model.motifMatrix.data() + p, W);
      for (int a = 0; a < A; ++a) motifLetterTotal[a] += columnTotals[p * stride + a];
    }
  } else {
    for (int p = 0; p < W; ++p)
      for (int a = 0; a < A; ++a) {
        const int count = columnTotals[p * stride + a] + 1;
        // With A = 4, 8 copies and a raw count of 3, this is 4 / 12 * 100 = 33.3.
        model.motifMatrix[a * W + p] = (static_cast<double>(count) / static_cast<double>(copies + A)) * 100.0;
        motifLetterTotal[a] += count - 1;
      }
  }
  if (data.strands == 2) {
    // The same on either strand: each letter half its pair's share.
    const int denominator = length + 2 - copies * W;
    for (int a = 0; a < A; ++a) {
      const int b = complementCode(a);
      const int pair = composition[a] - motifLetterTotal[a] + composition[b] - motifLetterTotal[b];
      // With length 100, 2 copies and W = 10 the denominator is 82; 40 letters of the pair outside
      // give 41 / 82 * 50 = 25 for each of the two.
      model.background[a] = (static_cast<double>(pair + 1) / static_cast<double>(denominator)) * 50.0;
    }
    return;
  }
  const int denominator = length + A - copies * W;
  for (int a = 0; a < A; ++a)
    model.background[a] =
        (static_cast<double>(composition[a] - motifLetterTotal[a] + 1) / static_cast<double>(denominator)) * 100.0;
}

void estimateLeaveOneOut(const DataSet& data, ChainState& state, int i) {
  // Holds at most 32 letters, so data.A must not exceed that.
  int composition[32];
  for (int a = 0; a < data.A; ++a) composition[a] = data.compositionTotal[a] - data.composition[a * data.N + i];
  // columnTotals already lacks sequence i, but totalCopies still counts its copies, so only the
  // latter is reduced here.
  writeModel(data, state.columnTotals.data(), state.totalCopies - state.copyNumber[i],
             data.totalLength - data.sequenceLength[i], composition, state.model);
}

}  // namespace kelvor
