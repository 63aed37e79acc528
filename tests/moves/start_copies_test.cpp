// Moves 4 and 5: a copy added in front of the first one, or the first copy dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "move_fixtures.h"
#include "moves/move_step.h"

using namespace kelvor;

// Sweeps the scripted draw over its range and gathers the gaps proposed, so the set of places is
// checked as well as their number n.
TEST(StartCopies, AddedCopyGoesWhereItFitsAndCountsItsPlaces) {
  // W = 3. Flat model and Epsilon 1: the ratio is the number n of places exactly.
  struct Case { const char* what; int G, start; std::vector<int> gaps; int n; };
  // A gap may run from 0 to the smaller of G and start - W, which gives n = min(G, start - W) + 1.
  // Start 4 with G = 2 leaves gaps 0 and 1, so n = 2; start 10 is limited by G, so n = 3. Three
  // gaps mean four copies, which is M here.
  for (const Case& t : {Case{"start below W", 2, 2, {}, 0},
                        Case{"start W: the new copy at 0", 2, 3, {}, 1},
                        Case{"start W + 1", 2, 4, {1}, 2},
                        Case{"start at least G + W", 2, 10, {}, 3},
                        Case{"G = 0", 0, 10, {0}, 1},
                        Case{"cn = M", 2, 10, {0, 0, 0}, 0}}) {
    SCOPED_TRACE(t.what);
    std::set<int> gaps;
    const Chain base = flatMoveState(30, 3, 4, t.G, t.start, t.gaps);
    for (int r = 0; r <= 10000; ++r) {
      Chain chain = base;
      const std::vector<int> copies = copyPositions(chain, 0);
      chain.state.stream = scriptedStream({r});
      // A proposal that can't be made must leave the stream untouched, or later draws would shift.
      const RandomStream after = advancedStream(chain.state.stream, t.n > 0 ? 1 : 0);
      const Proposal made = proposeAddCopyAtStart(chain, 0);
      const Proposal& proposal = made;
      ASSERT_EQ(made.made, t.n > 0);
      ASSERT_TRUE(sameStream(after, chain.state.stream));
      // Without a place the outcome does not depend on r, so one pass is enough.
      if (!made.made) break;
      ASSERT_EQ(made.ratio, t.n);
      ASSERT_EQ(proposal.start, t.start - 3 - proposal.gap);
      gaps.insert(proposal.gap);
      addCopyAtStart(chain, 0, proposal);
      ASSERT_EQ(segmentInvariantViolation(chain), "") << "draw " << r;
      // The old copies keep their letters; the new one is in front.
      std::vector<int> grown = copyPositions(chain, 0);
      EXPECT_EQ(grown.front(), proposal.start);
      grown.erase(grown.begin());
      ASSERT_EQ(grown, copies);
    }
    if (t.n > 0) {
      // n distinct gaps with smallest 0 and largest n - 1 can only be 0 to n - 1, with none left
      // out.
      EXPECT_EQ(static_cast<int>(gaps.size()), t.n);
      EXPECT_EQ(*gaps.begin(), 0);
      EXPECT_EQ(*gaps.rbegin(), t.n - 1);
    }
  }
}

TEST(StartCopies, RemovalDividesByGPlusOneWhateverTheRoom) {
  for (const int G : {0, 1, 3})
    for (const int start : {0, 12}) {
      // With start 0 the shortened segment starts at 3, where only one place fits for the dropped
      // copy, yet the divisor stays G + 1.
      Chain chain = flatMoveState(40, 3, 3, G, start, {0});
      Chain single = flatMoveState(40, 3, 3, G, start, {});
      EXPECT_FALSE(proposeRemoveFirstCopy(single, 0).made);
      const Proposal made = proposeRemoveFirstCopy(chain, 0);
      ASSERT_TRUE(made.made);
      EXPECT_DOUBLE_EQ(made.ratio, 1.0 / (G + 1)) << "G " << G << " start " << start;
    }
}

TEST(StartCopies, AddingToMMinusOneCopiesFillsEveryGapEntry) {
  Chain chain = flatMoveState(30, 3, 3, 2, 10, {1});
  chain.state.stream = scriptedStream({0});  // the farthest place: gap G
  const Proposal proposal = proposeAddCopyAtStart(chain, 0);
  ASSERT_TRUE(proposal.made);
  addCopyAtStart(chain, 0, proposal);
  // Start, copy number, then the gaps: 10 - 3 - 2 = 5, and the new gap 2 goes in front of the old
  // 1.
  EXPECT_EQ(segmentOf(chain, 0), (std::vector<int>{5, 3, 2, 1}));
  // Two copies: removing the first moves the start to the old second copy.
  removeFirstCopy(chain, 0, {});
  // The start moves by W plus the first gap each time: 5 + 3 + 2 = 10, then 10 + 3 + 1 = 14. Gap
  // entries no longer in use read -1.
  removeFirstCopy(chain, 0, {});
  EXPECT_EQ(segmentOf(chain, 0), (std::vector<int>{14, 1, -1, -1}));
}

TEST(StartCopies, AddingThenRemovingRestoresTheSegment) {
  std::mt19937 random(5);
  int proposals = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Chain chain = randomMoveState(random, 1 + trial % 5, 2 + trial % 5, trial % 4);
    const std::vector<int> before = segmentOf(chain, 0);
    const Proposal add = proposeAddCopyAtStart(chain, 0);
    const Proposal& proposal = add;
    if (!add.made) continue;
    ++proposals;
    addCopyAtStart(chain, 0, proposal);
    ASSERT_EQ(segmentInvariantViolation(chain), "") << "trial " << trial;
    const Proposal remove = proposeRemoveFirstCopy(chain, 0);
    ASSERT_TRUE(remove.made);
    // Letter ratios and Epsilon factors cancel between a move and its reverse, leaving n / (G +
    // 1). With G = 3, a product of 0.5 gives n = 2.
    const int n = static_cast<int>(std::lround(add.ratio * remove.ratio * (chain.data->G + 1)));
    EXPECT_NEAR(add.ratio * remove.ratio, double(n) / (chain.data->G + 1), 1e-12 * n);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, chain.data->G + 1);
    removeFirstCopy(chain, 0, remove);
    EXPECT_EQ(segmentOf(chain, 0), before) << "trial " << trial;
  }
  // Trials without room or already at M copies are skipped, so this keeps the test from passing on
  // too few proposals.
  EXPECT_GT(proposals, 100);
}
