#pragma once
// The data of a run that no chain changes: the parameters, the sequences with their letter
// codes, lengths and compositions, and the log-factorial table. Built once from the
// sequences read; every chain of the run reads it and none writes it.
//
// Shapes (N sequences, W columns, A letters): composition[a * N + j] (letter a in the whole
// line of sequence j; characters outside the alphabet not counted), compositionTotal[a] its
// sum over the sequences, totalLength the characters of all lines.
//
// Names of the bounds: M is MaximumCopyNumber, lowered to longest line / W + 1 when above
// it (no segment can hold more copies, so the lowered M decides every move alike); G is
// MaximumGapLength, the most letters between two consecutive copies. (The total gap length
// of a state is ChainState::totalGaps.)
//
// Strands: with strands = 2 (--strands=both) a segment may lie on the reverse strand of its
// sequence. It is then a segment of reverseCodes[j], the reverse complement of the line
// (position x of it pairs with letter L - 1 - x of the line), with its start in that line's
// positions and its gaps in its reading order; its copies give the motif the letters as read
// there. The background is then that of either strand (model/joint_posterior.h).
//
// Segment encodings (data/segment.h) keep sequence j's gap array at gapOffset[j] with
// gapCount(j) = min(M - 1, length_j / W) entries: enough for every segment that fits the
// line (at most length_j / W copies), so the arrays grow with the data, not with the
// longest line times N.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/column_prior.h"
#include "data/random_draws.h"
#include "data/run_parameters.h"

namespace kelvor {

struct DataSet {
  RunParameters parameters;
  int N = 0, W = 0, M = 0, G = 0, A = 0;
  int stepPeriod = 10;    // the RunningMode 1 gate and the phase shift act every stepPeriod-th iteration
  int maxPhaseShift = 0;  // W - 1

  std::vector<std::string> sequences;
  std::vector<std::vector<std::uint8_t>> codes;  // letter codes of the sequences (A: outside the alphabet)
  int strands = 1;                                      // 1 or 2: the strands a segment may lie on
  std::vector<std::vector<std::uint8_t>> reverseCodes;  // with strands 2: each line's reverse complement
  std::vector<int> sequenceLength;
  std::vector<int> composition;
  std::vector<int> compositionTotal;
  int totalLength = 0;
  int longestLine = 0;
  std::vector<std::size_t> gapOffset;  // N + 1 entries: sequence j's gaps at gapOffset[j] .. gapOffset[j + 1]
  LogFactorialTable lf;
  // The motif columns' prior when it is not the uniform one (protein with the substitution
  // prior); nullptr: one pseudocount per letter.
  const ColumnPrior* columnPrior = nullptr;

  int gapCount(int j) const { return static_cast<int>(gapOffset[j + 1] - gapOffset[j]); }
  // The letter codes of sequence j read on strand 0 (as given) or 1 (the reverse complement).
  const std::uint8_t* strandCodes(int j, int strand) const {
    return strand == 0 ? codes[j].data() : reverseCodes[j].data();
  }
};

// The data set of the parameters and the sequences read. Requires N = SequenceNumber
// sequences, each at least W characters long, at most 10^9 characters in all, and DNA when
// parameters.strands is 2. No draw.
DataSet makeDataSet(const RunParameters& parameters, std::vector<std::string> sequences);

// The reverse complement of a line of DNA letter codes (codes outside the alphabet kept).
std::vector<std::uint8_t> reverseComplementCodes(const std::vector<std::uint8_t>& code);

}  // namespace kelvor
