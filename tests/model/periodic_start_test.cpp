// Self-similar runs and the periodicity-guided starting state on hand-made lines.
#include "model/periodic_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "data/alphabet.h"
#include "data/column_prior.h"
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

std::vector<std::uint8_t> proteinCodes(const std::string& line) {
  std::vector<std::uint8_t> codes;
  for (char c : line) codes.push_back(static_cast<std::uint8_t>(letterCode(c, 1)));
  return codes;
}

std::vector<int> proteinCounts(const std::vector<std::uint8_t>& codes) {
  std::vector<int> counts(kProteinSize, 0);
  for (std::uint8_t x : codes)
    if (x < kProteinSize) ++counts[x];
  return counts;
}

// Protein letters drawn uniformly by a fixed linear congruential stream.
std::string randomProtein(int length, std::uint32_t& state) {
  static const char kLetters[] = "ACDEFGHIKLMNPQRSTVWY";
  std::string line;
  for (int k = 0; k < length; ++k) {
    state = state * 1664525u + 1013904223u;
    line += kLetters[(state >> 8) % 20];
  }
  return line;
}

// Six copies of a 20-residue unit whose copies agree only at its G, P, W and C: every other
// place holds a like residue that changes from one copy to the next (I/L/V/M, D/E, K/R, S/T,
// F/Y, N/Q), as units that drifted apart under the same fold do.
std::string divergentArray() {
  const std::vector<std::string> places{"ILVM", "DE", "G", "KR", "ST", "FY", "LVMI", "P", "ED", "NQ",
                                        "RK", "VIL", "W", "TS", "YF", "C", "MIL", "DE", "KR", "LV"};
  std::string array;
  for (int copy = 0; copy < 6; ++copy)
    for (const std::string& place : places) array += place[copy % place.size()];
  return array;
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

// Runs of like residues: a divergent array that equal letters miss, and lines without one.
TEST(ResemblingRun, FindsDivergentUnitsThatAgreementMisses) {
  std::uint32_t state = 7;
  const std::string left = randomProtein(90, state), right = randomProtein(90, state);
  const std::string array = divergentArray();
  struct Case { const char* name; std::string line; bool clear; };
  const std::vector<Case> cases{{"divergent array", left + array + right, true},
                                {"random residues", randomProtein(300, state), false},
                                {"one residue only", std::string(200, 'L'), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> codes = proteinCodes(c.line);
    const int length = static_cast<int>(codes.size());
    const std::vector<int> counts = proteinCounts(codes);
    const SelfSimilarRun like = bestResemblingRun(codes.data(), length, 20, 2, substitutionResemblance(counts));
    const SelfSimilarRun equal = bestSelfSimilarRun(codes.data(), length, kProteinSize, 20, 2, chanceAgreement(counts));
    EXPECT_FALSE(clearRun(equal)) << "equal letters: " << equal.score << " against " << equal.level;
    EXPECT_EQ(clearRun(like), c.clear) << like.score << " against " << like.level;
    if (!c.clear) continue;
    EXPECT_EQ(like.period, 20);
    EXPECT_NEAR(like.begin, 90, 3);
    EXPECT_NEAR(like.span, 120, 6);
  }
}

// lambda is the root of sum_ab f_a f_b exp(lambda s_ab) = 1: exactly 1 at the table's own
// marginals (the scores are its log-odds), and none where every pair climbs.
TEST(ResemblingRun, ChanceExponentIsTheRootForTheComposition) {
  const ColumnPrior& table = substitutionPrior();
  std::vector<int> marginal(kProteinSize);
  for (int a = 0; a < kProteinSize; ++a) marginal[a] = static_cast<int>(std::lround(1e7 * std::exp(table.logWeight[a])));
  EXPECT_NEAR(substitutionResemblance(marginal).exponent, 1.0, 1e-4);

  std::uint32_t state = 11;
  const std::vector<int> counts = proteinCounts(proteinCodes(randomProtein(500, state) + std::string(80, 'Q')));
  const Resemblance skewed = substitutionResemblance(counts);
  ASSERT_GT(skewed.exponent, 0.0);
  double total = 0.0, sum = 0.0;
  for (int c : counts) total += c;
  for (int a = 0; a < kProteinSize; ++a)
    for (int b = 0; b < kProteinSize; ++b)
      sum += counts[a] / total * (counts[b] / total) * std::exp(skewed.exponent * skewed.score[a * kProteinSize + b]);
  EXPECT_NEAR(sum, 1.0, 1e-9);

  std::vector<int> oneLetter(kProteinSize, 0);
  oneLetter[letterCode('L', 1)] = 50;
  EXPECT_EQ(substitutionResemblance(oneLetter).exponent, 0.0);
}

// The level is set so that chance reaches it about once in 20 lines or less (Karlin and
// Altschul's constant K is below 1): of 400 random lines, at most 20 expected; the bound is
// that mean plus three binomial standard deviations (sqrt(400 * 0.05 * 0.95) = 4.4).
TEST(ResemblingRun, RandomLinesReachTheLevelRarely) {
  std::uint32_t state = 3;
  int reached = 0;
  for (int line = 0; line < 400; ++line) {
    const std::vector<std::uint8_t> codes = proteinCodes(randomProtein(300, state));
    const SelfSimilarRun run = bestResemblingRun(codes.data(), 300, 20, 2, substitutionResemblance(proteinCounts(codes)));
    reached += run.score >= run.level;
  }
  EXPECT_LE(reached, 33);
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

// Under a prior that counts like residues as copies the starts find units by resemblance too:
// the divergent array gets a periodic segment of consecutive units, which the uniform prior's
// agreement of equal letters does not see.
TEST(PeriodicStart, UnderASubstitutionPriorStartsOnDivergentUnits) {
  std::uint32_t state = 5;
  const std::string line = randomProtein(60, state) + divergentArray() + randomProtein(60, state);
  Chain uniform = testChain({line}, 20, 6, 2, 1);
  EXPECT_EQ(placePeriodicSegments(*uniform.data, uniform.state), 0);
  for (bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed" : "substitution");
    Chain chain = testChain({line}, 20, 6, 2, 1);
    auto data = std::make_shared<DataSet>(*chain.data);
    data->parameters.motifPrior = mixed ? MotifPrior::mixed : MotifPrior::substitution;
    data->columnPrior = mixed ? &mixedPrior() : &substitutionPrior();
    chain.data = data;
    ASSERT_EQ(placePeriodicSegments(*chain.data, chain.state), 1);
    EXPECT_EQ(segmentInvariantViolation(chain), "");
    EXPECT_GE(chain.state.copyNumber[0], 5);
    EXPECT_EQ((chain.state.segmentStart[0] - 60) % 20, 0) << chain.state.segmentStart[0];
    for (int g = 0; g + 1 < chain.state.copyNumber[0]; ++g) EXPECT_EQ(gapsOf(*chain.data, chain.state, 0)[g], 0);
  }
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
