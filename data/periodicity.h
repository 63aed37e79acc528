#pragma once
// Self-similar runs: a tandem array of period P shows itself without any motif, as letters P
// apart that agree far more often than chance. Scans one line at the periods a segment of
// unit width W and gaps of one fixed length 0 .. G can have (P = W .. W + G).
//
// At period P, position x scores +1 - h when code[x] == code[x + P] (both inside the
// alphabet) and -h otherwise, with h a third of the way from the chance of agreement q to 1;
// the run is the stretch of positions with the highest total (an empty stretch scores 0).
// Random letters drift downwards, copies that agree at more than about half their letters
// (gap letters included) upwards. A run of positions b .. e - 1 spans the letters b .. e - 1 + P.
//
// How high chance alone climbs: the total of random letters is a walk with steps 1 - h (with
// probability q) and -h, whose maximum from any one position exceeds s with probability about
// exp(-theta s), theta > 0 the root of q exp((1 - h) theta) + (1 - q) exp(-h theta) = 1
// (2 ln 3 for uniform DNA, 4.4 for uniform protein). A run is clear when its score reaches
// the chance level ln(20 * positions * periods) / theta: chance alone reaches it about once
// in 20 lines (5.0 for 1000 uniform DNA letters at three periods, 1.7 for 100 uniform
// protein letters at one).
#include <cstdint>
#include <vector>

namespace kelvor {

struct SelfSimilarRun {
  int begin = 0;     // first letter of the span
  int span = 0;      // letters spanned (0: none found)
  int period = 0;    // P
  double score = 0;  // the run's total
  double level = 0;  // the chance level of the line it was found in
  int leastPeriods = 3;  // the periods a clear run spans at least
};

// Probability that two letters drawn from `counts` (A letters) agree: sum f_a^2.
double chanceAgreement(const std::vector<int>& counts);

// The best run of line code[0 .. length) at period P; agreement chance `chance`.
SelfSimilarRun selfSimilarRunAt(const std::uint8_t* code, int length, int A, int P, double chance);

// theta of the walk above for agreement chance q (infinity for q = 0, 0 for q = 1).
double chanceExponent(double chance);

// The best run over periods W .. W + G shorter than the line (a higher score wins; ties go to
// the shorter period), with the chance level of a line of that length scanned at those periods.
SelfSimilarRun bestSelfSimilarRun(const std::uint8_t* code, int length, int A, int W, int G, double chance);

// Runs of letters that resemble each other rather than agree: position x scores
// score[code[x] * A + code[x + P]] (the lowest entry where either letter is outside the
// alphabet), e.g. a substitution matrix's log-odds, so that units whose residues drifted to
// like ones (I, L, V; D, E) still climb. Chance climbs above s with probability about
// exp(-lambda s), lambda > 0 the root of sum_ab f_a f_b exp(lambda score_ab) = 1 for the
// letter frequencies f (Karlin and Altschul 1990); the level is then that of the runs above
// with lambda in place of theta. Such a run is clear from two periods on (one unit resembling
// the next): a score that climbs past the level on like residues is rarer than on equal ones,
// and divergent units vary in length, so that one period seldom holds for three.
struct Resemblance {
  int A = 0;
  std::vector<double> score;  // A * A entries
  double outside = 0.0;       // a pair with a letter outside the alphabet
  double exponent = 0.0;      // lambda; 0 when chance does not drift downwards
};

// BLOSUM62's log-odds (data/column_prior.h) for protein letters of the given counts.
Resemblance substitutionResemblance(const std::vector<int>& counts);

SelfSimilarRun resemblingRunAt(const std::uint8_t* code, int length, int P, const Resemblance& resemblance);
SelfSimilarRun bestResemblingRun(const std::uint8_t* code, int length, int W, int G, const Resemblance& resemblance);

// True when the run holds enough agreement to stand for a repeat rather than chance: it
// spans at least leastPeriods periods and scores at least its chance level.
bool clearRun(const SelfSimilarRun& run);

}  // namespace kelvor
