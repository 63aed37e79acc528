// Move bounds and factors with a MaximumGapLength near the int range, and the copy bound
// lowered to what the data allows: the same proposals and runs as a bound that just fits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain.h"
#include "sampler/run_loop.h"
#include "sampler/iteration.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "moves/move_step.h"
#include "test_support.h"

namespace {

const std::vector<std::string> kLines = {
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACG",
    "TTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGC",
    "GGATCCTGCAATGCAAGTGCAACCATGGATCGATCGATTACGTAGCTAGT",
};
constexpr int kW = 4;
// With a gap bound this large every gap is limited by the sequence end instead.
const int kFittingG = static_cast<int>(kLines[0].size());

// Sequence 0 with the given start and gaps, its model estimated from the others, as the
// run loop leaves it before the move step.
Chain readyForMove(int G, int start, const std::vector<int>& gaps) {
  Chain chain = testChain(kLines, kW, 4, G, 0, 11);
  countSegment(*chain.data, chain.state, 0, -1);
  chain.state.segmentStart[0] = start;
  for (std::size_t g = 0; g < gaps.size(); ++g) gapsOf(*chain.data, chain.state, 0)[g] = gaps[g];
  chain.state.copyNumber[0] = static_cast<int>(gaps.size()) + 1;
  estimateLeaveOneOut(*chain.data, chain.state, 0);
  fillLookupTables(*chain.data, chain.state.model, chain.work);
  return chain;
}

}  // namespace

TEST(GapBounds, AddingACopyWithAHugeGapBoundDrawsAsWithOneThatJustFits) {
  for (int start : {0, 9, 20}) {
    SCOPED_TRACE(start);
    Chain fits = readyForMove(kFittingG, start, {2});
    Chain huge = readyForMove(INT_MAX, start, {2});
    const Proposal a = proposeAddCopyAtEnd(fits, 0);
    const Proposal b = proposeAddCopyAtEnd(huge, 0);
    const Proposal &endFits = a, &endHuge = b;
    ASSERT_TRUE(a.made);
    ASSERT_TRUE(b.made);
    EXPECT_EQ(endHuge.gap, endFits.gap);
    EXPECT_GE(endHuge.gap, 0);
    EXPECT_EQ(b.ratio, a.ratio);

    Chain fits2 = readyForMove(kFittingG, start + kW, {2});
    Chain huge2 = readyForMove(INT_MAX, start + kW, {2});
    const Proposal c = proposeAddCopyAtStart(fits2, 0);
    const Proposal d = proposeAddCopyAtStart(huge2, 0);
    const Proposal &startFits = c, &startHuge = d;
    ASSERT_TRUE(c.made);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(startHuge.start, startFits.start);
    EXPECT_EQ(startHuge.gap, startFits.gap);
    EXPECT_GE(startHuge.start, 0);
    EXPECT_EQ(d.ratio, c.ratio);
  }
}

TEST(GapBounds, RemovingACopyDividesByTheGapChoicesEvenAtTheIntLimit) {
  // The reverse proposal chooses among G + 1 gaps: the ratio scales with 1 / (G + 1).
  for (bool last : {true, false}) {
    SCOPED_TRACE(last ? "last copy" : "first copy");
    Chain fits = readyForMove(kFittingG, 5, {3, 1});
    Chain huge = readyForMove(INT_MAX, 5, {3, 1});
    const Proposal a = last ? proposeRemoveLastCopy(fits, 0) : proposeRemoveFirstCopy(fits, 0);
    const Proposal b = last ? proposeRemoveLastCopy(huge, 0) : proposeRemoveFirstCopy(huge, 0);
    ASSERT_TRUE(a.made && b.made);
    EXPECT_TRUE(std::isfinite(b.ratio));
    EXPECT_GT(b.ratio, 0.0);
    const double expected = a.ratio * (kFittingG + 1.0) / 2147483648.0;
    EXPECT_NEAR(b.ratio, expected, 1e-12 * expected);
  }
}

TEST(GapBounds, AHugeCopyBoundRunsAsTheBoundTheDataAllows) {
  // No line of 50 letters holds more than 12 copies of 4: a bound of 13 never stops a move.
  const int reachable = 50 / kW + 1;
  std::string reports[3];
  const int bounds[3] = {reachable, 1000000, INT_MAX};
  for (int k = 0; k < 3; ++k) {
    Chain chain = withParameters(testChain(kLines, kW, bounds[k], 3, 0, 5, 5.0, 2.0),
                                 [](RunParameters& run) { run.IterationNumber = 60; });
    EXPECT_EQ(chain.data->M, reachable);
    runChain(chain, {});
    EXPECT_EQ(segmentInvariantViolation(chain), "");
    std::ostringstream summary;
    for (int j = 0; j < chain.data->N; ++j) {
      summary << chain.best.bestSegmentStart[j] << ' ' << chain.best.bestCopyNumber[j] << ':';
      for (int g = 0; g < chain.data->gapCount(j); ++g) summary << ' ' << bestGapsOf(*chain.data, chain.best, j)[g];
      summary << '\n';
    }
    summary << chain.best.maxLogPosterior;
    reports[k] = summary.str();
  }
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(reports[2], reports[0]);
}
