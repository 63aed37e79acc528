#include "data/column_prior.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "data/alphabet.h"

namespace kelvor {

namespace {

// BLOSUM62 target frequencies q_ij, lower triangle, in the table's own letter order.
constexpr char kTableLetters[] = "ARNDCQEGHILKMFPSTWYV";
constexpr double kTargetFrequencies[] = {
    0.0215,
    0.0023, 0.0178,
    0.0019, 0.0020, 0.0141,
    0.0022, 0.0016, 0.0037, 0.0213,
    0.0016, 0.0004, 0.0004, 0.0004, 0.0119,
    0.0019, 0.0025, 0.0015, 0.0016, 0.0003, 0.0073,
    0.0030, 0.0027, 0.0022, 0.0049, 0.0004, 0.0035, 0.0161,
    0.0058, 0.0017, 0.0029, 0.0025, 0.0008, 0.0014, 0.0019, 0.0378,
    0.0011, 0.0012, 0.0014, 0.0010, 0.0002, 0.0010, 0.0014, 0.0010, 0.0093,
    0.0032, 0.0012, 0.0010, 0.0012, 0.0011, 0.0009, 0.0012, 0.0014, 0.0006, 0.0184,
    0.0044, 0.0024, 0.0014, 0.0015, 0.0016, 0.0016, 0.0020, 0.0021, 0.0010, 0.0114, 0.0371,
    0.0033, 0.0062, 0.0024, 0.0024, 0.0005, 0.0031, 0.0041, 0.0025, 0.0012, 0.0016, 0.0025, 0.0161,
    0.0013, 0.0008, 0.0005, 0.0005, 0.0004, 0.0007, 0.0007, 0.0007, 0.0004, 0.0025, 0.0049, 0.0009, 0.0040,
    0.0016, 0.0009, 0.0008, 0.0008, 0.0005, 0.0005, 0.0009, 0.0012, 0.0008, 0.0030, 0.0054, 0.0009, 0.0012, 0.0183,
    0.0022, 0.0010, 0.0009, 0.0012, 0.0004, 0.0008, 0.0014, 0.0014, 0.0005, 0.0010, 0.0014, 0.0016, 0.0004, 0.0005,
    0.0191,
    0.0063, 0.0023, 0.0031, 0.0028, 0.0010, 0.0019, 0.0030, 0.0038, 0.0011, 0.0017, 0.0024, 0.0031, 0.0009, 0.0012,
    0.0017, 0.0126,
    0.0037, 0.0018, 0.0022, 0.0019, 0.0009, 0.0014, 0.0020, 0.0022, 0.0007, 0.0027, 0.0033, 0.0023, 0.0010, 0.0012,
    0.0014, 0.0047, 0.0125,
    0.0004, 0.0003, 0.0002, 0.0002, 0.0001, 0.0002, 0.0003, 0.0004, 0.0002, 0.0004, 0.0007, 0.0003, 0.0002, 0.0008,
    0.0001, 0.0003, 0.0003, 0.0065,
    0.0013, 0.0009, 0.0007, 0.0006, 0.0003, 0.0007, 0.0009, 0.0008, 0.0015, 0.0014, 0.0022, 0.0010, 0.0006, 0.0042,
    0.0005, 0.0010, 0.0009, 0.0009, 0.0102,
    0.0051, 0.0016, 0.0012, 0.0013, 0.0014, 0.0012, 0.0017, 0.0018, 0.0006, 0.0120, 0.0095, 0.0019, 0.0023, 0.0026,
    0.0012, 0.0024, 0.0036, 0.0004, 0.0015, 0.0196,
};

// q over the alphabet's letter order, normalised to sum 1 (the table's rounding leaves it near 1).
std::vector<double> jointFrequencies() {
  const int A = kProteinSize;
  int place[kProteinSize];
  for (int t = 0; t < A; ++t) place[t] = letterCode(kTableLetters[t], 1);
  std::vector<double> q(static_cast<std::size_t>(A) * A, 0.0);
  int at = 0;
  for (int i = 0; i < A; ++i)
    for (int j = 0; j <= i; ++j, ++at) {
      q[place[i] * A + place[j]] = kTargetFrequencies[at];
      q[place[j] * A + place[i]] = kTargetFrequencies[at];
    }
  double total = 0.0;
  for (double v : q) total += v;
  for (double& v : q) v /= total;
  return q;
}

// withUniform: the substitution components at half their weight and one pseudocount per letter
// at the other half (the mixed prior).
ColumnPrior makeSubstitutionPrior(bool withUniform) {
  ColumnPrior prior;
  const int A = kProteinSize, K = kProteinSize + (withUniform ? 1 : 0), T = ColumnPrior::kTabled + 1;
  prior.A = A;
  prior.K = K;
  prior.strength = A;
  const std::vector<double> q = jointFrequencies();
  prior.logWeight.resize(K);
  prior.alpha.resize(static_cast<std::size_t>(K) * A);
  const double share = withUniform ? std::log(0.5) : 0.0;
  for (int k = 0; k < kProteinSize; ++k) {
    double marginal = 0.0;
    for (int a = 0; a < A; ++a) marginal += q[k * A + a];
    prior.logWeight[k] = share + std::log(marginal);
    for (int a = 0; a < A; ++a) prior.alpha[k * A + a] = prior.strength * (q[k * A + a] / marginal);
  }
  if (withUniform) {
    prior.logWeight[kProteinSize] = share;
    for (int a = 0; a < A; ++a) prior.alpha[kProteinSize * A + a] = 1.0;
  }
  prior.letterTerms.resize(static_cast<std::size_t>(K) * A * T);
  for (int k = 0; k < K; ++k)
    for (int a = 0; a < A; ++a)
      for (int n = 0; n < T; ++n) {
        const double alpha = prior.alpha[k * A + a];
        prior.letterTerms[(static_cast<std::size_t>(a) * T + n) * K + k] = std::lgamma(n + alpha) - std::lgamma(alpha);
      }
  prior.totalTerms.resize(T);
  for (int n = 0; n < T; ++n) prior.totalTerms[n] = std::lgamma(prior.strength) - std::lgamma(n + prior.strength);
  return prior;
}

// The K terms ln pi_k + ln Gamma(s)/Gamma(N + s) + sum_a ln Gamma(n_a + alpha)/Gamma(alpha)
// into terms and the column's letters into N; returns the largest term.
double componentTerms(const ColumnPrior& prior, const int* counts, double* terms, int& N) {
  const int A = prior.A;
  int present = 0;
  N = 0;
  int letters[kMaxAlphabetSize];  // the letters the column holds, in letter order
  for (int a = 0; a < A; ++a) {
    N += counts[a];
    if (counts[a] > 0) letters[present++] = a;
  }
  const double total = prior.totalTerm(N);
  const int K = prior.K;
  for (int k = 0; k < K; ++k) terms[k] = prior.logWeight[k] + total;
  // Letter by letter, each component's term gains that letter's (the same sums in the same
  // order as component by component; the K terms of a letter lie side by side).
  for (int x = 0; x < present; ++x) {
    const int a = letters[x], n = counts[a];
    if (n <= ColumnPrior::kTabled) {
      const double* row = prior.letterTerms.data() + (static_cast<std::size_t>(a) * (ColumnPrior::kTabled + 1) + n) * K;
      for (int k = 0; k < K; ++k) terms[k] += row[k];
    } else {
      for (int k = 0; k < K; ++k) terms[k] += prior.letterTerm(k, a, n);
    }
  }
  double largest = -HUGE_VAL;
  for (int k = 0; k < K; ++k) largest = std::max(largest, terms[k]);
  return largest;
}

// The component terms of componentTerms scaled by the largest, exp(term - largest), in place;
// returns their sum, and the largest and N through the arguments.
double scaledTerms(const ColumnPrior& prior, const int* counts, double* terms, double& largest, int& N) {
  largest = componentTerms(prior, counts, terms, N);
  double sum = 0.0;
  for (int k = 0; k < prior.K; ++k) {
    terms[k] = std::exp(terms[k] - largest);
    sum += terms[k];
  }
  return sum;
}

double logMarginalOf(const ColumnPrior& prior, const int* counts) {
  double terms[ColumnPrior::kMaxComponents], largest;
  int N;
  const double sum = scaledTerms(prior, counts, terms, largest, N);
  return largest + std::log(sum);
}

void predictiveOf(const ColumnPrior& prior, const int* counts, double* percent, int stride) {
  const int A = prior.A;
  double terms[ColumnPrior::kMaxComponents], largest;
  int N;
  const double sum = scaledTerms(prior, counts, terms, largest, N);
  for (int a = 0; a < A; ++a) {
    double p = 0.0;
    for (int k = 0; k < prior.K; ++k) p += terms[k] * (counts[a] + prior.alpha[k * A + a]);
    percent[a * stride] = (p / (sum * (N + prior.strength))) * 100.0;
  }
}

// Both answers depend on the column's counts alone, and a run asks for the same columns over and
// over (a lone sequence's leave-one-out columns are empty, columns no step changed keep theirs),
// so each thread keeps its last answers, one slot per hash of the counts. A slot answers only
// for the very counts and prior it was filled with: the same numbers as computing them again.
class ColumnMemo {
 public:
  static constexpr int kSlotBits = 11;
  static constexpr int kSlots = 1 << kSlotBits;
  static constexpr int kLargestCount = UINT16_MAX;

  struct Key {
    const ColumnPrior* prior = nullptr;
    std::uint16_t counts[kMaxAlphabetSize] = {};
    bool operator==(const Key& other) const {
      return prior == other.prior && std::memcmp(counts, other.counts, sizeof counts) == 0;
    }
  };

  // Odd factors, one per letter, for a hash of the counts that needs no chain of steps.
  static constexpr std::uint64_t kFactor[kMaxAlphabetSize] = {
      0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull, 0x94d049bb133111ebull, 0xd6e8feb86659fd93ull,
      0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull, 0x589965cc75374cc3ull,
      0x1d8e4e27c47d124full, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull,
      0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull, 0x87c37b91114253d5ull, 0x4cf5ad432745937full,
      0x85ebca77c2b2ae63ull, 0xd2b74407b1ce6e93ull, 0xca5a826395121157ull, 0x2545f4914f6cdd1dull};

  // The column's key and slot; false when a count is too large to keep (the key then unused).
  static bool makeKey(const ColumnPrior& prior, const int* counts, Key& key, std::size_t& slot) {
    key.prior = &prior;
    std::uint64_t hash = 0;
    bool small = true;
    for (int a = 0; a < prior.A; ++a) {
      small = small && counts[a] <= kLargestCount;
      key.counts[a] = static_cast<std::uint16_t>(counts[a]);
      hash += static_cast<std::uint64_t>(key.counts[a]) * kFactor[a];
    }
    slot = static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ull) >> (64 - kSlotBits));
    return small;
  }

  struct Marginal {
    Key key;
    double value = 0.0;
  };
  struct Predictive {
    Key key;
    double percent[kMaxAlphabetSize] = {};
  };

  Marginal marginals[kSlots];
  Predictive predictives[kSlots];

  static ColumnMemo& ofThisThread() {
    thread_local std::unique_ptr<ColumnMemo> memo = std::make_unique<ColumnMemo>();
    return *memo;
  }
};

}  // namespace

double ColumnPrior::letterTerm(int k, int a, int n) const {
  if (n <= kTabled) return letterTerms[(static_cast<std::size_t>(a) * (kTabled + 1) + n) * K + k];
  const int ka = k * A + a;
  return std::lgamma(n + alpha[ka]) - std::lgamma(alpha[ka]);
}

double ColumnPrior::totalTerm(int n) const {
  if (n <= kTabled) return totalTerms[n];
  return std::lgamma(strength) - std::lgamma(n + strength);
}

const ColumnPrior& substitutionPrior() {
  static const ColumnPrior prior = makeSubstitutionPrior(false);
  return prior;
}

const std::vector<double>& substitutionLogOdds() {
  static const std::vector<double> logOdds = [] {
    const int A = kProteinSize;
    const std::vector<double> q = jointFrequencies();
    std::vector<double> marginal(A, 0.0);
    for (int a = 0; a < A; ++a)
      for (int b = 0; b < A; ++b) marginal[a] += q[a * A + b];
    std::vector<double> table(static_cast<std::size_t>(A) * A);
    for (int a = 0; a < A; ++a)
      for (int b = 0; b < A; ++b) table[a * A + b] = std::log(q[a * A + b] / (marginal[a] * marginal[b]));
    return table;
  }();
  return logOdds;
}

const ColumnPrior& mixedPrior() {
  static const ColumnPrior prior = makeSubstitutionPrior(true);
  return prior;
}

double columnLogMarginal(const ColumnPrior& prior, const int* counts) {
  ColumnMemo::Key key;
  std::size_t slot;
  if (!ColumnMemo::makeKey(prior, counts, key, slot)) return logMarginalOf(prior, counts);
  ColumnMemo::Marginal& kept = ColumnMemo::ofThisThread().marginals[slot];
  if (!(kept.key == key)) {
    kept.value = logMarginalOf(prior, counts);
    kept.key = key;
  }
  return kept.value;
}

void columnPredictive(const ColumnPrior& prior, const int* counts, double* percent, int stride) {
  ColumnMemo::Key key;
  std::size_t slot;
  if (!ColumnMemo::makeKey(prior, counts, key, slot)) return predictiveOf(prior, counts, percent, stride);
  ColumnMemo::Predictive& kept = ColumnMemo::ofThisThread().predictives[slot];
  if (!(kept.key == key)) {
    predictiveOf(prior, counts, kept.percent, 1);
    kept.key = key;
  }
  for (int a = 0; a < prior.A; ++a) percent[a * stride] = kept.percent[a];
}

}  // namespace kelvor
