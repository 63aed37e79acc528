#pragma once
// Motif and background estimates, in percent, with one pseudocount per letter:
//   motifMatrix[a][p] = ((count of a in column p over the counted copies + 1) / (copies + A)) * 100
//   background[a]     = ((letters a outside those copies + 1) / (length - copies * W + A)) * 100
// where "outside" is the composition minus the copies' letters (gap letters are background;
// a copy on the reverse strand takes the line's own letters, the complements of those it gives
// the motif, out of the background: data/data_set.h, backgroundLetters).
// With a column prior (data/column_prior.h) the motif column is its predictive P(a | counts) * 100.
#include "data/chain_state.h"
#include "data/data_set.h"

namespace kelvor {

// Writes model from columnTotals (stride A + 1, counting exactly the copies of the sequences
// included), their copy total, their length total and their background letters per letter
// before the copies are taken out (backgroundLetters: their composition with one strand).
void writeModel(const DataSet& data, const int* columnTotals, int copies, int length, const int* composition,
                ModelEstimate& model);

// The model from every sequence but i, into state.model. Requires columnTotals to exclude
// sequence i's copies (the iteration takes them out before i's steps and puts them back after).
void estimateLeaveOneOut(const DataSet& data, ChainState& state, int i);

}  // namespace kelvor
