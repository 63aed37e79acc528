#include "analysis/width_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/joint_posterior.h"
#include "test_support.h"

TEST(WidthChoice, AMultiplesStateReadAtItsDivisorIsScoredAsThatState) {
  // Two lines holding (AAAT)n: a state at width 8 (copies of AAATAAAT, one gap of 1) read at
  // width 4 is the state of twice the copies of AAAT, no gap inside each old copy; its
  // criterion is that state's joint posterior less its copies' prior, as a width-4 chain of it
  // scores it.
  const std::vector<std::string> lines = {"CCGAAATAAATAAATAAATGAAATAAATCCGT", "GGAAATAAATAAATAAATAAATAAATTTGC"};
  Chain at8 = testChain(lines, 8, 10, 2);
  setBestSegments(at8, {{3, {1}}, {2, {0}}});
  Chain at4 = testChain(lines, 4, 10, 2);
  placeSegment(at4, 0, 3, {0, 1, 0});
  placeSegment(at4, 1, 2, {0, 0, 0});
  const double expected = widthCriterion(currentLogPosterior(*at4.data, at4.state), 8, 0.5);
  EXPECT_NEAR(readAsCriterion(*at4.data, *at8.data, at8.best), expected, 1e-9);

  // The read state is the one a width-4 chain records there, with no start sampled in the
  // iteration: the same segments, score and information per parameter.
  const std::optional<BestState> read = readAsState(*at4.data, *at8.data, at8.best);
  ASSERT_TRUE(read.has_value());
  at4.state.iteration = 0;
  at4.state.information = 0.0;
  at4.informationEveryIteration = true;
  scoreJointPosterior(at4);
  EXPECT_EQ(read->bestSegmentStart, at4.best.bestSegmentStart);
  EXPECT_EQ(read->bestCopyNumber, at4.best.bestCopyNumber);
  EXPECT_EQ(read->bestGapLengths, at4.best.bestGapLengths);
  EXPECT_EQ(read->bestStrand, at4.best.bestStrand);
  EXPECT_EQ(read->maxLogPosterior, at4.best.maxLogPosterior);
  EXPECT_EQ(read->informationPerParameter, at4.best.informationPerParameter);

  // More copies than the bound allows at width 4: nothing to read.
  Chain tight = testChain(lines, 4, 3, 2);
  EXPECT_TRUE(std::isnan(readAsCriterion(*tight.data, *at8.data, at8.best)));
  EXPECT_FALSE(readAsState(*tight.data, *at8.data, at8.best).has_value());
}

TEST(WidthChoice, TheDivisorWhoseReadingExplainsTheArrayIsChosen) {
  // Width 4's own search stopped below width 8's state read at 4: its criterion becomes that
  // reading, and the divisor rule then takes it over 8. Width 5 (no multiple in range) keeps
  // its own.
  const std::vector<std::string> lines = {"CCGAAATAAATAAATAAATGAAATAAATCCGT", "GGAAATAAATAAATAAATAAATAAATTTGC"};
  Chain at4 = testChain(lines, 4, 10, 2), at5 = testChain(lines, 5, 10, 2), at8 = testChain(lines, 8, 10, 2);
  setBestSegments(at8, {{3, {1}}, {2, {0}}});
  std::vector<WidthRow> rows(3);
  rows[0] = {4, -500.0, 2, widthCriterion(-500.0, 2, 0.5)};
  rows[1] = {5, -480.0, 2, widthCriterion(-480.0, 2, 0.5)};
  rows[2] = {8, at8.best.maxLogPosterior, 4, 0.0};
  Chain scored = at8;
  recountTotals(scored);
  rows[2].score = currentLogPosterior(*scored.data, scored.state);
  rows[2].criterion = widthCriterion(rows[2].score, 4, 0.5);
  readWidthsAsTheirDivisors(rows, {at4.data.get(), at5.data.get(), at8.data.get()}, {&at4.best, &at5.best, &at8.best});
  EXPECT_EQ(rows[0].readFrom, 8);
  EXPECT_DOUBLE_EQ(rows[0].criterion, rows[0].readAs);
  EXPECT_GT(rows[0].criterion, rows[0].own);
  EXPECT_TRUE(std::isnan(rows[1].readAs));
  EXPECT_DOUBLE_EQ(rows[1].criterion, rows[1].own);
  EXPECT_GE(rows[0].criterion, rows[2].criterion - kCloseWidth);
  EXPECT_EQ(chooseWidth(rows), 0);
}
