/*
 * Sets a ceiling on an automatic run's iterations, then after each round records how far the
 * chains' best scores lie apart and doubles the count or stops.
 */
#include "sampler/settling.h"

#include <climits>
#include <cmath>
#include <limits>

namespace kelvor {

Settling startSettling(bool automatic, int firstRound) {
  Settling settling;
  settling.automatic = automatic;
  // A first round of 1000 doubles through 2000, 4000 and 8000 to a cap of 16000.
  long long cap = firstRound;
  while (automatic && cap < static_cast<long long>(kSettleCap) * firstRound && 2 * cap <= INT_MAX) cap *= 2;
  settling.cap = static_cast<int>(cap);
  return settling;
}

double bestScoreSpread(const std::vector<double>& best) {
  if (best.empty()) return 0.0;
  double top = best[0], bottom = best[0];
  for (double score : best) {
    if (std::isnan(score)) return std::numeric_limits<double>::quiet_NaN();
    if (score > top) top = score;
    if (score < bottom) bottom = score;
  }
  // Equal infinities would subtract to NaN, which never settles, so equality is tested first.
  return top == bottom ? 0.0 : top - bottom;
}

int nextRoundEnd(Settling& settling, int iterations, const std::vector<double>& best) {
  const double spread = bestScoreSpread(best);
  settling.rounds.push_back({iterations, spread});
  settling.settled = spread <= kSettledSpread;
  if (!settling.automatic || settling.settled) return 0;
  const long long next = 2LL * iterations;
  return next > settling.cap ? 0 : static_cast<int>(next);
}

}  // namespace kelvor
