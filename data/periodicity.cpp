#include "data/periodicity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvor {

double chanceAgreement(const std::vector<int>& counts) {
  double total = 0.0;
  for (int c : counts) total += c;
  if (total <= 0.0) return 0.0;
  double chance = 0.0;
  for (int c : counts) chance += (c / total) * (c / total);
  return chance;
}

SelfSimilarRun selfSimilarRunAt(const std::uint8_t* code, int length, int A, int P, double chance) {
  SelfSimilarRun best;
  best.period = P;
  const double h = chance + (1.0 - chance) / 3.0;
  double running = 0.0;
  int runBegin = 0;
  for (int x = 0; x + P < length; ++x) {
    const bool agree = code[x] < A && code[x] == code[x + P];
    if (running <= 0.0) {
      running = 0.0;
      runBegin = x;
    }
    running += (agree ? 1.0 : 0.0) - h;
    if (running > best.score) {
      best.score = running;
      best.begin = runBegin;
      best.span = x + 1 - runBegin + P;
    }
  }
  return best;
}

double chanceExponent(double chance) {
  if (!(chance > 0.0)) return std::numeric_limits<double>::infinity();
  if (!(chance < 1.0)) return 0.0;
  const double h = chance + (1.0 - chance) / 3.0;
  // f(theta) = q e^((1-h) theta) + (1-q) e^(-h theta) - 1 is 0 at 0, falls, then rises for
  // good: bracket the positive root and halve.
  auto f = [&](double theta) { return chance * std::exp((1.0 - h) * theta) + (1.0 - chance) * std::exp(-h * theta) - 1.0; };
  double low = 1e-9, high = 1.0;
  while (f(high) < 0.0 && high < 1e6) high *= 2.0;
  for (int step = 0; step < 100; ++step) {
    const double middle = 0.5 * (low + high);
    (f(middle) < 0.0 ? low : high) = middle;
  }
  return high;
}

SelfSimilarRun bestSelfSimilarRun(const std::uint8_t* code, int length, int A, int W, int G, double chance) {
  SelfSimilarRun best;
  // Periods of the line's length or more hold no pair of letters.
  const int last = static_cast<int>(std::min<long long>(static_cast<long long>(W) + G, length - 1));
  for (int P = W; P <= last; ++P) {
    const SelfSimilarRun run = selfSimilarRunAt(code, length, A, P, chance);
    if (run.score > best.score) best = run;
  }
  const double theta = chanceExponent(chance);
  const double positions = std::max(1, length);
  const double periods = std::max(1, last - W + 1);
  best.level = theta == 0.0 ? std::numeric_limits<double>::infinity()
                            : std::log(20.0 * positions * periods) / theta;
  return best;
}

bool clearRun(const SelfSimilarRun& run) {
  return run.span > 0 && run.span >= 3 * run.period && run.score >= run.level;
}

}  // namespace kelvor
