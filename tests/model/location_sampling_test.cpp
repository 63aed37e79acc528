#include "model/location_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "model/leave_one_out.h"
#include "test_support.h"

namespace {

// One sequence: the leave-one-out model is flat, every start weighs the same.
Chain flatState(const std::string& line, int W, int start, const std::vector<int>& gaps) {
  Chain chain = testChain({line}, W, 4, 2);
  placeSegment(chain, 0, start, gaps);
  countSegment(*chain.data, chain.state, 0, -1);
  estimateLeaveOneOut(*chain.data, chain.state, 0);
  return chain;
}

// Sets column p of the motif to `match` for letter expected[p] and `other` elsewhere,
// and the background to bg for every letter.
void setModel(Chain& chain, const std::string& expected, double match, double other, double bg) {
  for (int a = 0; a < chain.data->A; ++a) {
    for (int p = 0; p < chain.data->W; ++p)
      chain.state.model.motifMatrix[a * chain.data->W + p] =
          letterCode(expected[p % expected.size()], chain.data->parameters.SequenceType) == a ? match : other;
    chain.state.model.background[a] = bg;
  }
}

}  // namespace

TEST(LocationSampling, AFullLineDrawsNothingAndAddsNothing) {
  Chain chain = flatState("ACGTAC", 3, 0, {0});
  chain.state.information = 1.25;
  const RandomStream before = chain.state.stream;
  sampleLocation(chain, 0);
  EXPECT_EQ(chain.state.segmentStart[0], 0);
  EXPECT_EQ(chain.state.information, 1.25);
  EXPECT_TRUE(sameStream(before, chain.state.stream));
}

TEST(LocationSampling, TheFineDrawPicksTheFirstCumulativeWeightReachingIt) {
  // Flat model, n = 8 starts, cumulative weights k / 8.
  struct Case { const char* what; int coarse, fine, chosen; };
  for (const Case& t : {Case{"u = 0 takes start 0", 0, 0, 0},
                        Case{"u = 0.125 exactly takes the lower start", 1250, 0, 0},
                        Case{"just above 0.125 takes the next", 1250, 1, 1},
                        Case{"u = 1 takes the last start", 10000, 0, 7},
                        Case{"u above 1 keeps the start", 10000, 1, 5}}) {
    SCOPED_TRACE(t.what);
    Chain chain = flatState("ACGTACGTAC", 3, 5, {});
    chain.state.stream = scriptedStream({t.coarse, t.fine});
    const RandomStream after = advancedStream(chain.state.stream, 2);
    chain.state.information = 0.0;
    sampleLocation(chain, 0);
    EXPECT_EQ(chain.state.segmentStart[0], t.chosen);
    EXPECT_TRUE(sameStream(after, chain.state.stream));
    // Equal weights: -ln n and the entropy ln n cancel up to a few roundings of ln 8.
    EXPECT_NEAR(chain.state.information, 0.0, 8 * 4 * 2.2e-16 * std::log(8.0));
  }
}

TEST(LocationSampling, ChooseStartNormalisesAndAccumulates) {
  struct Case { const char* what; std::vector<double> weights; double u; int chosen; double information; };
  const double mixed = -(0.25 * std::log(0.25) + 0.75 * std::log(0.75));
  for (const Case& t : {Case{"u = 0 takes start 0 even with weight 0", {0, 1, 3}, 0.0, 0, mixed},
                        Case{"a zero weight adds nothing", {0, 1, 3}, 0.5, 2, mixed},
                        Case{"u above the last cumulative weight chooses none", {1, 1, 1}, 1.0001, -1, std::log(3.0)},
                        Case{"weights need not be normalised", {2, 6}, 0.2500001, 1, mixed}}) {
    SCOPED_TRACE(t.what);
    std::vector<double> weights = t.weights;
    double information = 0.0;
    EXPECT_EQ(chooseStart(weights.data(), static_cast<int>(weights.size()), t.u, information), t.chosen);
    EXPECT_NEAR(information, t.information, 1e-15);
    EXPECT_NEAR(weights.back(), 1.0, 1e-15);
  }
}

TEST(LocationSampling, VeryLongSegmentsKeepFiniteWeightsAndTheStrongestStartWins) {
  // Four copies of a 50- or 100-letter unit: 200 or 400 ratios per start, far beyond the
  // range of a double in both directions. The planted run of A is the strongest start by a
  // factor of at least 1e4 over every other.
  struct Case { const char* what; int W; double match, other, bg; };
  for (const Case& t : {Case{"products overflow", 50, 97.0, 1e-3, 1.0},
                        Case{"products underflow", 100, 1.0, 1e-4, 10.0}}) {
    SCOPED_TRACE(t.what);
    std::mt19937 random(5);
    const int planted = 137, extent = 4 * t.W;
    std::string line;
    for (int x = 0; x < planted; ++x) line += "TCG"[random() % 3];
    line += std::string(extent, 'A');
    for (int x = 0; x < 120; ++x) line += "TCG"[random() % 3];
    Chain chain = flatState(line, t.W, 0, {0, 0, 0});
    setModel(chain, "A", t.match, t.other, t.bg);
    for (int a = 1; a < chain.data->A; ++a) chain.state.model.background[a] = 10.0;
    chain.state.stream = scriptedStream({5000, 0});
    chain.state.information = 0.0;
    sampleLocation(chain, 0);
    const int n = static_cast<int>(line.size()) - extent + 1;
    // The sampling leaves the normalised weights behind: finite, non-negative, summing to 1.
    double total = 0.0;
    for (int s = 0; s < n; ++s) {
      ASSERT_TRUE(std::isfinite(chain.pending.weights[s])) << "start " << s;
      ASSERT_GE(chain.pending.weights[s], 0.0) << "start " << s;
      total += chain.pending.weights[s];
    }
    EXPECT_NEAR(total, 1.0, n * 2.2e-16);
    EXPECT_EQ(chain.state.segmentStart[0], planted);
    EXPECT_TRUE(std::isfinite(chain.state.information));
    EXPECT_LE(chain.state.information, 0.0);
  }
}

TEST(LocationSampling, DrawnStartsFollowTheWeightsRaisedToOneOverTheTemperature) {
  // A fixed model and a line with one strong site at start 2; n = 8 starts. A chain at
  // temperature T draws start s with probability proportional to product(s)^(1/T).
  const std::string line = "TTACGTCAAGC";
  const int W = 4, n = static_cast<int>(line.size()) - W + 1;
  for (const double T : {1.0, 0.7, 2.5}) {
    SCOPED_TRACE("temperature " + std::to_string(T));
    Chain chain = withParameters(flatState(line, W, 0, {}), [&](RunParameters& run) { run.temperature = T; });
    ASSERT_EQ(chain.state.temperature, T);
    setModel(chain, "ACGT", 40.0, 20.0, 25.0);
    std::vector<double> expected(n), untempered(n);
    double total = 0.0, untemperedTotal = 0.0;
    for (int s = 0; s < n; ++s) {
      double product = 1.0;
      for (int p = 0; p < W; ++p)
        product *= multiplier(chain.state.model.motifMatrix.data(), W, line[s + p], p, 0) /
                   multiplier_2(chain.state.model.background.data(), line[s + p], 0);
      untempered[s] = product;
      untemperedTotal += product;
      expected[s] = std::pow(product, 1.0 / T);
      total += expected[s];
    }
    for (double& e : expected) e /= total;
    for (double& e : untempered) e /= untemperedTotal;

    const unsigned int seed = 424242;
    chain.state.stream = seedStream(seed);
    const int samplings = 20000;
    std::vector<int> counts(n, 0);
    int kept = 0;
    for (int k = 0; k < samplings; ++k) {
      chain.state.segmentStart[0] = -1;  // marks a draw above the last cumulative weight
      sampleLocation(chain, 0);
      if (chain.state.segmentStart[0] < 0)
        ++kept;
      else
        ++counts[chain.state.segmentStart[0]];
    }
    const int drawn = samplings - kept;
    // The sampler sees the draw u coarse + fine; it exceeds 1 for about 1 in 10001 samplings.
    EXPECT_LE(kept, 10);
    auto chiSquare = [&](const std::vector<double>& probabilities) {
      double statistic = 0.0;
      for (int s = 0; s < n; ++s) {
        const double e = drawn * probabilities[s];
        statistic += (counts[s] - e) * (counts[s] - e) / e;
      }
      return statistic;
    };
    // Upper 1e-6 tail of the chi-square distribution with n - 1 = 7 degrees of freedom,
    // fixed before looking at the counts. Every expected count is above 5.
    const double critical = 40.52;
    for (double e : expected) ASSERT_GT(drawn * e, 5.0);
    EXPECT_LT(chiSquare(expected), critical) << "seed " << seed;
    // The same statistic must reject wrong expectations: uniform starts, the right weights
    // one start off, and at T != 1 the weights without the temperature.
    EXPECT_GT(chiSquare(std::vector<double>(n, 1.0 / n)), critical) << "seed " << seed;
    std::vector<double> shifted(n);
    for (int s = 0; s < n; ++s) shifted[s] = expected[(s + 1) % n];
    EXPECT_GT(chiSquare(shifted), critical) << "seed " << seed;
    if (T != 1.0) {
      EXPECT_GT(chiSquare(untempered), critical) << "seed " << seed;
    }
  }
}

// A filling of the lookup tables keeps the logarithms formed from entries it leaves as they
// were and forgets the rest: after fillings that change one motif entry, then one background
// entry, then nothing, every cell's ln(motif / background) is the one formed from the tables
// as they stand.
TEST(LocationSampling, RefillingKeepsOnlyTheLogRatiosOfUnchangedEntries) {
  Chain chain = flatState("ACGTACGTAC", 3, 0, {0});
  const DataSet& data = *chain.data;
  const int A = data.A, W = data.W, stride = A + 1;
  setModel(chain, "ACG", 0.7, 0.1, 0.25);
  const auto expectAsFormedNow = [&](const char* after) {
    SCOPED_TRACE(after);
    for (int p = 0; p < W; ++p)
      for (int a = 0; a < A; ++a) {
        const int cell = p * stride + a;
        EXPECT_EQ(logRatio(chain.work, cell, a),
                  std::log(chain.work.motifColumns[cell]) - std::log(chain.work.backgroundTable[a]))
            << "column " << p << ", letter " << a;
      }
  };
  fillLookupTables(data, chain.state.model, chain.work);
  expectAsFormedNow("the first filling");
  chain.state.model.motifMatrix[2 * W + 1] = 0.4;  // letter 2 in column 1
  fillLookupTables(data, chain.state.model, chain.work);
  expectAsFormedNow("a motif entry changed");
  chain.state.model.background[0] = 0.4;  // every column's cell of letter 0
  fillLookupTables(data, chain.state.model, chain.work);
  expectAsFormedNow("a background entry changed");
  fillLookupTables(data, chain.state.model, chain.work);
  expectAsFormedNow("nothing changed");
}
