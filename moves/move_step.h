#pragma once
// One Metropolis-Hastings structure move per sequence and iteration (moves/move_table.h).
// Draws, in order: the selection draw; the move's own randomab draws (none when its
// precondition fails); the acceptance draw (none when the move proposes nothing). A
// proposal is accepted when that draw is at most min(r, 1); a ratio that is not a number is
// rejected, an infinite one accepted.
#include "model/chain.h"
#include "moves/move_table.h"

namespace kelvor {

// Index 0..4 chosen by the draw u among moveCdf (the first k with u <= moveCdf[k]), or -1.
int chooseMove(const double* moveCdf, double u);

// Acceptance probability min(r, 1.0): r unless 1.0 is strictly less than r.
double acceptanceProbability(double ratio);

// The move step for sequence i: fills the lookup tables from chain.state.model first.
void moveStep(Chain& chain, int i);

// The same on lookup tables the caller has filled from the current model (fillLookupTables).
void moveStepOnTables(Chain& chain, int i);

// Likelihood-ratio product of one copy at position `at` of sequence i, column by column:
// R = (numerator(x, j) * R) / denominator(x, j), motif over background when `adding`,
// background over motif otherwise. Uses the lookup tables filled from the current model.
double copyLetterRatio(const Chain& chain, int i, int at, bool adding);

// Ratios of the moves that add or remove one copy, with letter ratio R (copyLetterRatio),
// gap g (the new copy's, or the dropped copy's), Hastings factor q and temperature T:
//   adding:   pow((Epsilon_2^g * Epsilon_1) * R, 1 / T) * q
//   removing: pow(((1 / Epsilon_1) / Epsilon_2^g) * R, 1 / T) * q
double addCopyRatio(const RunParameters& run, double temperature, int g, double R, double q);
double removeCopyRatio(const RunParameters& run, double temperature, int g, double R, double q);

// The five moves (table order). Each propose* tests its precondition, draws its proposal and
// returns its ratio; the apply function writes the accepted proposal.
Proposal proposeAddCopyAtEnd(Chain& chain, int i);
void addCopyAtEnd(Chain& chain, int i, const Proposal& proposal);
Proposal proposeRemoveLastCopy(Chain& chain, int i);
void removeLastCopy(Chain& chain, int i, const Proposal& proposal);
Proposal proposeShiftCopyBlock(Chain& chain, int i);
void shiftCopyBlock(Chain& chain, int i, const Proposal& proposal);
Proposal proposeAddCopyAtStart(Chain& chain, int i);
void addCopyAtStart(Chain& chain, int i, const Proposal& proposal);
Proposal proposeRemoveFirstCopy(Chain& chain, int i);
void removeFirstCopy(Chain& chain, int i, const Proposal& proposal);

}  // namespace kelvor
