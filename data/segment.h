#pragma once
// One repeat segment per sequence: segmentStart, copyNumber, gapLengths
// (MaximumCopyNumber - 1 entries: the gaps in use, then -1 as the end marker).
// Invariants kept by every writer, for every sequence j:
//   1 <= copyNumber[j] <= MaximumCopyNumber;
//   copyNumber[j] == getCopyNumber(gapLengths[j], M - 1);
//   every gap in use lies in 0 .. MaximumGapLength;
//   segmentStart[j] >= 0 and segmentStart[j] + copyNumber[j] * W + gap sum <= sequenceLength[j].

// 1 + the index of the first -1 among entries 0 .. count - 1; count + 1 when there is none.
int getCopyNumber(const int* gapLengths, int count);

// Sum of the entries before the first -1 (and before count).
int getGapNumber(const int* gapLengths, int count);

// Offset of copy k (1-based) from the start: 0 for k == 1, else the first
// k - 1 gaps plus (k - 1) * width. Callers pass 1 <= k <= copy number;
// count is not used.
int getUnitPosition(const int* gapLengths, int count, int k, int width);
