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

// The first draws of a move step: the move (one uniform draw on the move table), counted as
// tried, and its proposal for sequence i. Returns the move's index, or -1 when no move is drawn
// or its proposal is not made (proposal.made false); the acceptance is the caller's.
int drawMove(Chain& chain, int i, Proposal& proposal);

// Likelihood-ratio product of one copy at position `at` of sequence i, column by column:
// R = (numerator(x, j) * R) / denominator(x, j), motif over background when `adding`,
// background over motif otherwise. Uses the lookup tables filled from the current model.
double copyLetterRatio(const Chain& chain, int i, int at, bool adding);

// The proposals of the moves that add or remove the copy at position `at` of sequence i
// (table index `move`, its reverse `reverse`), with the copy's letter ratio R
// (copyLetterRatio), gap g (the new copy's, or the dropped copy's) and temperature T:
//   adding, n places to draw from:  q = (P(reverse) / P(move)) * n,
//     ratio = pow((Epsilon_2^g * Epsilon_1) * R, 1 / T) * q
//   removing:  q = (P(reverse) / P(move)) / (G + 1), G + 1 in double (the same value as the
//     int sum, also for G = 2147483647),
//     ratio = pow(((1 / Epsilon_1) / Epsilon_2^g) * R, 1 / T) * q
// Both return a made proposal with its ratio; adding also sets the new copy's gap g.
Proposal addCopyProposal(const Chain& chain, int i, int at, int g, int n, int move, int reverse);
Proposal removeCopyProposal(const Chain& chain, int i, int at, int g, int move, int reverse);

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
