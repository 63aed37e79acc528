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

SamplerState placed(const std::vector<std::string>& lines, int W, const std::vector<Placement>& segments) {
  SamplerState state = makeState(lines, W, 3, 2);
  for (int j = 0; j < state.N; ++j) placeSegment(state, j, segments[j].start, segments[j].gaps);
  return state;
}

// Scores the state as iteration 0 does, so that the current state is the best one.
void scoreFirstIteration(SamplerState& state) {
  state.iteration = 0;
  state.information = 0.0;
  scoreJointPosterior(state);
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
    SamplerState state = placed({twenty, twenty}, t.W, t.segments);
    int low = 99, high = 99;
    phaseShiftBounds(state, low, high);
    EXPECT_EQ(low, t.low);
    EXPECT_EQ(high, t.high);

    // Lines of one letter: every shift scores the same, so every proposal is accepted.
    // Drawing 0 is followed by the draw u = 1, which gives the upper bound.
    scoreFirstIteration(state);
    const std::vector<int> starts = state.segmentStart;
    std::set<int> shifts;
    for (int r = 0; r <= 10000; ++r) {
      SamplerState shifted = state;
      shifted.stream = scriptedStream({r, 10000, 10000});
      proposePhaseShift(shifted);
      ASSERT_EQ(shifted.moveTried[5], 1);
      const int d = shifted.segmentStart[0] - starts[0];
      ASSERT_EQ(shifted.segmentStart[1] - starts[1], d);
      if (low == 0 && high == 0) {
        EXPECT_TRUE(sameStream(scriptedStream({r, 10000, 10000}), shifted.stream));
        EXPECT_EQ(shifted.moveAccepted[5], 0);
        EXPECT_EQ(d, 0);
        break;
      }
      ASSERT_EQ(shifted.moveAccepted[5], 1);
      ASSERT_EQ(segmentInvariantViolation(shifted), "");
      // An accepted shift that only ties the best score leaves the best state.
      ASSERT_EQ(shifted.bestSegmentStart, starts);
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
  SamplerState aligned = placed(lines, 4, {{6, {}}, {6, {}}, {6, {}}});
  scoreFirstIteration(aligned);
  SamplerState state = placed(lines, 4, {{5, {}}, {5, {}}, {5, {}}});
  scoreFirstIteration(state);
  ASSERT_GT(aligned.logPosterior, state.logPosterior);
  const double informationPerParameter = state.informationPerParameter;

  int low = 0, high = 0;
  phaseShiftBounds(state, low, high);
  state.stream = scriptedStream({valueForRandomab(low, high, 1), 10000});
  proposePhaseShift(state);
  EXPECT_EQ(state.moveAccepted[5], 1);
  EXPECT_EQ(state.segmentStart, aligned.segmentStart);
  EXPECT_EQ(state.bestSegmentStart, aligned.segmentStart);
  EXPECT_EQ(state.maxLogPosterior, aligned.logPosterior);
  EXPECT_EQ(state.informationPerParameter, informationPerParameter);
  const std::vector<int> totals = state.columnTotals;
  recountTotals(state);
  EXPECT_EQ(totals, state.columnTotals);
}

TEST(PhaseShift, AScoreThatIsNotANumberRejectsTheShift) {
  SamplerState state = placed({std::string(20, 'A'), std::string(20, 'A')}, 4, {{5, {}}, {6, {}}});
  scoreFirstIteration(state);
  state.logPosterior = std::numeric_limits<double>::quiet_NaN();
  state.stream = scriptedStream({10000, 0});
  proposePhaseShift(state);
  EXPECT_EQ(state.moveTried[5], 1);
  EXPECT_EQ(state.moveAccepted[5], 0);
  EXPECT_EQ(state.segmentStart, (std::vector<int>{5, 6}));
}
