/*
 * Derives the copy count, gap total and copy offsets from one segment's gap list, and mirrors a
 * segment in place for reading from the other strand.
 */
#include "data/segment.h"

namespace kelvor {

int getCopyNumber(const int* gapLengths, int count) {
  int g = 0;
  while (g < count && gapLengths[g] != -1) ++g;
  return g + 1;
}

int getGapNumber(const int* gapLengths, int count) {
  int sum = 0;
  for (int g = 0; g < count && gapLengths[g] != -1; ++g) sum += gapLengths[g];
  return sum;
}

int getUnitPosition(const int* gapLengths, int k, int width) {
  if (k == 1) return 0;
  int position = 0;
  for (int g = 0; g < k - 1; ++g) position += gapLengths[g];
  return position + (k - 1) * width;
}

int otherStrandStart(int length, int start, int extent) { return length - start - extent; }

void flipSegment(int length, int width, int& start, int copies, int* gapLengths) {
  // With length 20, width 3, start 2 and gaps 1, 0, three copies span 7 + 3 = 10 letters, so the
  // new start is 8.
  start = otherStrandStart(length, start, getUnitPosition(gapLengths, copies, width) + width);
  reverseGaps(gapLengths, copies);
}

void reverseGaps(int* gapLengths, int copies) {
  for (int a = 0, b = copies - 2; a < b; ++a, --b) {
    const int gap = gapLengths[a];
    gapLengths[a] = gapLengths[b];
    gapLengths[b] = gap;
  }
}

}  // namespace kelvor
