#pragma once
// The structure moves, described once. Move m (m = 0 .. 4, counter index m) is chosen when
// the selection draw is at most moveCdf[m] and not at most moveCdf[m - 1]; the phase shift
// (model/phase_shift.h) takes counter index 5.
//
//   index  name              precondition (else nothing but the count)        on acceptance
//   0      addCopyAtEnd      cn < M and a copy fits behind the last one         cn + 1, new last gap
//   1      removeLastCopy    cn > 1                                             cn - 1, last gap -1
//   2      shiftCopyBlock    cn > 1 and the drawn block a..b can move           one or two gaps +- d
//   3      addCopyAtStart    start >= W and cn < M                              cn + 1, start moves left
//   4      removeFirstCopy   cn > 1                                             cn - 1, start to copy 2
//
// Each move proposes from the chain's state for sequence i, against the lookup tables
// filled from the model estimated without i, and returns its acceptance ratio:
//   adding a copy with gap g:   r = ((E2^g * E1) * R)^(1/T) * q,  R = prod_j motif(x_j, j) / bg(x_j)
//   removing a copy (gap g):    r = (((1 / E1) / E2^g) * R)^(1/T) * q,  R = prod_j bg(x_j) / motif(x_j, j)
//   shifting copies a..b by d:  r = R^(1/T),  R = prod_j prod_k motif(new letter) / motif(old letter)
// with the Hastings factor q = P(reverse move) / P(move) times the number n of places an added
// copy could take, or divided by G + 1 for a removal (whatever room the line leaves). The
// block shift's R has no background factor, no prior factor for a changed gap total and no
// Hastings factor (its shift is drawn from a range that differs between a state and its
// reverse): the sampler's move, kept as it is, so its stationary distribution is near but
// not exactly the posterior. Products are formed column by column, multiplying first and
// dividing second.
#include "model/chain.h"

namespace kelvor {

constexpr int kStructureMoves = 5;
static_assert(kStructureMoves + 1 == kMoveKinds, "the phase shift takes the last counter");

// The names of the six counters, as the JSON file gives them.
extern const char* const kMoveNames[kMoveKinds];

// What a move hands to the common rule: whether it proposes anything, its ratio, and what it
// proposes (the new copy's position and gap, or the block and its shift).
struct Proposal {
  bool made = false;
  double ratio = 0.0;
  double hastings = 1.0;    // q of the ratio (1 for the block shift, which has none)
  int start = 0;            // a new first copy's position in the line
  int gap = 0;              // the added copy's gap
  int a = 0, b = 0, d = 0;  // block a..b shifted by d
};

struct MoveDescriptor {
  const char* name;
  // Tests the precondition, draws the proposal (no draw when it fails) and returns it.
  Proposal (*propose)(Chain& chain, int i);
  // Writes an accepted proposal into sequence i's segment (the counters are the caller's).
  void (*apply)(Chain& chain, int i, const Proposal& proposal);
};

extern const MoveDescriptor kMoves[kStructureMoves];

// The probability of move m: moveCdf[0] for m = 0, else moveCdf[m] - moveCdf[m - 1].
double moveProbability(const double* moveCdf, int m);

}  // namespace kelvor
