/*
 * Fixes how an array of gap lengths describes a segment: gaps count up to the first -1, there is
 * one copy more than gaps, and a unit starts after the widths and gaps of the units before it.
 */
#include "data/segment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelvor;

TEST(Segment, CountsStopAtTheEndMarker) {
  struct Case { std::vector<int> gaps; int copies, gapSum; };
  for (const Case& t : {Case{{-1, -1, -1}, 1, 0}, Case{{4, -1, -1}, 2, 4}, Case{{4, 0, 7}, 4, 11},
                        Case{{5, -1, 9}, 2, 5}, Case{{2, 0, -1, -1}, 3, 2}, Case{{}, 1, 0}}) {
    const int n = static_cast<int>(t.gaps.size());
    SCOPED_TRACE(testing::PrintToString(t.gaps));
    EXPECT_EQ(getCopyNumber(t.gaps.data(), n), t.copies);
    EXPECT_EQ(getGapNumber(t.gaps.data(), n), t.gapSum);
  }
}

TEST(Segment, UnitPositionsAddGapsAndWidths) {
  const int gaps[] = {2, 0, -1, -1};
  EXPECT_EQ(getUnitPosition(gaps, 1, 3), 0);
  EXPECT_EQ(getUnitPosition(gaps, 2, 3), 5);
  // Units are numbered from 1: 3 + 2 + 3 + 0 = 8.
  EXPECT_EQ(getUnitPosition(gaps, 3, 3), 8);
  // Past the copy number the end marker is added in, as the encoding reads it.
  EXPECT_EQ(getUnitPosition(gaps, 4, 3), 8 + 3 - 1);
}
