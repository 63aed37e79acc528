#include "data/periodicity.h"

#include <algorithm>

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

SelfSimilarRun bestSelfSimilarRun(const std::uint8_t* code, int length, int A, int W, int G, double chance) {
  SelfSimilarRun best;
  // Periods from the line's length on compare no letters; the bound also keeps W + G from
  // overflowing when G is near the largest int.
  const long long last = std::min(static_cast<long long>(W) + G, static_cast<long long>(length) - 1);
  for (int P = W; P <= last; ++P) {
    const SelfSimilarRun run = selfSimilarRunAt(code, length, A, P, chance);
    if (run.score > best.score) best = run;
  }
  return best;
}

bool clearRun(const SelfSimilarRun& run) {
  return run.span > 0 && run.span >= 3 * run.period && run.score >= kClearScore;
}

}  // namespace kelvor
