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
// probability q) and -h, whose maximum exceeds s with probability about exp(-theta s),
// 0.25 exp(theta / 2) + 0.75 exp(-theta / 2) = 1 giving theta = 2 ln 3 for uniform DNA (4.1
// for uniform protein). A score of kClearScore = 6 then turns up by chance about once in
// 200 lines of 1000 uniform DNA letters scanned at three periods.
#include <cstdint>
#include <vector>

namespace kelvor {

struct SelfSimilarRun {
  int begin = 0;     // first letter of the span
  int span = 0;      // letters spanned (0: none found)
  int period = 0;    // P
  double score = 0;  // the run's total
};

// Probability that two letters drawn from `counts` (A letters) agree: sum f_a^2.
double chanceAgreement(const std::vector<int>& counts);

// The best run of line code[0 .. length) at period P; agreement chance `chance`.
SelfSimilarRun selfSimilarRunAt(const std::uint8_t* code, int length, int A, int P, double chance);

// The best run over periods W .. W + G (a higher score wins; ties go to the shorter period).
SelfSimilarRun bestSelfSimilarRun(const std::uint8_t* code, int length, int A, int W, int G, double chance);

constexpr double kClearScore = 6.0;

// True when the run holds enough agreement to stand for a repeat rather than chance: it
// spans at least three periods and scores at least kClearScore.
bool clearRun(const SelfSimilarRun& run);

}  // namespace kelvor
