/*
 * Turns the parameters and the sequences read into the tables that the chains share. The bounds
 * come first because the arrays are sized by them; one pass over the sequences then fills codes,
 * compositions and gap offsets together, and the log-factorial table, the motif prior and the
 * reverse strands are added from those results.
 */
#include "data/data_set.h"

#include <algorithm>

#include "data/alphabet.h"

namespace kelvor {

DataSet makeDataSet(const RunParameters& parameters, std::vector<std::string> sequences) {
  DataSet data;
  data.parameters = parameters;
  data.N = parameters.SequenceNumber;
  data.W = parameters.PatterWidth;
  data.G = parameters.MaximumGapLength;
  data.A = alphabetSize(parameters.SequenceType);
  data.maxPhaseShift = data.W - 1;
  for (const std::string& line : sequences)
    data.longestLine = std::max(data.longestLine, static_cast<int>(line.size()));
  // With a longest line of 100 and W = 30 the bound is 100 / 30 + 1 = 4: a MaximumCopyNumber of 10
  // becomes 4, one of 2 stays. W divides here, so it must not be 0.
  data.M = std::min(parameters.MaximumCopyNumber, data.longestLine / data.W + 1);
  const int N = data.N, A = data.A;

  // The parameter is empty of use after this move, so the lines are read from data.sequences
  // below.
  data.sequences = std::move(sequences);
  data.sequenceLength.resize(N);
  data.codes.resize(N);
  data.composition.assign(static_cast<std::size_t>(A) * N, 0);
  data.compositionTotal.assign(A, 0);
  data.gapOffset.assign(N + 1, 0);
  const LetterTable& table = letterTable(parameters.SequenceType);
  std::vector<int> letterCount(A);
  for (int j = 0; j < N; ++j) {
    const std::string& line = data.sequences[j];
    data.sequenceLength[j] = static_cast<int>(line.size());
    data.totalLength += data.sequenceLength[j];
    // One buffer serves all sequences; counts left from sequence j - 1 would otherwise enter the
    // composition of j.
    getValue(letterCount.data(), 0, A);
    data.codes[j].resize(line.size());
    for (std::size_t x = 0; x < line.size(); ++x) {
      data.codes[j][x] = table[static_cast<unsigned char>(line[x])];
      adder(letterCount.data(), line[x], parameters.SequenceType);
    }
    for (int a = 0; a < A; ++a) {
      data.composition[a * N + j] = letterCount[a];
      data.compositionTotal[a] += letterCount[a];
    }
    // With M = 4, W = 30 and a line of 65 letters, min(3, 2) = 2 entries are reserved; a line
    // shorter than W gets none.
    data.gapOffset[j + 1] = data.gapOffset[j] + std::min(data.M - 1, data.sequenceLength[j] / data.W);
  }
  // Sized by totalLength, so it has to follow the loop that sums it.
  data.lf = makeLogFactorialTable(data.totalLength + A + 2);
  if (A == kProteinSize && parameters.motifPrior != MotifPrior::uniform)
    data.columnPrior = parameters.motifPrior == MotifPrior::mixed ? &mixedPrior() : &substitutionPrior();
  data.strands = parameters.strands == 2 ? 2 : 1;
  if (data.strands == 2)
    for (const std::vector<std::uint8_t>& code : data.codes) data.reverseCodes.push_back(reverseComplementCodes(code));
  return data;
}

// The codes c0 c1 c2 become comp(c2) comp(c1) comp(c0); an empty line gives an empty result.
std::vector<std::uint8_t> reverseComplementCodes(const std::vector<std::uint8_t>& code) {
  std::vector<std::uint8_t> reverse(code.size());
  const std::size_t L = code.size();
  for (std::size_t x = 0; x < L; ++x) reverse[x] = static_cast<std::uint8_t>(complementCode(code[L - 1 - x]));
  return reverse;
}

}  // namespace kelvor
