// Moves 1 and 2: a copy added behind the last one, or the last copy dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "move_fixtures.h"
#include "moves/move_step.h"

using namespace kelvor;

// Each case's n follows from the room behind the last copy: with r letters left and fewer than M
// copies, n is min(G, r - W) + 1, or 0 when r < W. For L = 10, start 3 and one copy of W = 3, r is
// 4, so gaps 0 and 1 fit and n = 2.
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
    const Chain base = flatMoveState(t.L, 3, 4, t.G, t.start, t.gaps);
    // Sweeping the scripted value over 0 .. 10000 reaches both ends of the gap range, and each
    // pass starts from a fresh copy of base, so an added copy never carries over.
    for (int r = 0; r <= 10000; ++r) {
      Chain chain = base;
      chain.state.stream = scriptedStream({r});
      // A proposal that can be made takes one value off the stream; a refused one must leave the
      // stream untouched.
      const RandomStream after = advancedStream(chain.state.stream, t.n > 0 ? 1 : 0);
      const Proposal made = proposeAddCopyAtEnd(chain, 0);
      const Proposal& proposal = made;
      ASSERT_EQ(made.made, t.n > 0);
      ASSERT_TRUE(sameStream(after, chain.state.stream));
      // Refusal depends on the state alone, which is the same for every r, so one pass settles it.
      if (!made.made) break;
      ASSERT_EQ(made.ratio, t.n);
      gaps.insert(proposal.gap);
      addCopyAtEnd(chain, 0, proposal);
      ASSERT_EQ(segmentInvariantViolation(chain), "") << "draw " << r;
    }
    if (t.n > 0) {
      // n distinct gaps with minimum 0 and maximum n - 1 can only be the full set 0 .. n - 1.
      EXPECT_EQ(static_cast<int>(gaps.size()), t.n);
      EXPECT_EQ(*gaps.begin(), 0);
      EXPECT_EQ(*gaps.rbegin(), t.n - 1);
    }
  }
}

TEST(EndCopies, RemovalDividesByGPlusOneWhateverTheRoom) {
  for (const int G : {0, 1, 3})
    for (const int L : {9, 40}) {
      Chain chain = flatMoveState(L, 3, 3, G, 0, {0});
      Chain single = flatMoveState(L, 3, 3, G, 0, {});
      // A segment keeps at least one copy, so a lone copy cannot be dropped.
      EXPECT_FALSE(proposeRemoveLastCopy(single, 0).made);
      const Proposal made = proposeRemoveLastCopy(chain, 0);
      ASSERT_TRUE(made.made);
      EXPECT_DOUBLE_EQ(made.ratio, 1.0 / (G + 1)) << "G " << G << " L " << L;
    }
}

TEST(EndCopies, TheLastFreeGapEntryIsFilledWithoutAnEndMarker) {
  Chain chain = flatMoveState(30, 3, 3, 2, 0, {1});
  // The top draw picks the largest gap, here G = 2, which fills the second and last gap entry.
  chain.state.stream = scriptedStream({10000});
  const Proposal proposal = proposeAddCopyAtEnd(chain, 0);
  ASSERT_TRUE(proposal.made);
  addCopyAtEnd(chain, 0, proposal);
  EXPECT_EQ(segmentOf(chain, 0), (std::vector<int>{0, 3, 1, 2}));
  // The segment ends at letter 12 of 30, so it is M = 3 that refuses another copy, not the room.
  EXPECT_FALSE(proposeAddCopyAtEnd(chain, 0).made);
  removeLastCopy(chain, 0, {});
  removeLastCopy(chain, 0, {});
  EXPECT_EQ(segmentOf(chain, 0), (std::vector<int>{0, 1, -1, -1}));
}

TEST(EndCopies, AddingThenRemovingRestoresTheSegment) {
  std::mt19937 random(4);
  int proposals = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Chain chain = randomMoveState(random, 1 + trial % 5, 2 + trial % 5, trial % 4);
    const std::vector<int> before = segmentOf(chain, 0);
    const std::vector<int> copies = copyPositions(chain, 0);
    const Proposal add = proposeAddCopyAtEnd(chain, 0);
    const Proposal& proposal = add;
    if (!add.made) continue;
    ++proposals;
    addCopyAtEnd(chain, 0, proposal);
    ASSERT_EQ(segmentInvariantViolation(chain), "") << "trial " << trial;
    std::vector<int> grown = copyPositions(chain, 0);
    grown.pop_back();
    EXPECT_EQ(grown, copies);
    // The reverse move's ratio undoes the letters and the prior: only n / (G + 1) is left.
    const Proposal remove = proposeRemoveLastCopy(chain, 0);
    ASSERT_TRUE(remove.made);
    // n is recovered from the ratios: with G = 2 and two fitting places the product is 2/3, and
    // times 3 gives 2.
    const int n = static_cast<int>(std::lround(add.ratio * remove.ratio * (chain.data->G + 1)));
    EXPECT_NEAR(add.ratio * remove.ratio, double(n) / (chain.data->G + 1), 1e-12 * n);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, chain.data->G + 1);
    removeLastCopy(chain, 0, remove);
    EXPECT_EQ(segmentOf(chain, 0), before) << "trial " << trial;
  }
  // Trials without a possible addition are skipped above, so this keeps the test from passing on
  // too few.
  EXPECT_GT(proposals, 100);
}
