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
// A width's criterion is the higher of its own search's and, for every multiple m d of it in the
// range, that multiple's best state read at width d (readAsCriterion: each copy of m d letters
// as m copies of d with no gap between them): an array whose d-letter search settled on a worse
// state (copies out of phase) still shows that d explains it as well as its double does.
//
// Choice: the highest criterion (ties to the smaller width); then the smallest divisor of it
// in the range whose criterion is within kCloseWidth nats is taken instead (the smallest period
// that explains an array). A multiple of the chosen width within kCloseWidth nats is named in
// a note. The chosen width's run is reported, with its best state; where its criterion is a
// multiple's state read at it (above its own search's), that read state in its place: the
// state the choice was made on.
#include <cmath>
#include <optional>
#include <vector>

#include "significance/significance.h"

namespace kelvor {

constexpr double kCloseWidth = 3.0;

struct WidthRow {
  int width = 0;
  double score = 0.0;  // the best log posterior at this width
  int copies = 0;      // copies of that best state
  double criterion = 0.0;  // the higher of its own search's and readAs
  double own = 0.0;        // its own search's: widthCriterion(score, copies, Epsilon_1)
  double readAs = NAN;     // the best of its multiples' states read at this width (NaN: none)
  int readFrom = 0;        // the multiple that gave readAs
  double pEmpirical = NAN;  // with --null
  double pFit = NAN;
};

double widthCriterion(double score, int copies, double Epsilon_1);

// The row's criterion is a multiple's state read at it, above its own search's.
inline bool criterionIsAReading(const WidthRow& row) { return !std::isnan(row.readAs) && row.readAs > row.own; }

// best, a state of the data set atW (width w), read at atD's width d (d divides w): each copy
// of w letters as w / d copies of d letters, no gap between them, the gaps between the copies
// and the strands kept; its log posterior at width d in maxLogPosterior and its information per
// parameter from the motif terms alone (no chain sampled its starts: no location terms). None
// when a segment would then hold more copies than atD allows.
std::optional<BestState> readAsState(const DataSet& atD, const DataSet& atW, const BestState& best);

// The criterion of readAsState (NaN where there is none).
double readAsCriterion(const DataSet& atD, const DataSet& atW, const BestState& best);

// Gives every row its criterion: its own, or readAs where that is higher; readAs[k] of row k
// from the states of its multiples (bests[j] the best state of row j on data[j]).
void readWidthsAsTheirDivisors(std::vector<WidthRow>& rows, const std::vector<const DataSet*>& data,
                               const std::vector<const BestState*>& bests);

// Index of the chosen row (rows in increasing width).
int chooseWidth(const std::vector<WidthRow>& rows);

// The significance of the whole scan, every width searched with --null on the same replicates
// (replicate r shuffles the same way at every width; widths[k]: width k's assessment):
// replicate r's width is chosen as the run's was (rows of its best states, their multiples
// read at their divisors, chooseWidth), its criterion there replicateCriteria[r], and
//   pEmpirical = (1 + #{r: replicateCriteria[r] >= the run's criterion}) / (S + 1),
//   pFit       = the Gumbel tail of those S criteria at the run's (NaN without a fit),
// and the tandem p's over the widths (scanTandemPValues, significance/tandem.h), so each
// p-value is that of the procedure (scan, then choose), not of the chosen width alone. Returns
// the chosen width's assessment with these in place of its own, and scan set.
Significance scanSignificance(const std::vector<WidthRow>& rows, const std::vector<Significance>& widths, int chosen,
                              const std::vector<double>& replicateCriteria);

}  // namespace kelvor
