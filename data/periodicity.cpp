/*
 * Finds stretches of a line that repeat themselves a fixed distance apart and measures them
 * against what chance would give. Runs of equal letters and runs of similar letters differ in the
 * step they hand to one shared walk over a single period. A shared loop then keeps the best period
 * and derives the level from the walk's exponent. That exponent has to come from the same chance
 * or Resemblance as the steps, or score and level would be on different scales. A caller goes from
 * letter counts to chance or Resemblance, then to the best run, then to clearRun.
 */
#include "data/periodicity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/alphabet.h"
#include "data/column_prior.h"

namespace kelvor {

double chanceAgreement(const std::vector<int>& counts) {
  double total = 0.0;
  for (int c : counts) total += c;
  // Without letters the division below would be 0 / 0. Counts of 3 and 1 give 0.5625 + 0.0625 =
  // 0.625.
  if (total <= 0.0) return 0.0;
  double chance = 0.0;
  for (int c : counts) chance += (c / total) * (c / total);
  return chance;
}

namespace {

// The best stretch of the walk at period P whose step at position x is step(x).
template <class Step>
SelfSimilarRun bestStretch(int length, int P, Step step) {
  SelfSimilarRun best;
  best.period = P;
  double running = 0.0;
  int runBegin = 0;
  for (int x = 0; x + P < length; ++x) {
    // A total at or below zero can only hold back what follows, so the run restarts here. With P =
    // 3 and steps -0.5, 0.5, 0.5, -0.5 the restart falls at x = 1 and the best is begin 1, score
    // 1, span 5.
    if (running <= 0.0) {
      running = 0.0;
      runBegin = x;
    }
    running += step(x);
    if (running > best.score) {
      best.score = running;
      best.begin = runBegin;
      // The last position is compared with a letter P further on, which belongs to the span too.
      // The strict test above keeps the earliest of equal totals.
      best.span = x + 1 - runBegin + P;
    }
  }
  return best;
}

// The positive root of f, which is 0 at 0, falls, then rises for good: bracket it and halve.
template <class F>
double positiveRoot(F f) {
  // Starts just above 0 to stay clear of the trivial root there. The doubling stops past 1e6 even
  // if f is still negative.
  double low = 1e-9, high = 1.0;
  while (f(high) < 0.0 && high < 1e6) high *= 2.0;
  for (int step = 0; step < 100; ++step) {
    const double middle = 0.5 * (low + high);
    (f(middle) < 0.0 ? low : high) = middle;
  }
  return high;
}

// The best run over periods W .. W + G shorter than the line, its chance level from the
// walk's exponent.
template <class RunAt>
SelfSimilarRun bestOverPeriods(int length, int W, int G, double exponent, RunAt runAt) {
  SelfSimilarRun best;
  // Periods of the line's length or more hold no pair of letters.
  const int last = static_cast<int>(std::min<long long>(static_cast<long long>(W) + G, length - 1));
  for (int P = W; P <= last; ++P) {
    const SelfSimilarRun run = runAt(P);
    if (run.score > best.score) best = run;
  }
  // The floors of 1 keep the logarithm's argument at 20 or more, so an empty line or an empty
  // range of periods still gets a valid level.
  const double positions = std::max(1, length);
  const double periods = std::max(1, last - W + 1);
  // An exponent of 0 puts the level out of reach; an infinite one brings it down to 0.
  best.level = exponent == 0.0 ? std::numeric_limits<double>::infinity()
                               : std::log(20.0 * positions * periods) / exponent;
  return best;
}

}  // namespace

SelfSimilarRun selfSimilarRunAt(const std::uint8_t* code, int length, int A, int P, double chance) {
  // Since h lies above chance, random letters lose (1 - chance) / 3 per position on average: at
  // chance 0.25, h is 0.5 and the loss 0.25.
  const double h = chance + (1.0 - chance) / 3.0;
  // Testing one code against A is enough, as the other must equal it; two letters outside the
  // alphabet do not count as agreement.
  return bestStretch(length, P, [&](int x) { return (code[x] < A && code[x] == code[x + P] ? 1.0 : 0.0) - h; });
}

double chanceExponent(double chance) {
  if (!(chance > 0.0)) return std::numeric_limits<double>::infinity();
  if (!(chance < 1.0)) return 0.0;
  const double h = chance + (1.0 - chance) / 3.0;
  return positiveRoot(
      [&](double theta) { return chance * std::exp((1.0 - h) * theta) + (1.0 - chance) * std::exp(-h * theta) - 1.0; });
}

SelfSimilarRun bestSelfSimilarRun(const std::uint8_t* code, int length, int A, int W, int G, double chance) {
  return bestOverPeriods(length, W, G, chanceExponent(chance),
                         [&](int P) { return selfSimilarRunAt(code, length, A, P, chance); });
}

Resemblance substitutionResemblance(const std::vector<int>& counts) {
  Resemblance resemblance;
  resemblance.A = kProteinSize;
  resemblance.score = substitutionLogOdds();
  const int A = resemblance.A;
  // Set ahead of the early returns, so the scores stay usable by resemblingRunAt even when the
  // exponent remains 0.
  resemblance.outside = *std::min_element(resemblance.score.begin(), resemblance.score.end());
  double total = 0.0;
  for (int a = 0; a < A; ++a) total += counts[a];
  if (!(total > 0.0)) return resemblance;
  std::vector<double> f(A);
  for (int a = 0; a < A; ++a) f[a] = counts[a] / total;
  double drift = 0.0;
  bool climbs = false;
  for (int a = 0; a < A; ++a)
    for (int b = 0; b < A; ++b) {
      drift += f[a] * f[b] * resemblance.score[a * A + b];
      climbs = climbs || (f[a] * f[b] > 0.0 && resemblance.score[a * A + b] > 0.0);
    }
  // The root exists only if the mean score is negative and some pair that really occurs scores
  // above 0; otherwise the sum below never climbs back to 1.
  if (!(drift < 0.0) || !climbs) return resemblance;
  resemblance.exponent = positiveRoot([&](double lambda) {
    double sum = 0.0;
    for (int a = 0; a < A; ++a)
      for (int b = 0; b < A; ++b) sum += f[a] * f[b] * std::exp(lambda * resemblance.score[a * A + b]);
    return sum - 1.0;
  });
  return resemblance;
}

SelfSimilarRun resemblingRunAt(const std::uint8_t* code, int length, int P, const Resemblance& resemblance) {
  const int A = resemblance.A;
  const double* score = resemblance.score.data();
  // Both codes need the test, because a code of A would index past its row of the matrix.
  return bestStretch(length, P, [&](int x) {
    return code[x] < A && code[x + P] < A ? score[code[x] * A + code[x + P]] : resemblance.outside;
  });
}

SelfSimilarRun bestResemblingRun(const std::uint8_t* code, int length, int W, int G, const Resemblance& resemblance) {
  // Without a downward drift every line climbs: no run.
  if (resemblance.exponent == 0.0) {
    SelfSimilarRun none;
    none.level = std::numeric_limits<double>::infinity();
    return none;
  }
  SelfSimilarRun best = bestOverPeriods(length, W, G, resemblance.exponent,
                                        [&](int P) { return resemblingRunAt(code, length, P, resemblance); });
  // Set after the search, since the runs it returns carry the default of 3.
  best.leastPeriods = 2;
  return best;
}

bool clearRun(const SelfSimilarRun& run) {
  // The span test matters when the level is 0: an empty run has period 0 and score 0 and would
  // pass the other two.
  return run.span > 0 && run.span >= run.leastPeriods * run.period && run.score >= run.level;
}

}  // namespace kelvor
