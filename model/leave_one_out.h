#pragma once
// Motif and background estimates, in percent, with one pseudocount per letter:
//   motifMatrix[a][p] = ((count of a in column p over the counted copies + 1) / (copies + A)) * 100
//   background[a]     = ((letters a outside those copies + 1) / (length - copies * W + A)) * 100
// where "outside" is the composition minus the copies' letters (gap letters are background).
// With two strands the background is that of either strand (model/joint_posterior.h):
//   background[a]     = ((letters a or comp a outside those copies + 1) / (length - copies * W + 2)) * 50
// (a copy read on the reverse strand takes letters of the same pairs out as it gives the motif).
// With a column prior (data/column_prior.h) the motif column is its predictive P(a | counts) * 100.
#include "data/chain_state.h"
#include "data/data_set.h"

namespace kelvor {

// Writes model from columnTotals (stride A + 1, counting exactly the copies of the sequences
// included), their copy total, their length total and their composition per letter.
void writeModel(const DataSet& data, const int* columnTotals, int copies, int length, const int* composition,
                ModelEstimate& model);

// The model from every sequence but i, into state.model. Requires columnTotals to exclude
// sequence i's copies (the iteration takes them out before i's steps and puts them back after).
void estimateLeaveOneOut(const DataSet& data, ChainState& state, int i);

}  // namespace kelvor
