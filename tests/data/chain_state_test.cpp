/*
 * Checks what a chain holds right after set-up, before any sampling step: the letter counts of its
 * data, the starting state, the still empty best record and the random starts. Chains are built by
 * testChain from a few short lines, and their fields are compared with values written out or
 * recounted here. Two rules tie the parts together: set-up uses the seeded stream once per
 * sequence, in order, and the column totals must agree with the starts it drew.
 */
#include "model/chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "test_support.h"

using Lines = std::vector<std::string>;

TEST(SamplerSetUp, CountsEveryLettersOfEachWholeLine) {
  struct Case {
    int SequenceType;
    Lines lines;
    std::vector<int> lengths;
    std::vector<std::vector<int>> composition;  // per letter, then sequence
  };
  // Twenty letters by two sequences, all zero but for the three rows set below; X, B, J and the
  // lower-case y add nothing.
  std::vector<std::vector<int>> protein(20, std::vector<int>{0, 0});
  protein[0] = {1, 0};   // A
  protein[19] = {0, 2};  // Y
  protein[16] = {1, 0};  // T
  // Length counts every character while composition counts only letters of the alphabet: "GGGG\r"
  // is 5 long with 4 counted, and DEAD read as DNA counts just its A.
  for (const Case& t : {
           Case{0, {"ACGTN", "aaTTTTg", "GGGG\r"}, {5, 7, 5}, {{1, 0, 0}, {1, 4, 0}, {1, 0, 0}, {1, 0, 4}}},
           Case{2, {"DEAD", "ATATAT"}, {4, 6}, {{1, 3}, {0, 3}, {0, 0}, {0, 0}}},
           Case{1, {"XAXTB", "YyYJ"}, {5, 4}, protein},
       }) {
    SCOPED_TRACE(testing::PrintToString(t.lines));
    const Chain chain = testChain(t.lines, 3, 2, 1, t.SequenceType);
    const int N = static_cast<int>(t.lines.size());
    EXPECT_EQ(chain.data->A, alphabetSize(t.SequenceType));
    EXPECT_EQ(chain.data->sequenceLength, t.lengths);
    // Composition is one flat array with a row per letter, so letter a of sequence j sits at a * N
    // + j.
    ASSERT_EQ(static_cast<int>(chain.data->composition.size()), chain.data->A * N);
    for (int a = 0; a < chain.data->A; ++a)
      for (int j = 0; j < N; ++j) EXPECT_EQ(chain.data->composition[a * N + j], t.composition[a][j]) << a << ", " << j;
  }
}

TEST(SamplerSetUp, StartsWithSingleCopiesAndEmptyRecords) {
  struct Case { int W, M, G; };
  for (const Case& t : {Case{3, 4, 2}, Case{2, 1, 0}, Case{5, 2, 9}}) {
    SCOPED_TRACE(testing::Message() << "W=" << t.W << " M=" << t.M << " G=" << t.G);
    const Chain chain = testChain({"ACGTACGTACGT", "TTTTTAAAAA", "CCCCC"}, t.W, t.M, t.G);
    const int N = 3;
    // With W=3 and M=4 the lines of 12, 10 and 5 letters get 3, 3 and 1 gap slots, 7 in all; with
    // M=1 there are none.
    int gaps = 0;  // every line holds at least M - 1 copies but the shortest, which gets what fits
    for (int j = 0; j < N; ++j) gaps += chain.data->gapCount(j);
    EXPECT_EQ(chain.state.copyNumber, std::vector<int>(N, 1));
    // In the running state -1 marks a slot that holds no gap, whereas the best record starts with
    // zeros.
    EXPECT_EQ(chain.state.gapLengths, std::vector<int>(gaps, -1));
    EXPECT_EQ(chain.best.bestGapLengths, std::vector<int>(gaps, 0));
    EXPECT_EQ(chain.best.bestCopyNumber, std::vector<int>(N, 0));
    EXPECT_EQ(chain.best.bestSegmentStart, std::vector<int>(N, 0));
    for (int j = 0; j < N; ++j) {
      EXPECT_EQ(chain.data->gapCount(j), std::min(t.M - 1, chain.data->sequenceLength[j] / t.W));
      // A sequence whose slots are all -1 must read as having no gaps, in step with its single
      // copy.
      EXPECT_EQ(getGapNumber(gapsOf(*chain.data, chain.state, j), chain.data->gapCount(j)), 0);
    }
    // An empty string means that no invariant is broken.
    EXPECT_EQ(segmentInvariantViolation(chain), "");

    EXPECT_EQ(chain.state.model.motifMatrix, std::vector<double>(chain.data->A * t.W, 0.0));
    EXPECT_EQ(chain.state.model.background, std::vector<double>(chain.data->A, 0.0));
    EXPECT_EQ(chain.state.model.motifLetterTotal, std::vector<int>(chain.data->A, 0));
    // The counters are plain arrays of six, copied into vectors so that one comparison covers
    // them.
    EXPECT_EQ(std::vector<int>(chain.state.moveTried, chain.state.moveTried + 6), std::vector<int>(6, 0));
    EXPECT_EQ(std::vector<int>(chain.state.moveAccepted, chain.state.moveAccepted + 6), std::vector<int>(6, 0));
    EXPECT_EQ(chain.state.iteration, 0);
    EXPECT_EQ(chain.data->stepPeriod, 10);
    EXPECT_EQ(chain.data->maxPhaseShift, t.W - 1);
    EXPECT_EQ(chain.state.totalCopies, N);
    EXPECT_EQ(chain.state.totalGaps, 0);
  }
}

// A start is drawn from 0 to length - W inclusive, the last place where a whole segment fits. The
// lines run from exactly W letters to 3000, and the seeds include 0 and the largest 32-bit value.
TEST(SamplerSetUp, StartDrawsFollowTheSeededStreamInSequenceOrder) {
  const Lines lines{"ACGTACGTACGTACGTACGTAC", "TTTT", "GGCCGGCCGGCCGGCCGGCCGGCCGGCCGGCCGGCCGGCC", "ACGTA",
                    std::string(3000, 'A')};
  const int W = 4;
  for (unsigned int seed : {0u, 1u, 17u, 1700000000u, 4294967295u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Chain chain = testChain(lines, W, 3, 2, 0, seed);
    // This second stream repeats the draws, so it must be used in the same sequence order as
    // set-up.
    RandomStream expected = seedStream(seed);
    for (std::size_t j = 0; j < lines.size(); ++j)
      EXPECT_EQ(chain.state.segmentStart[j], randomab(expected, 0, static_cast<int>(lines[j].size()) - W)) << j;
    EXPECT_EQ(chain.state.segmentStart[1], 0);  // exactly W long
    // Set-up made exactly one draw per sequence: the run continues the same stream.
    RandomStream after = chain.state.stream;
    // One draw too many or too few in set-up would shift the two streams against each other and
    // show here.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(nextRandom(after), nextRandom(expected));
  }
}

TEST(SamplerSetUp, ColumnTotalsMatchCountingFromScratch) {
  for (const int SequenceType : {0, 1}) {
    // The lines mix in characters that one or both alphabets leave out. The carriage return counts
    // towards the length, so a segment of the second line starting at 4 ends on it.
    const Lines lines{"ACGTNNacgtWYACGT", "MKVLAAGT\r", "TTTTTTTTAAAA", "GATTACAGATTACA"};
    const int W = 5;
    const Chain chain = testChain(lines, W, 3, 1, SequenceType, 42);
    const int A = chain.data->A;
    const LetterTable& table = letterTable(SequenceType);
    // Each column has A + 1 slots, the last for characters outside the alphabet, so its slots add
    // up to the number of sequences. For DNA an N in column 2 goes to slot 2 * 5 + 4 = 14.
    std::vector<int> totals(W * (A + 1), 0);
    for (std::size_t j = 0; j < lines.size(); ++j)
      for (int p = 0; p < W; ++p) ++totals[p * (A + 1) + table[static_cast<unsigned char>(lines[j][chain.state.segmentStart[j] + p])]];
    EXPECT_EQ(chain.state.columnTotals, totals) << "SequenceType " << SequenceType;
  }
}
