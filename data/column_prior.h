#pragma once
// The substitution prior of a protein motif column: in place of one pseudocount per letter, a
// mixture of Dirichlet distributions, one per ancestral letter k, with weight pi_k and
// parameters s q(a | k), where q is the BLOSUM62 target frequency table (Henikoff and Henikoff
// 1992, blocks clustered at 62 %), pi_k its marginal and s = A the weight of the uniform
// prior. A column whose letters are unlike but exchangeable (I, L, V, M; D, E; K, R) is then
// far more probable than under the uniform prior, which is what divergent repeat units have.
//
// For a column of counts n (N = sum_a n_a letters):
//   ln M(n)  = ln sum_k pi_k Gamma(s) / Gamma(N + s) prod_a Gamma(n_a + s q(a|k)) / Gamma(s q(a|k))
//   P(a | n) = sum_k w_k(n) (n_a + s q(a|k)) / (N + s),  w_k(n) the k-th term of M(n) over M(n)
// (the column's marginal likelihood and its predictive). The uniform prior is the one-term case
// with parameters 1; the sampler keeps its own closed form for it.
//
// The mixed prior adds that one-term case as a further component, weight 1/2 against 1/2 for
// the substitution components together: a column is then either a set of like residues or a
// column of any letters with one pseudocount each, whichever its letters favour, so units whose
// columns keep one residue are not weighed only by the letters like it.
#include <vector>

#include "data/alphabet.h"

namespace kelvor {

struct ColumnPrior {
  static constexpr int kMaxComponents = kProteinSize + 1;
  int A = 0;             // letters
  int K = 0;             // mixture components
  double strength = 0;   // s
  std::vector<double> logWeight;  // K entries: ln pi_k
  std::vector<double> alpha;      // K * A entries: s q(a | k) at k * A + a
  // ln Gamma(n + alpha_ka) - ln Gamma(alpha_ka) at (a * (kTabled + 1) + n) * K + k (a letter's
  // K components at one count side by side), and ln Gamma(s) - ln Gamma(n + s) at n, for
  // n <= kTabled; beyond, formed by std::lgamma.
  static constexpr int kTabled = 255;
  std::vector<double> letterTerms;
  std::vector<double> totalTerms;

  double letterTerm(int k, int a, int n) const;
  double totalTerm(int n) const;
};

// The priors above for the protein alphabet (letter order of data/alphabet.h). Each built once
// and shared by every data set of the process.
const ColumnPrior& substitutionPrior();
const ColumnPrior& mixedPrior();

// BLOSUM62's log-odds of two residues in nats, ln(q_ab / (q_a q_b)) with q_a the table's
// marginals, at a * A + b in the alphabet's letter order (A * A entries, built once).
const std::vector<double>& substitutionLogOdds();

// Both below keep their recent answers on each thread (about half a megabyte per thread that
// asks), so that a column asked again costs a lookup: the same numbers as computing them anew.

// ln M(n) of the column whose A counts are counts[0 .. A).
double columnLogMarginal(const ColumnPrior& prior, const int* counts);

// P(a | n) * 100 for each letter into percent[a * stride] (a = 0 .. A - 1).
void columnPredictive(const ColumnPrior& prior, const int* counts, double* percent, int stride);

}  // namespace kelvor
