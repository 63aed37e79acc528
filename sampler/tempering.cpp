/*
 * Exchanges states between neighbouring rungs of a temperature ladder, weighing their scores
 * against a uniform draw from a stream of the ladder's own.
 */
#include "sampler/tempering.h"

#include <cmath>

#include "model/joint_posterior.h"

namespace kelvor {

double rungTemperature(int rung, double heat) { return 1.0 + rung * heat; }

double swapAcceptance(double Ta, double lpA, double Tb, double lpB) {
  // With Ta = 1, Tb = 2 and lpB two below lpA, the exponent is 0.5 * -2 = -1, a probability of
  // about 0.37.
  const double probability = std::exp((1.0 / Ta - 1.0 / Tb) * (lpB - lpA));
  if (std::isnan(probability)) return 0.0;
  return probability < 1.0 ? probability : 1.0;
}

double swapUniformFromValues(int r1, int r2) {
  // The 31 bits of r1 go above the top 22 of r2, making 53 bits, which a double holds exactly.
  const long long bits = static_cast<long long>(r1) * (1LL << 22) + (r2 >> 9);
  return static_cast<double>(bits) * 0x1p-53;
}

double swapUniform(RandomStream& stream) {
  const int r1 = nextRandom(stream);
  const int r2 = nextRandom(stream);
  return swapUniformFromValues(r1, r2);
}

int proposeSwap(const std::vector<Chain*>& rungs, RandomStream& stream, std::vector<SwapCount>& counts) {
  const int pairs = static_cast<int>(rungs.size()) - 1;
  const int a = nextRandom(stream) % pairs;
  const double u = swapUniform(stream);
  Chain& low = *rungs[a];
  Chain& high = *rungs[a + 1];
  const double probability = swapAcceptance(low.state.temperature, currentLogPosterior(*low.data, low.state),
                                            high.state.temperature, currentLogPosterior(*high.data, high.state));
  ++counts[a].proposed;
  if (!(u < probability)) return -1;
  ++counts[a].accepted;
  exchangeStates(low.state, high.state);
  return a;
}

}  // namespace kelvor
