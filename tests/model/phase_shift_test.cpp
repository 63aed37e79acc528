#include "model/phase_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "model/joint_posterior.h"
#include "test_support.h"

namespace {

struct Placement { int start; std::vector<int> gaps; };

Chain placed(const std::vector<std::string>& lines, int W, const std::vector<Placement>& segments) {
  Chain chain = testChain(lines, W, 3, 2);
  for (int j = 0; j < chain.data->N; ++j) placeSegment(chain, j, segments[j].start, segments[j].gaps);
  return chain;
}

// Scores the state as iteration 0 does, so that the current state is the best one.
void scoreFirstIteration(Chain& chain) {
  chain.state.iteration = 0;
  chain.state.information = 0.0;
  scoreJointPosterior(chain);
  completeBestInformation(chain);
}

}  // namespace

TEST(PhaseShift, BoundsComeFromTheSmallestStartAndTheSmallestRoom) {
  const std::string twenty(20, 'A');
  struct Case {
    const char* what;
    int W;
    std::vector<Placement> segments;  // two lines of 20 letters
    int low, high;
  };
  for (const Case& t : {Case{"one segment at 0, another ending its line", 4, {{0, {}}, {12, {0}}}, 0, 0},
                        Case{"a segment at 0, room behind every segment", 4, {{0, {1}}, {14, {}}}, 0, 2},
                        Case{"both sides limited by the segments", 4, {{2, {}}, {5, {2}}}, -2, 3},
                        Case{"both sides limited by W - 1", 4, {{8, {}}, {9, {}}}, -3, 3},
                        Case{"W = 1", 1, {{5, {}}, {9, {1, 2}}}, 0, 0}}) {
    SCOPED_TRACE(t.what);
    Chain chain = placed({twenty, twenty}, t.W, t.segments);
    int low = 99, high = 99;
    phaseShiftBounds(*chain.data, chain.state, low, high);
    EXPECT_EQ(low, t.low);
    EXPECT_EQ(high, t.high);

    // Lines of one letter: every shift scores the same, so every proposal is accepted.
    // Drawing 0 is followed by the draw u = 1, which gives the upper bound.
    scoreFirstIteration(chain);
    const std::vector<int> starts = chain.state.segmentStart;
    std::set<int> shifts;
    for (int r = 0; r <= 10000; ++r) {
      Chain shifted = chain;
      shifted.state.stream = scriptedStream({r, 10000, 10000});
      proposePhaseShift(shifted);
      ASSERT_EQ(shifted.state.moveTried[5], 1);
      const int d = shifted.state.segmentStart[0] - starts[0];
      ASSERT_EQ(shifted.state.segmentStart[1] - starts[1], d);
      if (low == 0 && high == 0) {
        EXPECT_TRUE(sameStream(scriptedStream({r, 10000, 10000}), shifted.state.stream));
        EXPECT_EQ(shifted.state.moveAccepted[5], 0);
        EXPECT_EQ(d, 0);
        break;
      }
      ASSERT_EQ(shifted.state.moveAccepted[5], 1);
      ASSERT_EQ(segmentInvariantViolation(shifted), "");
      // An accepted shift that only ties the best score leaves the best state.
      ASSERT_EQ(shifted.best.bestSegmentStart, starts);
      shifts.insert(d);
    }
    if (low != 0 || high != 0) {
      std::set<int> expected;
      for (int d = t.low; d <= t.high; ++d)
        if (d != 0) expected.insert(d);
      EXPECT_EQ(shifts, expected);
    }
  }
}

TEST(PhaseShift, ABetterShiftIsTakenAndRecordedAsTheBestState) {
  // The unit ACGT sits at offset 6 of every line; the segments start one letter early.
  const std::vector<std::string> lines = {"GGCTTTACGTGA", "CATGCCACGTAT", "TTGAGGACGTCC"};
  Chain aligned = placed(lines, 4, {{6, {}}, {6, {}}, {6, {}}});
  scoreFirstIteration(aligned);
  Chain chain = placed(lines, 4, {{5, {}}, {5, {}}, {5, {}}});
  scoreFirstIteration(chain);
  ASSERT_GT(aligned.state.logPosterior, chain.state.logPosterior);
  const double informationPerParameter = chain.best.informationPerParameter;

  int low = 0, high = 0;
  phaseShiftBounds(*chain.data, chain.state, low, high);
  chain.state.stream = scriptedStream({valueForRandomab(low, high, 1), 10000});
  proposePhaseShift(chain);
  EXPECT_EQ(chain.state.moveAccepted[5], 1);
  EXPECT_EQ(chain.state.segmentStart, aligned.state.segmentStart);
  EXPECT_EQ(chain.best.bestSegmentStart, aligned.state.segmentStart);
  EXPECT_EQ(chain.best.maxLogPosterior, aligned.state.logPosterior);
  EXPECT_EQ(chain.best.informationPerParameter, informationPerParameter);
  const std::vector<int> totals = chain.state.columnTotals;
  recountTotals(chain);
  EXPECT_EQ(totals, chain.state.columnTotals);
}

TEST(PhaseShift, AScoreThatIsNotANumberRejectsTheShift) {
  Chain chain = placed({std::string(20, 'A'), std::string(20, 'A')}, 4, {{5, {}}, {6, {}}});
  scoreFirstIteration(chain);
  chain.state.logPosterior = std::numeric_limits<double>::quiet_NaN();
  chain.state.stream = scriptedStream({10000, 0});
  proposePhaseShift(chain);
  EXPECT_EQ(chain.state.moveTried[5], 1);
  EXPECT_EQ(chain.state.moveAccepted[5], 0);
  EXPECT_EQ(chain.state.segmentStart, (std::vector<int>{5, 6}));
}

TEST(PhaseShift, AWorseShiftIsTakenWithTheScoreRatioRaisedToOneOverTheTemperature) {
  // From the aligned state, the shift by -1 scores D < 0 lower; at temperature T it is taken
  // when the draw u <= exp(D / T). T is chosen so that exp(D / T) is 0.7, far above exp(D):
  // a chain that ignored T would refuse the draws that accept here.
  const std::vector<std::string> lines = {"GGCTTTACGTGA", "CATGCCACGTAT", "TTGAGGACGTCC"};
  Chain probe = placed(lines, 4, {{5, {}}, {5, {}}, {5, {}}});
  scoreFirstIteration(probe);
  Chain aligned = placed(lines, 4, {{6, {}}, {6, {}}, {6, {}}});
  scoreFirstIteration(aligned);
  const double D = probe.state.logPosterior - aligned.state.logPosterior;
  ASSERT_LT(D, -1.0);
  const double T = D / std::log(0.7);
  const double acceptance = std::exp(D / T);
  ASSERT_LT(std::exp(D), 0.4);
  int low = 0, high = 0;
  phaseShiftBounds(*aligned.data, aligned.state, low, high);
  const int take = static_cast<int>(std::floor(acceptance * 10000.0));  // u = take / 10000 <= acceptance
  struct Case { double T; int u; bool taken; };
  for (const Case& t : {Case{T, take, true}, Case{T, take + 1, false}, Case{T, 0, true}, Case{1.0, take, false},
                        Case{1.0, static_cast<int>(std::floor(std::exp(D) * 10000.0)), true}}) {
    SCOPED_TRACE("T " + std::to_string(t.T) + ", u " + std::to_string(t.u));
    Chain chain = withParameters(aligned, [&](RunParameters& run) { run.temperature = t.T; });
    chain.state.stream = scriptedStream({valueForRandomab(low, high, -1), t.u});
    proposePhaseShift(chain);
    EXPECT_EQ(chain.state.moveAccepted[5], t.taken ? 1 : 0);
    EXPECT_EQ(chain.state.segmentStart, (t.taken ? probe : aligned).state.segmentStart);
    // A worse state never replaces the best one.
    EXPECT_EQ(chain.best.bestSegmentStart, aligned.state.segmentStart);
  }
}
