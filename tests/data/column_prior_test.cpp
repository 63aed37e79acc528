// The substitution and mixed priors of a protein motif column: marginal likelihood and predictive.
#include "data/column_prior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "data/alphabet.h"

using namespace kelvor;

namespace {

// The counts of a column holding the letters of text.
std::vector<int> column(const std::string& text) {
  std::vector<int> counts(kProteinSize, 0);
  for (char c : text) ++counts[letterCode(c, 1)];
  return counts;
}

double logMarginal(const std::string& text) { return columnLogMarginal(substitutionPrior(), column(text).data()); }

// ln M under one pseudocount per letter: ln Gamma(A) + sum_a ln n_a! - ln Gamma(N + A).
double uniformLogMarginal(const std::string& text) {
  double value = std::lgamma(20.0) - std::lgamma(text.size() + 20.0);
  for (int n : column(text)) value += std::lgamma(n + 1.0);
  return value;
}

}  // namespace

TEST(SubstitutionPrior, AOneLetterColumnIsTheLettersFrequency) {
  // M(empty) = sum_k pi_k = 1; M(one a) = sum_k pi_k q(a | k) = pi_a, the table's marginal:
  // L is the commonest letter of the BLOSUM62 blocks, W the rarest.
  EXPECT_NEAR(logMarginal(""), 0.0, 1e-12);
  double total = 0.0;
  for (int a = 0; a < kProteinSize; ++a) total += std::exp(logMarginal(std::string(1, letterName(a, 1))));
  EXPECT_NEAR(total, 1.0, 1e-12);
  EXPECT_NEAR(std::exp(logMarginal("L")), 0.099, 0.001);
  EXPECT_NEAR(std::exp(logMarginal("W")), 0.013, 0.001);
}

TEST(SubstitutionPrior, LikeResiduesMakeAProbableColumn) {
  // A column of I, L, V and M is far more probable than a column of unlike letters, and more
  // probable than under one pseudocount per letter; the unlike column is less probable than
  // under it. Identical letters stay more probable than like ones.
  EXPECT_GT(logMarginal("ILVMIV") - logMarginal("IWDGPC"), 3.0);
  EXPECT_GT(logMarginal("ILVMIV"), uniformLogMarginal("ILVMIV") + 2.0);
  EXPECT_LT(logMarginal("IWDGPC"), uniformLogMarginal("IWDGPC"));
  EXPECT_GT(logMarginal("IIIIII"), logMarginal("ILVMIV"));
  EXPECT_GT(logMarginal("KRKRKR"), logMarginal("KDKDKD"));
}

TEST(MixedPrior, IsHalfTheSubstitutionPriorAndHalfTheUniformOne) {
  // M_mixed(n) = M_substitution(n) / 2 + M_uniform(n) / 2 on columns of every kind: a column of
  // one residue is about as probable as under the uniform prior (less ln 2), a column of like
  // residues about as under the substitution prior, so each keeps the better of the two.
  for (const std::string& text : {std::string(""), std::string("W"), std::string("IIIIIIII"), std::string("ILVMIV"),
                                  std::string("IWDGPC"), std::string(300, 'G') + "AS"}) {
    SCOPED_TRACE(text.substr(0, 20));
    const double substitution = logMarginal(text), uniform = uniformLogMarginal(text);
    const double expected = std::log(0.5 * std::exp(substitution - uniform) + 0.5) + uniform;
    EXPECT_NEAR(columnLogMarginal(mixedPrior(), column(text).data()), expected, 1e-9);
  }
}

TEST(ColumnPriors, ThePredictiveIsTheRatioOfMarginals) {
  // P(a | n) = M(n + a) / M(n), for columns short and long (beyond the tabled counts too).
  for (const ColumnPrior* each : {&substitutionPrior(), &mixedPrior()}) {
    for (const std::string& text : {std::string(""), std::string("L"), std::string("ILVMIVKR"),
                                    std::string(300, 'L') + "IVVDE" + std::string(40, 'K')}) {
      SCOPED_TRACE(text.substr(0, 20));
      const ColumnPrior& prior = *each;
      std::vector<int> counts = column(text);
      std::vector<double> percent(kProteinSize);
      columnPredictive(prior, counts.data(), percent.data(), 1);
      double sum = 0.0;
      for (int a = 0; a < kProteinSize; ++a) {
        sum += percent[a];
        std::vector<int> more = counts;
        ++more[a];
        const double ratio = std::exp(columnLogMarginal(prior, more.data()) - columnLogMarginal(prior, counts.data()));
        EXPECT_NEAR(percent[a] / 100.0, ratio, 1e-9 * ratio) << letterName(a, 1);
      }
      EXPECT_NEAR(sum, 100.0, 1e-9);
    }
  }
}

TEST(SubstitutionPrior, CountsBeyondTheTableContinueItsTerms) {
  // The tabled terms and the formed ones meet: M of a long column grows by the predictive's
  // ratio across the table's end as anywhere else.
  const ColumnPrior& prior = substitutionPrior();
  for (int n = ColumnPrior::kTabled - 1; n <= ColumnPrior::kTabled + 1; ++n) {
    const int a = letterCode('L', 1);
    EXPECT_NEAR(prior.letterTerm(3, a, n + 1) - prior.letterTerm(3, a, n), std::log(n + prior.alpha[3 * 20 + a]), 1e-9);
    EXPECT_NEAR(prior.totalTerm(n) - prior.totalTerm(n + 1), std::log(n + prior.strength), 1e-9);
  }
}

// Each thread keeps the answers it gave; a kept answer must be the one computing again gives.
// The reference of a column is asked on a thread of its own, where nothing is kept yet; the
// columns then come again on one thread in turn, under both priors, more of them than it keeps,
// each pair one letter apart, and a count too large to keep.
TEST(ColumnPriors, KeptAnswersAreTheAnswers) {
  std::vector<std::vector<int>> columns;
  for (int k = 0; k < 5000; ++k) {
    std::vector<int> counts(kProteinSize, 0);
    std::uint32_t state = 2654435761u * (k + 1);
    for (int letters = 1 + k % 9; letters > 0; --letters) {
      state = state * 1664525u + 1013904223u;
      ++counts[(state >> 16) % kProteinSize];
    }
    columns.push_back(counts);
    counts[k % kProteinSize] += 1;  // one letter apart
    columns.push_back(counts);
  }
  std::vector<int> large(kProteinSize, 0);
  large[3] = 70000;
  large[7] = 2;
  columns.push_back(large);
  const ColumnPrior* priors[] = {&substitutionPrior(), &mixedPrior()};
  std::vector<double> marginal(2 * columns.size()), predictive(2 * columns.size() * kProteinSize);
  auto checked = [&](std::size_t c) { return c < 600 || c + 1 == columns.size(); };
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (int q = 0; q < 2 && checked(c); ++q)
      std::thread([&, c, q] {
        marginal[2 * c + q] = columnLogMarginal(*priors[q], columns[c].data());
        columnPredictive(*priors[q], columns[c].data(), &predictive[(2 * c + q) * kProteinSize], 1);
      }).join();
  // First each prior over every column, then both priors on each column in turn.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t n = 0; n < 2 * columns.size(); ++n) {
      const std::size_t c = pass == 0 ? n % columns.size() : n / 2;
      const int q = pass == 0 ? static_cast<int>(n / columns.size()) : static_cast<int>(n % 2);
      const double value = columnLogMarginal(*priors[q], columns[c].data());
      double percent[kProteinSize];
      columnPredictive(*priors[q], columns[c].data(), percent, 1);
      if (!checked(c)) continue;
      EXPECT_EQ(value, marginal[2 * c + q]) << "column " << c << " prior " << q;
      for (int a = 0; a < kProteinSize; ++a)
        EXPECT_EQ(percent[a], predictive[(2 * c + q) * kProteinSize + a]) << "column " << c << " letter " << a;
    }
}
