// Move 3: a block of copies a .. b (never copy 1) shifted by d letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "move_fixtures.h"
#include "moves/move_step.h"

using namespace kelvor;

namespace {

// Every nonzero d that keeps the shifted segment valid: gaps in 0 .. G, inside the line.
std::set<int> admissibleShifts(const Chain& chain, int a, int b) {
  std::set<int> shifts;
  Chain shifted = chain;
  for (int d = -chain.data->sequenceLength[0]; d <= chain.data->sequenceLength[0]; ++d) {
    if (d == 0) continue;
    shifted.state.gapLengths = chain.state.gapLengths;
    Proposal block;
    block.a = a;
    block.b = b;
    block.d = d;
    shiftCopyBlock(shifted, 0, block);
    if (segmentInvariantViolation(shifted).empty()) shifts.insert(d);
  }
  return shifts;
}

struct BlockCase {
  const char* what;
  int L, G, start;
  std::vector<int> gaps;
  int a, b;
};

// W = 3, M = 5.
const BlockCase kBlocks[] = {
    {"cn = 2: the last copy alone, room behind", 30, 3, 2, {1}, 2, 2},
    {"cn = 2, no room behind", 10, 3, 3, {1}, 2, 2},
    {"an inner copy", 40, 3, 0, {1, 2, 0}, 2, 2},
    {"an inner block", 40, 3, 0, {2, 0, 1, 3}, 3, 4},
    {"a block ending the segment", 24, 3, 4, {0, 3, 1}, 3, 4},
    {"an inner copy between gaps of 0", 40, 3, 0, {0, 0, 2}, 2, 2},
    {"an inner copy between gaps of G", 40, 3, 0, {3, 3}, 2, 2},
    {"the last copy, touching, no room behind", 10, 3, 1, {0, 0}, 3, 3},
    {"G = 0", 40, 0, 0, {0, 0, 0}, 2, 4},
};

int selectValue(int a, int b, int value) { return valueForRandomab(a, b, value); }

}  // namespace

TEST(BlockShift, ProposesExactlyTheShiftsThatKeepTheSegmentValid) {
  for (const BlockCase& t : kBlocks) {
    SCOPED_TRACE(t.what);
    const Chain base = flatMoveState(t.L, 3, 5, t.G, t.start, t.gaps);
    const int cn = base.state.copyNumber[0];
    const int ra = selectValue(2, cn, t.a), rb = selectValue(t.a, cn, t.b);
    const std::set<int> admissible = admissibleShifts(base, t.a, t.b);
    std::set<int> proposed;
    Chain chain = base;  // a proposal changes nothing but the stream
    for (int r = 0; r <= 10000; ++r) {
      // A d of 0 is drawn again; the redraws take the lowest, then the highest value.
      chain.state.stream = scriptedStream({ra, rb, r, 0, 10000});
      const RandomStream afterBlock = advancedStream(chain.state.stream, 2);
      const Proposal made = proposeShiftCopyBlock(chain, 0);
      const Proposal& proposal = made;
      if (admissible.empty()) {
        ASSERT_FALSE(made.made);
        ASSERT_TRUE(sameStream(afterBlock, chain.state.stream));
        break;
      }
      ASSERT_TRUE(made.made);
      ASSERT_EQ(proposal.a, t.a);
      ASSERT_EQ(proposal.b, t.b);
      ASSERT_NE(proposal.d, 0);
      ASSERT_EQ(made.ratio, 1.0);  // flat model: every motif entry the same
      proposed.insert(proposal.d);
    }
    EXPECT_EQ(proposed, admissible);
  }
}

TEST(BlockShift, AZeroShiftIsDrawnAgain) {
  // Last copy of two with gap 1, room behind: d in -1 .. 2, and some middle draws give 0.
  const Chain base = flatMoveState(30, 3, 5, 3, 2, {1});
  const int zero = valueForRandomab(-1, 2, 0);
  ASSERT_GE(zero, 0);
  Chain chain = base;
  chain.state.stream = scriptedStream({0, 0, zero, zero, 10000});
  const RandomStream expected = advancedStream(chain.state.stream, 5);
  const Proposal proposal = proposeShiftCopyBlock(chain, 0);
  ASSERT_TRUE(proposal.made);
  EXPECT_EQ(proposal.d, 2);  // the draw u = 1 gives the upper bound
  EXPECT_TRUE(sameStream(expected, chain.state.stream));
}

TEST(BlockShift, ShiftingBackRestoresTheGaps) {
  std::mt19937 random(12);
  int shifts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Chain chain = randomMoveState(random, 1 + trial % 4, 2 + trial % 5, trial % 4);
    const std::vector<int> before = segmentOf(chain, 0);
    const int endBefore = copyPositions(chain, 0).back();
    const Proposal forward = proposeShiftCopyBlock(chain, 0);
    const Proposal& proposal = forward;
    if (!forward.made) continue;
    ++shifts;
    shiftCopyBlock(chain, 0, proposal);
    ASSERT_EQ(segmentInvariantViolation(chain), "") << "trial " << trial;
    EXPECT_EQ(chain.state.segmentStart[0], before[0]);
    EXPECT_EQ(chain.state.copyNumber[0], before[1]);
    if (proposal.b < chain.state.copyNumber[0]) {
      EXPECT_EQ(copyPositions(chain, 0).back(), endBefore);
    }
    // The shift back is admissible, and its ratio is the inverse.
    EXPECT_EQ(admissibleShifts(chain, proposal.a, proposal.b).count(-proposal.d), 1u);
    // The stream values that draw the same block and -d within the new bounds.
    Chain back = chain;
    const std::set<int> shiftsBack = admissibleShifts(chain, proposal.a, proposal.b);
    const int lo = std::min(*shiftsBack.begin(), 0), hi = std::max(*shiftsBack.rbegin(), 0);
    back.state.stream = scriptedStream({valueForRandomab(2, chain.state.copyNumber[0], proposal.a),
                                  valueForRandomab(proposal.a, chain.state.copyNumber[0], proposal.b),
                                  valueForRandomab(lo, hi, -proposal.d)});
    const Proposal backward = proposeShiftCopyBlock(back, 0);
    const Proposal& reverse = backward;
    ASSERT_TRUE(backward.made);
    ASSERT_EQ(reverse.d, -proposal.d);
    EXPECT_NEAR(forward.ratio * backward.ratio, 1.0, 1e-12);
    shiftCopyBlock(chain, 0, reverse);
    EXPECT_EQ(segmentOf(chain, 0), before) << "trial " << trial;
  }
  EXPECT_GT(shifts, 100);
}
