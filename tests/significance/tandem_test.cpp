#include "significance/tandem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "significance/significance.h"
#include "test_support.h"

namespace {

// The repetition of the segment of `copies` copies at `start` of line (gaps as given), on a
// data set of that line alone.
double repetitionOfLine(const std::string& line, int W, int start, int copies, std::vector<int> gaps = {},
                        int SequenceType = 0) {
  const DataSet data = makeDataSet(testParameters(1, W, 50, 2, SequenceType), {line});
  gaps.resize(copies > 1 ? copies - 1 : 1, 0);
  return repetitionScore(data, data.codes[0].data(), data.sequenceLength[0], start, copies, gaps.data());
}

std::string randomLine(int SequenceType, int length, std::mt19937& generator) {
  std::string line;
  for (int x = 0; x < length; ++x)
    line += letterName(static_cast<int>(generator() % alphabetSize(SequenceType)), SequenceType);
  return line;
}

}  // namespace

TEST(Repetition, HandCheckedSegments) {
  // ACGT x 3: in register every letter is predicted by 2 of the 2 other copies, ln((2 + 1/4) /
  // (3/4)) = ln 3; every shift meets no copy with that letter, ln((1/4) / (3/4)) = -ln 3; so
  // 12 ln 3 - (-12 ln 3). A run of one letter is all composition: every shift predicts as
  // well as register, 0; so is an array of a 2-letter unit read at width 4 (a shift by 2 is as
  // good). A single copy is never a repeat.
  const double ln3 = std::log(3.0);
  struct Row {
    const char* name;
    std::string line;
    int W, start, copies;
    std::vector<int> gaps;
    double expected;
  };
  const std::vector<Row> rows = {
      {"perfect array", "ACGTACGTACGT", 4, 0, 3, {}, 24 * ln3},
      {"perfect array with gaps and flanks", "TTACGTGACGTCCACGTAA", 4, 2, 3, {1, 2}, 24 * ln3},
      {"low-complexity run", "AAAAAAAAAAAA", 4, 0, 3, {}, 0.0},
      {"a shorter period inside the unit", "CACACACACACA", 4, 0, 3, {}, 0.0},
      {"one copy", "ACGTACGTACGT", 4, 4, 1, {}, 0.0},
  };
  for (const Row& row : rows)
    EXPECT_NEAR(repetitionOfLine(row.line, row.W, row.start, row.copies, row.gaps), row.expected, 1e-9) << row.name;
}

TEST(Repetition, RewardsAlignedCopiesNotTheirComposition) {
  // Two segments of the same letters: the copies of a divergent array (in register) against the
  // same copies each rotated by a different amount (their letters kept, the alignment lost).
  std::mt19937 generator(3);
  const std::string unit = randomLine(1, 20, generator);
  std::string array, scrambled;
  for (int c = 0; c < 5; ++c) {
    std::string copy = unit;
    for (char& x : copy)
      if (generator() % 4 == 0) x = letterName(static_cast<int>(generator() % 20), 1);  // 25 % substituted
    array += copy;
    scrambled += copy.substr(4 * c) + copy.substr(0, 4 * c);
  }
  const double aligned = repetitionOfLine(array, 20, 0, 5, {}, 1);
  const double rotated = repetitionOfLine(scrambled, 20, 0, 5, {}, 1);
  EXPECT_GT(aligned, 40.0);
  EXPECT_LT(rotated, aligned / 4);
}

TEST(Repetition, OneLetterUnitsAreMeasuredAgainstTheirLine) {
  // W = 1 has no shift: a run of A in a line without A against the same run in a line of A.
  const double inMixed = repetitionOfLine("CGTCGTAAAAAAAACGTGCT", 1, 6, 8);
  const double inAs = repetitionOfLine("AAAAAAAAAAAAAAAAAAAA", 1, 6, 8);
  // In the line of A, f(A) = (12 + 1) / 16 outside the run: each A gains ln((7 + f) / (8 f)).
  const double f = 13.0 / 16;
  EXPECT_NEAR(inAs, 8 * std::log((7 + f) / (8 * f)), 1e-9);
  EXPECT_GT(inMixed, 4 * inAs);
}

TEST(Repetition, CharactersOutsideTheAlphabetCountForNothing) {
  // An N in a copy is neither a letter of its column nor predicted: the array with one letter
  // masked scores as the array without that letter, ACGT ACGN ACGT.
  const double masked = repetitionOfLine("ACGTACGNACGT", 4, 0, 3);
  const double clean = repetitionOfLine("ACGTACGTACGT", 4, 0, 3);
  EXPECT_GT(masked, 0.0);
  EXPECT_LT(masked, clean);
}

TEST(TandemCombination, SimesAndTheRanksOfTheReplicates) {
  struct Row {
    std::vector<double> p;
    double expected;
  };
  const std::vector<Row> rows = {
      {{}, 1.0},
      {{0.5}, 0.5},
      {{0.01, 0.5, 0.5, 0.5}, 0.04},                // 4 x 0.01 / 1
      {{0.02, 0.02, 0.5, 0.5}, 0.04},               // 4 x 0.02 / 2
      {{0.2, 0.2, 0.2, 0.2}, 0.2},                  // 4 x 0.2 / 4
      {{1.0, 0.9, 0.03, 0.03, 0.03}, 0.05},         // 5 x 0.03 / 3
  };
  // Hundredths: counts out of 100 draws.
  for (const Row& row : rows) EXPECT_NEAR(simesCombination(row.p, 100), row.expected, 1e-12);

  // p's that are counts out of S + 1: the combination is exact, so that it meets a level it
  // equals (in doubles 6 x 0.05 / 6 is 0.05000000000000001).
  struct Counted {
    std::vector<int> counts;
    long long draws;
    double expected;  // compared with ==
  };
  const Counted counted[] = {
      {{1, 1, 1, 1, 1, 1}, 20, 0.05},
      {{1, 1, 1, 1, 1, 1}, 100, 0.01},
      {{1, 1, 1, 1, 1, 3}, 100, 0.012},       // k = 5: 6 x 1 / (5 x 100); k = 6 gives 6 x 3 / 600
      {{3, 3, 3, 20, 20}, 20, 0.25},          // 5 x 3 / (3 x 20)
      {{1, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 100, 0.02},  // 10 x 2 / (10 x 100)
      {{20, 20}, 20, 1.0},
  };
  for (const Counted& c : counted) {
    std::vector<double> p;
    for (int a : c.counts) p.push_back(static_cast<double>(a) / static_cast<double>(c.draws));
    EXPECT_EQ(simesCombination(p, c.draws), c.expected) << c.counts.size() << " p's out of " << c.draws;
  }

  // Two sequences, three replicates. Sequence 0's real value is the highest of its four
  // (p = 1/4), sequence 1's the lowest (p = 1); ties count as at least as high.
  TandemTest test;
  test.replicates = 3;
  test.repetition = {10.0, 0.0};
  test.nulls = {{1.0, 2.0, 10.0}, {0.0, 5.0, 6.0}};
  tandemPValues(test);
  EXPECT_DOUBLE_EQ(test.p[0], 2.0 / 4);  // 10 among {10, 1, 2, 10}: two at least as high
  EXPECT_DOUBLE_EQ(test.p[1], 4.0 / 4);
  EXPECT_DOUBLE_EQ(test.pSet, std::min(2 * 0.5, 2 * 1.0 / 2));
}

TEST(TandemTest, AnArrayInOneSequenceAndAFamilyWithoutOne) {
  // Three protein lines of one family (one random line, 10 % of its letters changed in each
  // member), no repeat; the first also holds a planted array of 6 copies of a 12-letter unit.
  // Searched alone against 19 shuffles each, the array's sequence is the most repetitive of its
  // 20 values by far, its own search finds the array, and the set's p follows from Simes' rule
  // (the other members' p's are uniform under the null: TandemTest.PerSequencePValuesAre...).
  std::mt19937 generator(11);
  const std::string ancestor = randomLine(1, 150, generator);
  const std::string unit = randomLine(1, 12, generator);
  std::vector<std::string> lines;
  for (int j = 0; j < 3; ++j) {
    std::string member = ancestor;
    for (char& x : member)
      if (generator() % 10 == 0) x = letterName(static_cast<int>(generator() % 20), 1);
    lines.push_back(member);
  }
  std::string array;
  for (int c = 0; c < 6; ++c) array += unit;
  lines[0].insert(60, array);
  RunParameters parameters = testParameters(3, 12, 10, 1, 1);
  parameters.IterationNumber = 200;
  const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, lines));
  ChainPlan plan;
  plan.search.chains = 2;
  plan.seed = 5;
  plan.search.method = SearchMode::thorough;
  std::ostringstream quiet;
  const ChainRun run = runChains(data, plan, quiet);
  const TandemTest test = assessSignificance(data, run, plan, {19, 1}, quiet).tandem;
  ASSERT_EQ(test.p.size(), 3u);
  EXPECT_DOUBLE_EQ(test.p[0], 1.0 / 20);
  EXPECT_GT(test.repetition[0], 2 * *std::max_element(test.nulls[0].begin(), test.nulls[0].end()));
  EXPECT_GE(test.found[0].copies, 5);
  EXPECT_GE(test.found[0].start, 60 - 12);
  EXPECT_LE(test.found[0].start, 60 + 12);
  EXPECT_DOUBLE_EQ(test.pSet, simesCombination(test.p, 20));
  EXPECT_LE(test.pSet, 3 * (1.0 / 20));
}

TEST(TandemTest, PerSequencePValuesAreUniformWithoutARepeat) {
  // Random DNA lines are exchangeable with their 2-let shuffles, so each sequence's p is one of
  // 1/20 .. 20/20 with P(p <= 1/20) <= 1/20 (ties only lower it). Over 60 independent runs of 2
  // sequences (120 p's, binomial with at most 1/20), 17 or more at 1/20 have chance 1.04e-4.
  std::mt19937 generator(29);
  int low = 0, total = 0;
  for (int run = 0; run < 60; ++run) {
    std::vector<std::string> lines = {randomLine(0, 80, generator), randomLine(0, 80, generator)};
    RunParameters parameters = testParameters(2, 4, 10, 1, 0);
    parameters.IterationNumber = 40;
    const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, lines));
    ChainPlan plan;
    plan.seed = 100 + run;
    plan.search.method = SearchMode::thorough;
    std::ostringstream quiet;
    const ChainRun chains = runChains(data, plan, quiet);
    const TandemTest test = assessSignificance(data, chains, plan, {19, 2}, quiet).tandem;
    for (double p : test.p) {
      low += p <= 1.0 / 20 + 1e-12 ? 1 : 0;
      ++total;
    }
  }
  EXPECT_EQ(total, 120);
  EXPECT_LE(low, 16);
}

TEST(TandemCombination, AWidthScanTakesEachValuesSmallestPOverTheWidthsItsRepetitionBreakingTies) {
  // One sequence, three replicates, two widths. Width 1: real 10 against 1, 2, 3 (p's 1/4;
  // 4/4, 3/4, 2/4). Width 2 as given below: the replicates' smallest p's meet the real one's
  // 1/4 there or not, and a tie is broken by the repetition that gave it.
  struct Case {
    const char* what;
    double real;                 // the real data's repetition at width 2
    std::vector<double> nulls;   // the replicates' at width 2
    double p;                    // the scan's p
  };
  const Case cases[] = {
      // Width 2's p's: real 4/4; replicates 2/4, 4/4, 1/4: replicate 3 ties the real's 1/4
      // with a repetition of 9 below its 10, so the real stands alone.
      {"a tie broken for the real data", 0.0, {5.0, 0.0, 9.0}, 1.0 / 4},
      // Replicate 3 reaches 1/4 with 12 above the real's 10: two of four.
      {"a tie broken for a replicate", 0.0, {5.0, 0.0, 12.0}, 2.0 / 4},
      // The real's 1/4 at width 2 too (11 against 5, 0, 9), with 11: still alone.
      {"the real data's larger repetition of its two widths", 11.0, {5.0, 0.0, 9.0}, 1.0 / 4},
      // No replicate reaches 1/4: the real data alone.
      {"no tie", 0.0, {1.0, 0.0, 2.0}, 1.0 / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TandemTest first, second;
    first.replicates = second.replicates = 3;
    first.repetition = {10.0};
    first.nulls = {{1.0, 2.0, 3.0}};
    second.repetition = {c.real};
    second.nulls = {c.nulls};
    tandemPValues(first);
    tandemPValues(second);
    EXPECT_DOUBLE_EQ(first.p[0], 1.0 / 4);
    TandemTest scan = first;
    scanTandemPValues({&first, &second}, scan);
    EXPECT_DOUBLE_EQ(scan.p[0], c.p);
    EXPECT_DOUBLE_EQ(scan.pSet, c.p);
  }
}

TEST(TandemTest, WithBothStrandsEachSequenceIsSearchedAloneOnItsStrandAsGiven) {
  // The joint search of a two-strand run reads segments on either strand, but each sequence's
  // own test is the one-strand search of it alone and of its shuffles (its own background is
  // what they keep): the same values as a one-strand run's test, one of the lines reversed.
  std::mt19937 generator(4);
  std::vector<std::string> lines;
  for (int j = 0; j < 3; ++j) lines.push_back(randomLine(0, 60, generator));
  lines[0].insert(20, "ACCTGACCTGACCTGACCTG");
  lines[1] = reverseComplementText(lines[1].substr(0, 20) + "ACCTGACCTGACCTG" + lines[1].substr(20));
  RunParameters parameters = testParameters(3, 5, 10, 1, 0);
  parameters.IterationNumber = 100;
  ChainPlan plan;
  plan.search.chains = 2;
  plan.seed = 9;
  plan.search.method = SearchMode::thorough;
  std::ostringstream quiet;
  TandemTest tests[2];
  for (int strands = 1; strands <= 2; ++strands) {
    parameters.strands = strands;
    const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, lines));
    const ChainRun run = runChains(data, plan, quiet);
    tests[strands - 1] = assessSignificance(data, run, plan, {9, 2}, quiet).tandem;
  }
  EXPECT_EQ(tests[1].repetition, tests[0].repetition);
  EXPECT_EQ(tests[1].nulls, tests[0].nulls);
  EXPECT_EQ(tests[1].p, tests[0].p);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tests[1].found[i].strand, 0);
}
