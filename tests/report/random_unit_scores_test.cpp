// The null distribution of the repeat-unit scores and the p-values read from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "report/report.h"
#include "test_support.h"

namespace {

// Cumulative background shares, summed letter by letter as the report sums them.
std::vector<double> cumulativeOf(const std::vector<double>& background) {
  std::vector<double> cdf(background.size());
  for (std::size_t a = 0; a < background.size(); ++a) cdf[a] = background[a] / 100.0 + (a > 0 ? cdf[a - 1] : 0.0);
  return cdf;
}

// The letter for a draw u: 0 below cdf[0]; l when cdf[l - 1] <= u < cdf[l]; A - 1 at or above cdf[A - 2].
int letterFor(const std::vector<double>& cdf, double u) {
  const int A = static_cast<int>(cdf.size());
  if (u < cdf[0]) return 0;
  if (u >= cdf[A - 2]) return A - 1;
  for (int l = 1; l < A - 1; ++l)
    if (cdf[l - 1] <= u && u < cdf[l]) return l;
  return -1;
}

Chain stateWithModel(int W, int SequenceType, unsigned int seed, const std::vector<double>& background,
                            const std::vector<double>& motif) {
  Chain chain = testChain({std::string(20, 'A')}, W, 2, 1, SequenceType, seed);
  chain.state.model.background = background;
  chain.state.model.motifMatrix = motif;
  return chain;
}

}  // namespace

TEST(RandomUnitScores, PicksEachLetterOnItsHalfOpenInterval) {
  // One column; letter a scores ln(a + 1), so each score names the letter drawn. Shares of
  // 25, 50 and 75 percent are hit exactly by draws (u is a multiple of 0.0001), so a pick
  // that sent u == cdf[l] to letter l instead of l + 1 changes the counts.
  struct Case { std::vector<double> background; int SequenceType; bool exactBoundaries; };
  std::vector<double> protein(20, 5.0);
  for (const Case& t : {Case{{25, 25, 25, 25}, 0, true}, Case{{10, 20, 30, 40}, 0, false},
                        Case{{20, 20, 20, 20}, 0, false}, Case{protein, 1, false}}) {
    SCOPED_TRACE(testing::PrintToString(t.background));
    const int A = static_cast<int>(t.background.size());
    std::vector<double> motif(A);
    for (int a = 0; a < A; ++a) motif[a] = t.background[a] * (a + 1);
    const unsigned int seed = 17;
    Chain chain = stateWithModel(1, t.SequenceType, seed, t.background, motif);
    RandomStream replay = chain.state.stream;
    const std::vector<double> scores = randomUnitScores(chain.state.model, chain.data->A, chain.data->W, chain.state.stream);

    const std::vector<double> cdf = cumulativeOf(chain.state.model.background);
    std::vector<int> expected(A, 0);
    int onBoundary = 0;
    for (int s = 0; s < randomScoreCount; ++s) {
      const double u = uniformDraw(replay);
      ++expected[letterFor(cdf, u)];
      onBoundary += std::count(cdf.begin(), cdf.end() - 1, u) > 0;
    }
    std::map<double, int> seen;
    for (double score : scores) ++seen[score];
    for (int a = 0; a < A; ++a)
      EXPECT_EQ(seen[std::log(motif[a] / t.background[a])], expected[a]) << "letter " << a << ", seed " << seed;
    if (t.exactBoundaries) {
      EXPECT_GT(onBoundary, 0) << "no draw fell on a boundary";
    }
  }
}

TEST(RandomUnitScores, DrawColumnByColumnWithinEachUnitThenSortAscending) {
  // Column p of letter a scores a * 4^p * ln 2: every unit's sum names its letters column
  // by column, so drawing the units in another order gives other sums.
  const std::vector<double> background = {10, 20, 30, 40};
  const int W = 3, A = 4;
  std::vector<double> motif(A * W);
  for (int a = 0; a < A; ++a)
    for (int p = 0; p < W; ++p) motif[a * W + p] = background[a] * std::pow(2.0, a * std::pow(4.0, p));
  for (unsigned int seed : {1u, 99u}) {
    SCOPED_TRACE(seed);
    Chain chain = stateWithModel(W, 0, seed, background, motif);
    RandomStream replay = chain.state.stream;
    const std::vector<double> scores = randomUnitScores(chain.state.model, chain.data->A, chain.data->W, chain.state.stream);

    const std::vector<double> cdf = cumulativeOf(background);
    std::vector<double> expected(randomScoreCount, 0.0);
    for (int s = 0; s < randomScoreCount; ++s)
      for (int p = 0; p < W; ++p) {
        const int a = letterFor(cdf, uniformDraw(replay));
        expected[s] += std::log(motif[a * W + p] / background[a]);
      }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(scores.size(), static_cast<std::size_t>(randomScoreCount));
    EXPECT_TRUE(std::is_sorted(scores.begin(), scores.end()));
    EXPECT_EQ(scores, expected);
    // Exactly randomScoreCount x W draws were taken: both streams go on alike.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(nextRandom(chain.state.stream), nextRandom(replay));
  }
}

TEST(RandomUnitScores, LastLetterTakesWhatLiesAboveTheLastSum) {
  // The background sums to 80 percent, as with characters outside the alphabet. The last
  // letter (20 percent on its own) takes every u from 0.6 up: 4000 or 4001 of the 10001 draw
  // values, share p = 0.4. Over n = 100000 draws the count has sd sqrt(n p (1 - p)) = 155;
  // 1000 is more than six of them, while a pick giving it only its own share (about 20000)
  // or leaving the top unassigned is far outside.
  const std::vector<double> background = {20, 20, 20, 20};
  const std::vector<double> motif = {10, 20, 30, 40};
  for (unsigned int seed : {3u, 4242u}) {
    Chain chain = stateWithModel(1, 0, seed, background, motif);
    const std::vector<double> scores = randomUnitScores(chain.state.model, chain.data->A, chain.data->W, chain.state.stream);
    const long last = std::count(scores.begin(), scores.end(), std::log(40.0 / 20.0));
    EXPECT_NEAR(static_cast<double>(last), 40000.0, 1000.0) << "seed " << seed;
    const long first = std::count(scores.begin(), scores.end(), std::log(10.0 / 20.0));
    EXPECT_NEAR(static_cast<double>(first), 20000.0, 1000.0) << "seed " << seed;
  }
}

TEST(EmpiricalPValue, CountsOnlyScoresStrictlyGreater) {
  std::vector<double> ramp(randomScoreCount);
  for (int s = 0; s < randomScoreCount; ++s) ramp[s] = s;
  std::vector<double> halves(randomScoreCount, 0.0);
  std::fill(halves.begin() + randomScoreCount / 2, halves.end(), 1.0);
  const std::vector<double> flat(randomScoreCount, 7.0);
  struct Case { const std::vector<double>* scores; double score, pValue; };
  for (const Case& t : {Case{&ramp, -0.5, 100}, Case{&ramp, 0, 99.999}, Case{&ramp, 0.5, 99.999},
                        Case{&ramp, 49999.5, 50}, Case{&ramp, 99998, 0.001}, Case{&ramp, 99998.9, 0.001},
                        Case{&ramp, 99999, 0}, Case{&ramp, 1e300, 0}, Case{&halves, -1, 100},
                        Case{&halves, 0, 50}, Case{&halves, 0.999, 50}, Case{&halves, 1, 0},
                        Case{&flat, 6.99, 100}, Case{&flat, 7, 0}}) {
    const double p = empiricalPValue(*t.scores, t.score);
    EXPECT_EQ(p, t.pValue) << "score " << t.score;
    EXPECT_EQ(p * 1000, std::round(p * 1000)) << "score " << t.score;
  }
}
