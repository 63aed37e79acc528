#pragma once
// When the chains of an automatic run (SearchOptions::settle, --iterations=auto) stop.
//
// The chains run in rounds: the first round ends after IterationNumber iterations, each later
// one after twice the iterations of the one before, every chain (ladder) continuing from its
// state. A chain's iterations never read how many are planned, so a run stopped after I
// iterations is exactly the run of I iterations with the same seed; the convergence
// statistics read the second half of the count, which is the last round alone.
//
// After each round the chains' best scores are compared (a ladder's: its best rung's): the run
// stops when the highest less the lowest is at most kSettledSpread nats (the spread the
// unsettled warning names; one chain always has spread 0), or when the count has reached
// kSettleCap times the first round (or twice it would pass the largest int). A spread that is
// not a number (a score NaN) never settles.
#include <vector>

namespace kelvor {

constexpr double kSettledSpread = 3.0;
constexpr int kSettleCap = 16;  // a power of two: every round doubles the count up to it

// One round of an automatic run: the count after it and the chains' spread there.
struct SettleRound {
  int iterations = 0;
  double spread = 0.0;
};

// How a run chose its iterations; automatic false: IterationNumber, no rounds recorded.
struct Settling {
  bool automatic = false;
  int cap = 0;  // the most iterations the run could reach
  std::vector<SettleRound> rounds;
  bool settled = false;  // the last round's spread was at most kSettledSpread
  // The iterations run: the last round's count (0 before the first round has ended).
  int iterations() const { return rounds.empty() ? 0 : rounds.back().iterations; }
};

// The settling of a run whose first round is firstRound iterations (>= 1).
Settling startSettling(bool automatic, int firstRound);

// Highest less lowest of the chains' best scores; 0 when they are all equal (infinities
// included), NaN when one is NaN; 0 for one score or none.
double bestScoreSpread(const std::vector<double>& best);

// Records the round that has just ended after `iterations` iterations, the chains' best scores
// being `best`, and returns the count the next round runs to, or 0 when the run stops (not
// automatic, settled, or at the cap).
int nextRoundEnd(Settling& settling, int iterations, const std::vector<double>& best);

}  // namespace kelvor
