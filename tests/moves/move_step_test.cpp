#include "moves/move_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sampler/iteration.h"
#include "model/joint_posterior.h"
#include "model/phase_shift.h"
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

TEST(MoveStep, InvariantsHoldAfterEveryMoveOfLongRandomRuns) {
  for (unsigned int seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const int N = 1 + random() % 4, W = 1 + random() % 5, M = 1 + random() % 6, G = random() % 4;
    std::vector<std::string> lines;
    for (int j = 0; j < N; ++j)
      lines.push_back(randomDna(random, W + (random() % 3 == 0 ? random() % 3 : random() % (M * (W + G) + 20))));
    const double epsilons[] = {0.2, 1.0, 5.0};
    const double Epsilon_1 = epsilons[random() % 3], Epsilon_2 = epsilons[random() % 3];
    const int RunningMode = static_cast<int>(random() % 3);
    Chain chain = withParameters(testChain(lines, W, M, G, seed % 3 == 0 ? 1 : 0, seed, Epsilon_1, Epsilon_2),
                                 [&](RunParameters& run) { run.RunningMode = RunningMode; });
    for (chain.state.iteration = 0; chain.state.iteration < 300; ++chain.state.iteration) {
      chain.state.information = 0.0;
      for (int i = 0; i < N; ++i) {
        sequenceStep(chain, i);
        const std::string broken = segmentInvariantViolation(chain);
        ASSERT_EQ(broken, "") << "seed " << seed << " iteration " << chain.state.iteration << " after the move of " << i;
      }
      scoreJointPosterior(chain);
      if (chain.state.iteration % chain.data->stepPeriod == 0) proposePhaseShift(chain);
      ASSERT_EQ(segmentInvariantViolation(chain), "") << "seed " << seed << " iteration " << chain.state.iteration;
    }
    int tried = 0;
    for (int k = 0; k < 5; ++k) tried += chain.state.moveTried[k];
    EXPECT_EQ(tried, N * 300) << "seed " << seed;
  }
}

TEST(MoveStep, EveryStructureIsReached) {
  // M = 4, G = 2: 1 + 3 + 9 + 27 = 40 structures of copies and gaps.
  for (const int N : {1, 3}) {
    std::mt19937 random(31 + N);
    std::vector<std::string> lines;
    for (int j = 0; j < N; ++j) lines.push_back(randomDna(random, 30));
    Chain chain = testChain(lines, 2, 4, 2, 0, 8, 1.0, 1.0);
    std::set<std::vector<int>> seen;
    for (chain.state.iteration = 0; chain.state.iteration < 4000 && seen.size() < 40; ++chain.state.iteration) {
      for (int i = 0; i < N; ++i) {
        sequenceStep(chain, i);
        seen.insert(std::vector<int>(gapsOf(*chain.data, chain.state, i), gapsOf(*chain.data, chain.state, i) + 3));
      }
      scoreJointPosterior(chain);
    }
    EXPECT_EQ(seen.size(), 40u) << N << " sequences";
  }
}
