#pragma once
// One repeat segment per sequence: segmentStart, copyNumber, gapLengths
// (a fixed number of entries per sequence, at least the copies that fit less one: the gaps
// in use, then -1 as the end marker; entry k is the gap between copies k + 1 and k + 2).
// Invariants kept by every writer, for every sequence j:
//   1 <= copyNumber[j] <= MaximumCopyNumber;
//   copyNumber[j] == getCopyNumber(gapLengths[j], M - 1);
//   every gap in use lies in 0 .. MaximumGapLength;
//   segmentStart[j] >= 0 and segmentStart[j] + copyNumber[j] * W + gap sum <= sequenceLength[j].

namespace kelvor {

// 1 + the index of the first -1 among entries 0 .. count - 1; count + 1 when there is none.
int getCopyNumber(const int* gapLengths, int count);

// Sum of the entries before the first -1 (and before count).
int getGapNumber(const int* gapLengths, int count);

// Offset of copy k (1-based) from the start: 0 for k == 1, else the first
// k - 1 gaps plus (k - 1) * width. Reads entries 0 .. k - 2 whatever they hold (no entry
// count is needed): callers pass 1 <= k <= the copy number, so the end marker is never
// added in.
int getUnitPosition(const int* gapLengths, int k, int width);

// The same letters read from the other strand of a line of `length` letters: a segment of
// `copies` copies whose extent (copies * width + its gaps) starts at `start` starts at
// length - start - extent there, its gaps in the reverse order (entries 0 .. copies - 2 of
// gapLengths reversed in place). Applied twice, it gives the segment back.
int otherStrandStart(int length, int start, int extent);
void reverseGaps(int* gapLengths, int copies);

// Both at once: the segment at start with `copies` copies of `width` letters and gapLengths
// read from the other strand (start and gaps rewritten).
void flipSegment(int length, int width, int& start, int copies, int* gapLengths);

}  // namespace kelvor
