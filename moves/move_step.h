#pragma once
// One Metropolis-Hastings structure move per sequence and iteration.
// Move m (1..5) uses index m - 1 of moveCdf, moveTried and moveAccepted:
//   1 addCopyAtEnd, 2 removeLastCopy, 3 shiftCopyBlock, 4 addCopyAtStart, 5 removeFirstCopy.
// Draws, in order: the selection draw; the move's own randomab draws (none when its
// precondition fails); the acceptance draw. A proposal is accepted when the draw is at
// most min(r, 1); a ratio that is not a number is rejected.
#include "data/sampler_state.h"

// What a move hands to the common rule: whether it proposes anything, and its ratio.
struct Proposal {
  bool made = false;
  double ratio = 0.0;
};

// Index 0..4 chosen by the draw u among moveCdf (u <= moveCdf[k]), or -1.
int chooseMove(const double* moveCdf, double u);

// Acceptance probability min(r, 1.0): r unless 1.0 is strictly less than r.
double acceptanceProbability(double ratio);

// The move step for sequence i.
void moveStep(SamplerState& state, int i);

// The same on lookup tables the caller has filled from the current model (fillLookupTables).
void moveStepOnTables(SamplerState& state, int i);

// Likelihood-ratio product of one copy at position `at` of sequence i, column by column:
// R = (numerator(x, j) * R) / denominator(x, j), motif over background when `adding`,
// background over motif otherwise. Uses the lookup tables filled from the current model.
double copyLetterRatio(const SamplerState& state, int i, int at, bool adding);

// Ratios of the moves that add or remove one copy, with letter ratio R (copyLetterRatio),
// gap g (the new copy's, or the dropped copy's) and Hastings factor q:
//   adding:   pow((Epsilon_2^g * Epsilon_1) * R, 1 / temperature) * q
//   removing: pow(((1 / Epsilon_1) / Epsilon_2^g) * R, 1 / temperature) * q
double addCopyRatio(const RunParameters& run, int g, double R, double q);
double removeCopyRatio(const RunParameters& run, int g, double R, double q);

// The five moves. Each tests its precondition, draws its proposal and returns its ratio;
// apply* writes the accepted proposal.
struct EndCopyProposal { int gap; };
Proposal proposeAddCopyAtEnd(SamplerState& state, int i, EndCopyProposal& proposal);
void addCopyAtEnd(SamplerState& state, int i, const EndCopyProposal& proposal);
Proposal proposeRemoveLastCopy(SamplerState& state, int i);
void removeLastCopy(SamplerState& state, int i);

struct BlockShiftProposal { int a, b, d; };
Proposal proposeShiftCopyBlock(SamplerState& state, int i, BlockShiftProposal& proposal);
void shiftCopyBlock(SamplerState& state, int i, const BlockShiftProposal& proposal);

struct StartCopyProposal { int start, gap; };
Proposal proposeAddCopyAtStart(SamplerState& state, int i, StartCopyProposal& proposal);
void addCopyAtStart(SamplerState& state, int i, const StartCopyProposal& proposal);
Proposal proposeRemoveFirstCopy(SamplerState& state, int i);
void removeFirstCopy(SamplerState& state, int i);
