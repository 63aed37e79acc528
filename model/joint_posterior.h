#pragma once
// The log of the unnormalized joint posterior of a state, and the best-state record.
//   logPosterior = sum_p [ sum_a lf(k[p][a]) - lf(C + A) ] + sum_a lf(B[a])
//                  - lf(L - C W + A) + (W + 1) lf(A) + C ln Epsilon_1 + G ln Epsilon_2
// with k[p][a] = 1 + count of letter a in column p over all copies, B[a] = letters a
// outside the copies + 1, C copies, G total gap length, L total length, lf(x) = ln((x-1)!).
#include "data/sampler_state.h"

// The score of the state whose column counts are columnTotals (stride A + 1), with C copies
// and G gap letters. Terms are added in the order above; leaves motifLetterTotal holding the
// counted letter totals. Writes no model.
double scoreColumnCounts(SamplerState& state, const int* columnTotals, int C, int G);

// Once per iteration: logPosterior, the all-sequence model, the information terms, and the
// best state when logPosterior reaches maxLogPosterior (iteration 0 always records).
void scoreJointPosterior(SamplerState& state);

// Saves the current segments of every sequence as the best state.
void recordBestState(SamplerState& state);
