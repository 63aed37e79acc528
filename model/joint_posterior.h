#pragma once
// The log of the unnormalized joint posterior of a state, and the best-state record.
//   logPosterior = sum_p [ sum_a lf(k[p][a]) - lf(C + A) ] + sum_a lf(B[a])
//                  - lf(L - C W + A) + (W + 1) lf(A) + C ln Epsilon_1 + totalGaps ln Epsilon_2
// with k[p][a] = 1 + count of letter a in column p over all copies (as read on their
// strands), B[a] = letters a of the lines outside the copies + 1, C copies, totalGaps the total
// gap length, L total length, lf(x) = ln((x-1)!). With a column prior (data/column_prior.h)
// each column's sum_a lf(k[p][a]) - lf(C + A) + lf(A) is its ln M(counts) instead (the
// background keeps its lf(A)).
// With --strands=both each sequence's segment lies on either strand with probability 1/2, and
// the background is that of either strand: A and T one share phi1, C and G one share phi2,
// each letter half of it, (phi1, phi2) ~ Dirichlet(1, 1). Its terms are then
//   sum_pairs lf(B[pair]) - lf(n + 2) + lf(2) - n ln 2,  n = L - C W,
// with B[pair] = letters of the pair outside the copies + 1 (the same whichever strand a copy
// is read on), in place of sum_a lf(B[a]) - lf(L - C W + A) + lf(A), and N ln(1/2) is added
// last. The score is untempered: temperature enters only the acceptance ratios.
#include "model/chain.h"

namespace kelvor {

// The score of the state whose column counts are columnTotals (stride A + 1), with C copies
// and gapTotal gap letters. Terms are added in the order above; leaves motifLetterTotal (A
// entries, working storage) holding the counted letter totals. Writes no model.
double scoreColumnCounts(const DataSet& data, const int* columnTotals, int C, int gapTotal, int* motifLetterTotal);

// The information per parameter of the motif terms of the state whose column counts are
// columnTotals (C copies): sum_p sum_a k[p][a] ln(motif[a][p] / background[a]) with the
// state's own model, / (A - 1) / W; a record's value less its location terms.
double motifInformationPerParameter(const DataSet& data, const int* columnTotals, int C);

// The score of the chain's current segments, from its running totals (after an accepted phase
// shift logPosterior still holds the score before it; this does not). Changes nothing.
double currentLogPosterior(const DataSet& data, const ChainState& state);

// Once per iteration: logPosterior, the all-sequence model, and the best state (segments,
// maxLogPosterior and, see below, informationPerParameter) when logPosterior reaches
// maxLogPosterior (iteration 0 always records; a tie replaces). The iteration's information is
// the terms formed so far (state.information), the pending location terms
// (model/location_sampling.h), then the motif terms
//   + sum_p sum_a k[p][a] ln(motif[a][p] / background[a])   (p outer, a inner).
// With chain.informationEveryIteration it is formed in state.information every iteration and a
// record sets informationPerParameter = (information / (A - 1)) / W. Without, state.information
// is NaN afterwards and a record keeps what its information is formed from (chain.recorded)
// for completeBestInformation. Either way the iteration's pending terms are gone afterwards.
void scoreJointPosterior(Chain& chain);

// Forms the information of the last record kept by scoreJointPosterior, if any, and sets
// best.informationPerParameter from it: the same double as forming it at the record.
void completeBestInformation(Chain& chain);

}  // namespace kelvor
