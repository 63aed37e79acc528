#pragma once
// The width scan's choice: one row per unit width of a range searched, and the width chosen.
//
// Criterion: the best log posterior of the joint model less the prior of its copies,
// score - C ln(Epsilon_1) with C the copies of the best state. The joint model scores every
// letter once (in a unit column or in the background), so its likelihood part compares across
// widths; the per-copy prior does not (a copy of 2W letters is two copies of W), and left in it
// tips short units towards their double (bench/width_bench.py: with it, 2W beat W for DNA and
// protein units of width 2 and 3).
//
// Choice: the highest criterion (ties to the smaller width); then the smallest divisor of it
// in the range whose criterion is within kCloseWidth nats is taken instead (the smallest period
// that explains an array). A multiple of the chosen width within kCloseWidth nats is named in
// a note.
#include <cmath>
#include <vector>

#include "significance/significance.h"

namespace kelvor {

constexpr double kCloseWidth = 3.0;

struct WidthRow {
  int width = 0;
  double score = 0.0;  // the best log posterior at this width
  int copies = 0;      // copies of that best state
  double criterion = 0.0;
  double pEmpirical = NAN;  // with --null
  double pFit = NAN;
};

double widthCriterion(double score, int copies, double Epsilon_1);

// Index of the chosen row (rows in increasing width).
int chooseWidth(const std::vector<WidthRow>& rows);

// The significance of the whole scan, every width searched with --null on the same replicates
// (replicate r shuffles the same way at every width; widths[k]: width k's assessment): replicate
// r's width is chosen as the run's was (chooseWidth on its best scores and copies), and
//   pEmpirical = (1 + #{r: replicate r's criterion at its width >= the run's}) / (S + 1),
//   pFit       = the Gumbel tail of those S criteria at the run's (NaN without a fit),
// and the tandem p's over the widths (scanTandemPValues, significance/tandem.h), so each
// p-value is that of the procedure (scan, then choose), not of the chosen width alone. Returns
// the chosen width's assessment with these in place of its own, and scan set.
Significance scanSignificance(const std::vector<WidthRow>& rows, const std::vector<Significance>& widths, int chosen,
                              double Epsilon_1);

}  // namespace kelvor
