// Self-similar runs and the periodicity-guided starting state on hand-made lines.
#include "model/periodic_start.h"

#include <gtest/gtest.h>

#include "data/periodicity.h"
#include "test_support.h"

namespace {

std::vector<std::uint8_t> dnaCodes(const std::string& line) {
  std::vector<std::uint8_t> codes;
  for (char c : line) codes.push_back(static_cast<std::uint8_t>(std::string("ATCG").find(c) == std::string::npos
                                                                    ? 4
                                                                    : std::string("ATCG").find(c)));
  return codes;
}

struct RunCase {
  const char* name;
  std::string line;
  int W, G;
  int begin, span, period;  // expected; span 0: no clear run
};

TEST(SelfSimilarRun, FindsTheArrayAndItsPeriod) {
  const std::string flank = "GATTACACCGTAGCTAGGCTTCAGCAAGTC";
  const std::vector<RunCase> cases{
      {"perfect array", flank + "ACGTTG" "ACGTTG" "ACGTTG" "ACGTTG" "ACGTTG" + flank, 6, 0, 30, 30, 6},
      {"fixed gap of 2", flank + "ACGTTGca" "ACGTTGgt" "ACGTTGtt" "ACGTTGag" "ACGTTG" + flank, 6, 2, 30, 38, 8},
      {"no repeat", flank + flank, 6, 2, 0, 0, 0},
      {"dinucleotide", flank + "ATATATATATATATATATAT" + flank, 2, 0, 30, 20, 2},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    for (char& x : line) x = static_cast<char>(std::toupper(x));
    const std::vector<std::uint8_t> codes = dnaCodes(line);
    const SelfSimilarRun run = bestSelfSimilarRun(codes.data(), static_cast<int>(codes.size()), 4, c.W, c.G, 0.25);
    if (c.span == 0) {
      EXPECT_FALSE(clearRun(run)) << run.begin << " " << run.span;
      continue;
    }
    ASSERT_TRUE(clearRun(run));
    EXPECT_EQ(run.period, c.period);
    // The flanks may agree with the array by chance at a letter or two on either side.
    EXPECT_NEAR(run.begin, c.begin, 2);
    EXPECT_NEAR(run.span, c.span, 4);
  }
}

TEST(PeriodicStart, CoversEachArrayWithCopiesInPhase) {
  // The same unit in every line, entered at different phases and followed by random flanks.
  const std::string unit = "TGCAAG";
  std::string array;
  for (int k = 0; k < 6; ++k) array += unit;
  const std::vector<std::string> lines{"CCTAGGATCAGT" + array + "GATCCA", "AG" + array.substr(2) + "TTGCACCATAGA",
                                       "GTCATTCA" + array.substr(4) + "CCA", "ACCGATTACGTAGCAT"};
  Chain chain = testChain(lines, 6, 8, 0, 0, 5);
  const int placed = placePeriodicSegments(*chain.data, chain.state);
  EXPECT_EQ(placed, 3);
  EXPECT_EQ(segmentInvariantViolation(chain), "");
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_GE(chain.state.copyNumber[j], 4);
    const int start = chain.state.segmentStart[j];
    for (int c = 0; c < chain.state.copyNumber[j]; ++c) EXPECT_EQ(lines[j].substr(start + 6 * c, 6), unit);
  }
  EXPECT_EQ(chain.state.copyNumber[3], 1) << "a line without a run keeps its single copy";
  // The running totals are those of the placed segments.
  Chain recounted = chain;
  recountTotals(recounted);
  EXPECT_EQ(recounted.state.columnTotals, chain.state.columnTotals);
  EXPECT_EQ(recounted.state.totalCopies, chain.state.totalCopies);
}

TEST(PeriodicStart, NoRunLeavesTheRandomState) {
  Chain chain = testChain({"GATTACACCGTAGCTAGGCT", "TCAGCAAGTCGATTACACCG"}, 4, 5, 1, 0, 2);
  const ChainState before = chain.state;
  EXPECT_EQ(placePeriodicSegments(*chain.data, chain.state), 0);
  EXPECT_EQ(chain.state.segmentStart, before.segmentStart);
  EXPECT_EQ(chain.state.copyNumber, before.copyNumber);
}

// The pairs the periodic starts compare: every period W .. W + G shorter than the line, every
// pair that far apart; a note only past kLongPeriodicScan.
TEST(PeriodicStart, CountsTheLetterPairsItCompares) {
  struct Case { std::vector<std::string> lines; int W, G; double pairs; };
  for (const Case& t : {Case{{"ACGTACGTAC"}, 2, 3, 8 + 7 + 6 + 5}, Case{{"ACGTACGTAC"}, 2, 2147483647, 36},
                        Case{{"ACGTACGTAC", "ACGT"}, 3, 0, 7 + 1}}) {
    const Chain chain = testChain(t.lines, t.W, 3, t.G);
    EXPECT_EQ(periodicScanPairs(*chain.data), t.pairs);
    EXPECT_EQ(periodicScanNote(*chain.data), "");
  }
  const Chain wide = testChain({std::string(20000, 'A')}, 2, 3, 20000);
  EXPECT_NE(periodicScanNote(*wide.data).find("199 million letter pairs for every chain (periods 2 to 19999)"),
            std::string::npos)
      << periodicScanNote(*wide.data);
}

}  // namespace
