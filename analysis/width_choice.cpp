/*
 * Best states become criteria, and criteria a choice. A state found at a multiple is rebuilt and
 * scored at the divisor, each row's criterion is raised to its best such reading, and only then
 * can a width be chosen. Rows, data sets and best states run parallel by index, and widths must
 * increase, because multiples are looked for only at later rows and divisors only at earlier ones.
 * The scan's significance comes last, from replicate criteria formed by the same steps.
 */
#include "analysis/width_choice.h"

#include <algorithm>

#include "model/joint_posterior.h"

namespace kelvor {

double widthCriterion(double score, int copies, double Epsilon_1) { return score - copies * std::log(Epsilon_1); }

namespace {

// The reading of readAsState without its information: its segments and score into read, its
// column counts into totals and its copies into copies; false where there is none.
bool formReading(const DataSet& atD, const DataSet& atW, const BestState& best, BestState& read,
                 std::vector<int>& totals, int& copies) {
  const int d = atD.W, m = atW.W / d;
  read = initialBestState(atD);
  totals.assign(static_cast<std::size_t>(d) * (atD.A + 1), 0);
  copies = 0;
  int gapLetters = 0;
  for (int j = 0; j < atD.N; ++j) {
    // No copies stay no copies. Otherwise C copies need C - 1 gap slots, so both limits are
    // checked before any gap is written.
    const int C = best.bestCopyNumber[j] * m;
    if (C > atD.M || C - 1 > atD.gapCount(j)) return false;
    const int* gapsW = bestGapsOf(atW, best, j);
    int* gaps = read.bestGapLengths.data() + atD.gapOffset[j];
    // Only every m-th gap comes from the wide state; the others join pieces of one copy and are 0.
    // With m = 2 and 3 wide copies, C = 6 and the gaps are 0, gapsW[0], 0, gapsW[1], 0.
    for (int c = 0; c + 1 < C; ++c) gaps[c] = (c + 1) % m == 0 ? gapsW[(c + 1) / m - 1] : 0;
    for (int c = 0; c + 1 < C; ++c) gapLetters += gaps[c];
    for (int c = std::max(C - 1, 0); c < atD.gapCount(j); ++c) gaps[c] = -1;  // unused, as a chain keeps them
    read.bestSegmentStart[j] = best.bestSegmentStart[j];
    read.bestCopyNumber[j] = C;
    read.bestStrand[j] = best.bestStrand[j];
    addSegmentLetters(atD, bestSegmentCodes(atD, read, j), read.bestSegmentStart[j], C, gaps, +1, totals.data());
    copies += C;
  }
  std::vector<int> letters(atD.A);
  read.maxLogPosterior = scoreColumnCounts(atD, totals.data(), copies, gapLetters, letters.data());
  return true;
}

}  // namespace

std::optional<BestState> readAsState(const DataSet& atD, const DataSet& atW, const BestState& best) {
  BestState read;
  std::vector<int> totals;
  int copies;
  if (!formReading(atD, atW, best, read, totals, copies)) return std::nullopt;
  read.informationPerParameter = motifInformationPerParameter(atD, totals.data(), copies);
  return read;
}

double readAsCriterion(const DataSet& atD, const DataSet& atW, const BestState& best) {
  BestState read;
  std::vector<int> totals;
  int copies;
  if (!formReading(atD, atW, best, read, totals, copies)) return NAN;
  return widthCriterion(read.maxLogPosterior, copies, atD.parameters.Epsilon_1);
}

void readWidthsAsTheirDivisors(std::vector<WidthRow>& rows, const std::vector<const DataSet*>& data,
                               const std::vector<const BestState*>& bests) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    WidthRow& row = rows[k];
    row.own = row.criterion;
    for (std::size_t j = k + 1; j < rows.size(); ++j) {
      if (rows[j].width % row.width != 0) continue;
      const double read = readAsCriterion(*data[k], *data[j], *bests[j]);
      // NaN compares false with everything, so the first reading needs its own test. The strict
      // comparison leaves a tie with the smaller multiple. Readings use bests[j], not row j's
      // criterion, so no row depends on another's result.
      if (!std::isnan(read) && (std::isnan(row.readAs) || read > row.readAs)) {
        row.readAs = read;
        row.readFrom = rows[j].width;
      }
    }
    if (!std::isnan(row.readAs) && row.readAs > row.criterion) row.criterion = row.readAs;
  }
}

namespace {

// A NaN ranks below every number; without the second clause a NaN in the first row would never be
// displaced.
bool better(double a, double b) { return a > b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace

int chooseWidth(const std::vector<WidthRow>& rows) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(rows.size()); ++k)
    if (better(rows[k].criterion, rows[best].criterion)) best = k;
  // The first hit is the smallest divisor, and closeness is measured from the highest criterion.
  // For widths 3, 6 and 12 with criteria 98.5, 100 and 101, width 12 is highest and width 3 is
  // returned, being 2.5 below it.
  for (int k = 0; k < best; ++k)
    if (rows[best].width % rows[k].width == 0 && rows[k].criterion >= rows[best].criterion - kCloseWidth) return k;
  return best;
}

Significance scanSignificance(const std::vector<WidthRow>& rows, const std::vector<Significance>& widths, int chosen,
                              const std::vector<double>& replicateCriteria) {
  Significance scan = widths[chosen];
  const int S = scan.replicates;
  const std::vector<double>& criteria = replicateCriteria;
  const double real = rows[chosen].criterion;
  // The criteria must hold at least S values, S being the chosen width's replicate count.
  scan.pEmpirical = replicatePValue(real, criteria.data(), S);
  scan.fit = fitGumbel(criteria.data(), S);
  scan.pFit = scan.fit.valid ? gumbelUpperTail(real, scan.fit.mu, scan.fit.beta) : std::nan("");
  std::vector<const TandemTest*> tandem;
  for (const Significance& width : widths) tandem.push_back(&width.tandem);
  scanTandemPValues(tandem, scan.tandem);
  scan.scan = true;
  return scan;
}

}  // namespace kelvor
