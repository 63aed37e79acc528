// Moves 1 and 2: a copy added behind the last one, or the last copy dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "move_fixtures.h"
#include "moves/move_step.h"

TEST(EndCopies, AddedCopyGoesWhereItFitsAndCountsItsPlaces) {
  // Flat model and Epsilon 1: the ratio is the number n of places exactly.
  struct Case { const char* what; int L, G, start; std::vector<int> gaps; int n; };
  for (const Case& t : {Case{"exactly W letters behind the last copy", 12, 2, 3, {0}, 1},
                        Case{"W + 1 letters behind", 10, 2, 3, {}, 2},
                        Case{"room for G + W letters", 20, 2, 0, {}, 3},
                        Case{"G = 0", 20, 0, 0, {}, 1},
                        Case{"fewer than W letters behind", 8, 2, 3, {}, 0},
                        Case{"cn = M", 30, 2, 0, {1, 0, 2}, 0}}) {
    SCOPED_TRACE(t.what);
    std::set<int> gaps;
    const SamplerState base = flatMoveState(t.L, 3, 4, t.G, t.start, t.gaps);
    for (int r = 0; r <= 10000; ++r) {
      SamplerState state = base;
      state.stream = scriptedStream({r});
      const RandomStream after = advancedStream(state.stream, t.n > 0 ? 1 : 0);
      EndCopyProposal proposal{};
      const Proposal made = proposeAddCopyAtEnd(state, 0, proposal);
      ASSERT_EQ(made.made, t.n > 0);
      ASSERT_TRUE(sameStream(after, state.stream));
      if (!made.made) break;
      ASSERT_EQ(made.ratio, t.n);
      gaps.insert(proposal.gap);
      addCopyAtEnd(state, 0, proposal);
      ASSERT_EQ(segmentInvariantViolation(state), "") << "draw " << r;
    }
    if (t.n > 0) {
      EXPECT_EQ(static_cast<int>(gaps.size()), t.n);
      EXPECT_EQ(*gaps.begin(), 0);
      EXPECT_EQ(*gaps.rbegin(), t.n - 1);
    }
  }
}

TEST(EndCopies, RemovalDividesByGPlusOneWhateverTheRoom) {
  for (const int G : {0, 1, 3})
    for (const int L : {9, 40}) {
      SamplerState state = flatMoveState(L, 3, 3, G, 0, {0});
      SamplerState single = flatMoveState(L, 3, 3, G, 0, {});
      EXPECT_FALSE(proposeRemoveLastCopy(single, 0).made);
      const Proposal made = proposeRemoveLastCopy(state, 0);
      ASSERT_TRUE(made.made);
      EXPECT_DOUBLE_EQ(made.ratio, 1.0 / (G + 1)) << "G " << G << " L " << L;
    }
}

TEST(EndCopies, TheLastFreeGapEntryIsFilledWithoutAnEndMarker) {
  SamplerState state = flatMoveState(30, 3, 3, 2, 0, {1});
  state.stream = scriptedStream({10000});
  EndCopyProposal proposal{};
  ASSERT_TRUE(proposeAddCopyAtEnd(state, 0, proposal).made);
  addCopyAtEnd(state, 0, proposal);
  EXPECT_EQ(segmentOf(state, 0), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_FALSE(proposeAddCopyAtEnd(state, 0, proposal).made);
  removeLastCopy(state, 0);
  removeLastCopy(state, 0);
  EXPECT_EQ(segmentOf(state, 0), (std::vector<int>{0, 1, -1, -1}));
}

TEST(EndCopies, AddingThenRemovingRestoresTheSegment) {
  std::mt19937 random(4);
  int proposals = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SamplerState state = randomMoveState(random, 1 + trial % 5, 2 + trial % 5, trial % 4);
    const std::vector<int> before = segmentOf(state, 0);
    const std::vector<int> copies = copyPositions(state, 0);
    EndCopyProposal proposal{};
    const Proposal add = proposeAddCopyAtEnd(state, 0, proposal);
    if (!add.made) continue;
    ++proposals;
    addCopyAtEnd(state, 0, proposal);
    ASSERT_EQ(segmentInvariantViolation(state), "") << "trial " << trial;
    std::vector<int> grown = copyPositions(state, 0);
    grown.pop_back();
    EXPECT_EQ(grown, copies);
    // The reverse move's ratio undoes the letters and the prior: only n / (G + 1) is left.
    const Proposal remove = proposeRemoveLastCopy(state, 0);
    ASSERT_TRUE(remove.made);
    const int n = static_cast<int>(std::lround(add.ratio * remove.ratio * (state.G + 1)));
    EXPECT_NEAR(add.ratio * remove.ratio, double(n) / (state.G + 1), 1e-12 * n);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, state.G + 1);
    removeLastCopy(state, 0);
    EXPECT_EQ(segmentOf(state, 0), before) << "trial " << trial;
  }
  EXPECT_GT(proposals, 100);
}
