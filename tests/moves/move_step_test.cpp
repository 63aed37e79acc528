#include "moves/move_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "move_fixtures.h"

using namespace kelvor;

namespace {

// Stream values whose uniform draw selects move 1 .. 5 at the upper boundary of each.
constexpr int kSelect[] = {2000, 4000, 6000, 8000, 10000};

}  // namespace

TEST(MoveStep, SelectionTakesTheLowerMoveOnABoundary) {
  // One copy, M = 1, start below W: every move fails its precondition, so the only
  // effect is which counter the selection draw raises.
  struct Case { int value, move; };
  for (const Case& t : {Case{0, 0}, Case{2000, 0}, Case{2001, 1}, Case{4000, 1}, Case{4001, 2}, Case{6000, 2},
                        Case{6001, 3}, Case{8000, 3}, Case{8001, 4}, Case{10000, 4}, Case{10001, 0}}) {
    Chain chain = flatMoveState(12, 3, 1, 2, 1, {});
    chain.state.stream = scriptedStream({t.value});
    moveStep(chain, 0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(chain.state.moveTried[k], k == t.move ? 1 : 0) << "value " << t.value;
  }
}

TEST(MoveStep, AFailedPreconditionDrawsNothingAfterTheSelection) {
  // W = 3, G = 2, M = 3; draws after the selection are scripted so that a proposal is
  // made when the precondition holds, then accepted by the draw 0.
  struct Case {
    const char* what;
    int move;  // 0-based
    int L, start;
    std::vector<int> gaps;
    int draws;  // selection included
  };
  const Case cases[] = {
      {"add at end, cn = M", 0, 20, 0, {0, 0}, 1},
      {"add at end, fewer than W letters behind", 0, 20, 15, {}, 1},
      {"add at end, room", 0, 20, 14, {}, 3},
      {"remove last, one copy", 1, 20, 4, {}, 1},
      {"remove last, two copies", 1, 20, 4, {1}, 2},
      {"block shift, one copy", 2, 20, 4, {}, 1},
      {"block shift, last copy can not move", 2, 10, 4, {0}, 3},
      {"block shift, last copy can move", 2, 20, 4, {1}, 5},
      {"add at start, start below W", 3, 20, 2, {}, 1},
      {"add at start, cn = M", 3, 20, 9, {1, 1}, 1},
      {"add at start, start W", 3, 20, 3, {}, 3},
      {"remove first, one copy", 4, 20, 4, {}, 1},
      {"remove first, two copies", 4, 20, 4, {2}, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Chain chain = flatMoveState(t.L, 3, 3, 2, t.start, t.gaps);
    const std::vector<int> before = segmentOf(chain, 0);
    // Block shift: a = b = 2; the shift draw u = 1 gives its upper bound, never 0 here.
    chain.state.stream = scriptedStream({kSelect[t.move], 0, 0, 10000, 0});
    const RandomStream expected = advancedStream(chain.state.stream, t.draws);
    moveStep(chain, 0);
    EXPECT_EQ(chain.state.moveTried[t.move], 1);
    EXPECT_TRUE(sameStream(expected, chain.state.stream));
    const bool proposed = t.draws > 1 && !(t.move == 2 && t.draws == 3);
    EXPECT_EQ(chain.state.moveAccepted[t.move], proposed ? 1 : 0);
    if (!proposed) {
      EXPECT_EQ(segmentOf(chain, 0), before);
    }
    EXPECT_EQ(segmentInvariantViolation(chain), "");
  }
}

TEST(MoveStep, AcceptanceComparesTheDrawWithTheRatioCappedAtOne) {
  // Flat model and G = 0: adding a copy at the end has ratio Epsilon_1 exactly and
  // removing one has ratio 1 / Epsilon_1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { const char* what; int move; double Epsilon_1; int draw; bool accepted; };
  for (const Case& t : {Case{"ratio 0, draw 0", 0, 0.0, 0, true}, Case{"ratio 0, draw 10001 is 0 too", 0, 0.0, 10001, true},
                        Case{"ratio 0, smallest nonzero draw", 0, 0.0, 1, false},
                        Case{"ratio 0.5, draw 0.5", 0, 0.5, 5000, true}, Case{"ratio 0.5, draw 0.5001", 0, 0.5, 5001, false},
                        Case{"ratio 1, draw 1", 0, 1.0, 10000, true}, Case{"ratio 7, draw 1", 0, 7.0, 10000, true},
                        Case{"infinite ratio, draw 1", 1, 0.0, 10000, true},
                        Case{"ratio not a number, draw 0", 0, nan, 0, false}}) {
    SCOPED_TRACE(t.what);
    Chain chain = flatMoveState(20, 3, 3, 0, 4, t.move == 0 ? std::vector<int>{} : std::vector<int>{0}, t.Epsilon_1);
    const std::vector<int> before = segmentOf(chain, 0);
    const int draws[] = {kSelect[t.move], 0, t.draw};
    chain.state.stream = t.move == 0 ? scriptedStream({draws[0], draws[1], draws[2]}) : scriptedStream({draws[0], draws[2]});
    moveStep(chain, 0);
    EXPECT_EQ(chain.state.moveAccepted[t.move], t.accepted ? 1 : 0);
    EXPECT_EQ(segmentOf(chain, 0) != before, t.accepted);
  }
  EXPECT_EQ(acceptanceProbability(0.0), 0.0);
  EXPECT_EQ(acceptanceProbability(0.25), 0.25);
  EXPECT_EQ(acceptanceProbability(1.0), 1.0);
  EXPECT_EQ(acceptanceProbability(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_FALSE(uniformFromValue(0) <= acceptanceProbability(nan));
}
