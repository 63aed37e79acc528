#pragma once
// Motif and background estimates, in percent, with one pseudocount per letter:
//   motifMatrix[a][p] = ((count of a in column p over the counted copies + 1) / (copies + A)) * 100
//   background[a]     = ((letters a outside those copies + 1) / (length - copies * W + A)) * 100
// where "outside" is the composition minus the copies' letters (gap letters are background).
#include "data/sampler_state.h"

// Writes motifMatrix, motifLetterTotal and background from columnTotals (stride A + 1, counting
// exactly the copies of the sequences included), their copy total, their length total and
// their composition per letter.
void writeModel(SamplerState& state, const int* columnTotals, int copies, int length,
                const int* composition);

// The model from every sequence but i. Requires columnTotals to exclude sequence i's copies
// (the run loop takes them out before and puts them back after i's steps).
void estimateLeaveOneOut(SamplerState& state, int i);
