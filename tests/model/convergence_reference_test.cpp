// The convergence statistics against scripts/convergence_reference.py on generated chains:
// the script draws the cases (seeded), computes split R-hat, bulk ESS and the plain R-hat and
// ESS in plain Python and prints them beside the draws; here the same draws go through
// model/convergence. Besides 300 random cases the script adds 8 in which the tail term of
// the autocorrelation sum is a negative even term that the last stored pair holds: the
// rule that decides them is the one an earlier version of the script had wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/convergence.h"
#include "test_support.h"

using namespace kelvor;

namespace {

struct ReferenceCase {
  DrawChains chains;
  double splitRhat, bulkEss, plainRhat, plainEss;
  double margin;  // how far the decisions that truncate the autocorrelation sum were from 0
  bool negativeTail;  // the sum's tail term is negative (in either ESS)
};

double number(std::istream& in) {
  std::string token;
  in >> token;
  return std::strtod(token.c_str(), nullptr);  // reads nan and inf too
}

std::vector<ReferenceCase> readCases(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  int count = 0;
  in >> word >> count;
  EXPECT_EQ(word, "cases");
  std::vector<ReferenceCase> cases(count);
  for (ReferenceCase& c : cases) {
    int M = 0, n = 0;
    in >> word >> M >> n;
    EXPECT_EQ(word, "chains");
    c.chains.assign(M, std::vector<double>(n));
    for (std::vector<double>& chain : c.chains)
      for (double& draw : chain) draw = number(in);
    in >> word;
    EXPECT_EQ(word, "stats");
    c.splitRhat = number(in);
    c.bulkEss = number(in);
    c.plainRhat = number(in);
    c.plainEss = number(in);
    c.margin = number(in);
    c.negativeTail = number(in) == 1.0;
  }
  EXPECT_TRUE(static_cast<bool>(in));
  return cases;
}

// Equal within relative tolerance, or both not a number.
::testing::AssertionResult closeTo(double value, double reference, double tolerance) {
  if (std::isnan(reference) && std::isnan(value)) return ::testing::AssertionSuccess();
  if (std::fabs(value - reference) <= tolerance * std::fabs(reference)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << value << " against " << reference << " (relative difference "
                                       << (value - reference) / reference << ")";
}

}  // namespace

TEST(ConvergenceReference, GeneratedChainsMatchTheReferenceScript) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const TemporaryFolder folder;
  const std::string table = folder / "cases.txt";
  ASSERT_EQ(runShell("python3 " + shellQuote(std::string(KELVOR_SOURCE_DIR) + "/scripts/convergence_reference.py") +
                         " --cases 300 --tail-cases 8 --seed 1 >" + shellQuote(table),
                     60),
            0);
  const std::vector<ReferenceCase> cases = readCases(readFile(table));
  ASSERT_EQ(cases.size(), 308u);
  // Tolerances. The two sides differ in the normal quantile (relative error below 1e-14 on
  // either side) and in the autocovariances (Fourier transform against a direct sum: within
  // 1e-12 of the variance, tests/model/convergence_test.cpp). A split chain has at most 80
  // draws, so the truncated sum holds at most 160 autocorrelations, each off by at most
  // about 2e-12: tau is off by at most 3.2e-10 while tau >= 1 / log10(S) >= 0.3, a relative
  // error of about 1e-9 in the ESS; 1e-8 leaves a factor of ten. R-hat is a ratio of
  // variances of the quantiles: 1e-12 leaves a factor of a hundred. A case whose truncation
  // decisions lie within 1e-9 of 0 could stop the sum at another lag on either side from
  // those errors alone, so it is not compared (the script reports the margin).
  int compared = 0, negativeTails = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const ReferenceCase& c = cases[k];
    SCOPED_TRACE(testing::Message() << "case " << k << ": " << c.chains.size() << " chains of " << c.chains[0].size());
    EXPECT_TRUE(closeTo(rankNormalisedSplitRhat(c.chains), c.splitRhat, 1e-12)) << "split R-hat";
    if (c.chains.size() > 1) {
      EXPECT_TRUE(closeTo(potentialScaleReduction(c.chains), c.plainRhat, 1e-12)) << "plain R-hat";
    }
    if (c.margin < 1e-9) continue;
    ++compared;
    negativeTails += c.negativeTail ? 1 : 0;
    EXPECT_TRUE(closeTo(bulkEffectiveSampleSize(c.chains), c.bulkEss, 1e-8)) << "bulk ESS";
    EXPECT_TRUE(closeTo(effectiveSampleSize(c.chains), c.plainEss, 1e-8)) << "plain ESS";
  }
  EXPECT_GE(compared, 298);
  EXPECT_GE(negativeTails, 8);
}
