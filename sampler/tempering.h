#pragma once
// Metropolis-coupled chains: a ladder of R chains (rungs) at temperatures 1, 1 + L, 1 + 2L, ...
// stepped together. Rung 0 is the cold chain, sampling the posterior itself; the heated rungs
// see it flattened (every acceptance ratio and start weight raised to 1 / T) and cross valleys
// the cold chain cannot. After every iteration of all rungs one exchange of states between a
// random adjacent pair (a, a + 1) is proposed and accepted with probability
//
//   min(1, exp((1 / T_a - 1 / T_{a+1}) * (lp_{a+1} - lp_a)))
//
// on the untempered log posteriors lp of the two current states (from their running totals),
// which leaves the product of the tempered posteriors invariant. A probability that is not a
// number (both scores -inf, or a NaN) rejects.
//
// The proposal draws from the ladder's own swap stream: one value for the pair (value mod
// (R - 1)), then two for the uniform u in [0, 1) (swapUniform); accepted when u < the
// probability. A proposal is made, and draws, even when R = 2 leaves one pair.
#include <vector>

#include "data/random_draws.h"
#include "model/chain.h"

namespace kelvor {

// The temperature of rung r of a ladder with heat L: 1 + r L.
double rungTemperature(int rung, double heat);

// The acceptance probability above for rungs at temperatures Ta < Tb (or any two) whose
// current states score lpA and lpB.
double swapAcceptance(double Ta, double lpA, double Tb, double lpB);

// A uniform draw in [0, 1) from two stream values r1, r2: (r1 * 2^22 + floor(r2 / 2^9)) / 2^53.
double swapUniformFromValues(int r1, int r2);
double swapUniform(RandomStream& stream);

// Proposals and acceptances of one adjacent pair.
struct SwapCount {
  long long proposed = 0;
  long long accepted = 0;
};

// One swap proposal on the rungs of a ladder (rungs[r] at its temperature, rungs.size() >= 2;
// counts has one entry per adjacent pair). On acceptance the two states are exchanged
// (exchangeStates): each rung keeps its stream, temperature, counters and best state.
// Returns the pair's lower rung when accepted, -1 when rejected.
int proposeSwap(const std::vector<Chain*>& rungs, RandomStream& stream, std::vector<SwapCount>& counts);

}  // namespace kelvor
