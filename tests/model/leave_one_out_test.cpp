/*
 * Checks the motif and background estimate that leaves one sequence out, against counts taken
 * directly from the other lines. The running totals cover every sequence, so the left-out segment
 * is subtracted before each estimate and added back afterwards. Comparisons with the hand count
 * are bit for bit, which also shows that the left-out segment's placement has no influence.
 */
#include "model/leave_one_out.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "moves/move_fixtures.h"
#include "test_support.h"

namespace {

// The model without sequence i, counted from the lines by the estimation's own formulas.
void modelByHand(const Chain& chain, int i, std::vector<double>& motif, std::vector<double>& background) {
  // Only the motif counts start at 1; the background adds its 1 in the final formula. With no
  // other sequence, C and L stay 0 and every entry becomes 100 / A.
  const int A = chain.data->A, W = chain.data->W, type = chain.data->parameters.SequenceType;
  std::vector<int> count(W * A, 1), all(A, 0), inCopies(A, 0);
  int C = 0, L = 0;
  for (int j = 0; j < chain.data->N; ++j) {
    if (j == i) continue;
    const std::string& line = chain.data->sequences[j];
    L += chain.data->sequenceLength[j];
    C += chain.state.copyNumber[j];
    for (char x : line) adder(all.data(), x, type);
    for (int c = 1; c <= chain.state.copyNumber[j]; ++c)
      for (int p = 0; p < W; ++p) {
        const char x = line[chain.state.segmentStart[j] + getUnitPosition(gapsOf(*chain.data, chain.state, j), c, W) + p];
        adder(count.data() + p * A, x, type);
        adder(inCopies.data(), x, type);
      }
  }
  motif.assign(A * W, 0.0);
  background.assign(A, 0.0);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) motif[a * W + p] = (double(count[p * A + a]) / double(C + A)) * 100.0;
  for (int a = 0; a < A; ++a)
    background[a] = (double(all[a] - inCopies[a] + 1) / double(L + A - C * W)) * 100.0;
}

// The estimation as the run loop makes it: sequence i's copies taken out of the totals.
void estimateWithout(Chain& chain, int i) {
  // The segment must not move between the two countSegment calls, or the second would add back
  // other letters than the first removed and leave the totals wrong for later estimates.
  countSegment(*chain.data, chain.state, i, -1);
  estimateLeaveOneOut(*chain.data, chain.state, i);
  countSegment(*chain.data, chain.state, i, +1);
}


}  // namespace

TEST(LeaveOneOut, ASingleSequenceGivesTheFlatModel) {
  for (const int SequenceType : {0, 1}) {
    Chain chain = testChain({"ACGTTGCANNACGTACGTTT"}, 4, 3, 2, SequenceType);
    // Three copies of width 4 with gaps 1 and 0 span 13 characters from position 5, which fits the
    // line of 20.
    placeSegment(chain, 0, 5, {1, 0});
    estimateWithout(chain, 0);
    const double flat = 100.0 / chain.data->A;
    for (double entry : chain.state.model.motifMatrix) EXPECT_DOUBLE_EQ(entry, flat);
    for (double entry : chain.state.model.background) EXPECT_DOUBLE_EQ(entry, flat);
  }
}

TEST(LeaveOneOut, MatchesCountingByHandAndIgnoresTheLeftOutSegment) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 30; ++trial) {
    Chain chain = randomLinesChain(random, 2 + trial % 4, trial % 2);
    const int i = random() % chain.data->N;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", left out " + std::to_string(i));
    std::vector<double> motif, background;
    // Counted once per trial: the reference skips sequence i, so it stays valid while only that
    // segment is moved below.
    modelByHand(chain, i, motif, background);
    estimateWithout(chain, i);
    EXPECT_EQ(chain.state.model.motifMatrix, motif);
    EXPECT_EQ(chain.state.model.background, background);
    // Sequence i placed anywhere, with any structure: the same bits.
    for (int again = 0; again < 5; ++again) {
      placeRandomSegment(chain, i, random);
      estimateWithout(chain, i);
      EXPECT_EQ(chain.state.model.motifMatrix, motif);
      EXPECT_EQ(chain.state.model.background, background);
    }
  }
}
