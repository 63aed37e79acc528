#include "analysis/width_choice.h"

namespace kelvor {

double widthCriterion(double score, int copies, double Epsilon_1) { return score - copies * std::log(Epsilon_1); }

namespace {

bool better(double a, double b) { return a > b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace

int chooseWidth(const std::vector<WidthRow>& rows) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(rows.size()); ++k)
    if (better(rows[k].criterion, rows[best].criterion)) best = k;
  for (int k = 0; k < best; ++k)
    if (rows[best].width % rows[k].width == 0 && rows[k].criterion >= rows[best].criterion - kCloseWidth) return k;
  return best;
}

Significance scanSignificance(const std::vector<WidthRow>& rows, const std::vector<Significance>& widths, int chosen,
                              double Epsilon_1) {
  Significance scan = widths[chosen];
  const int S = scan.replicates;
  std::vector<double> criteria(S);
  for (int r = 0; r < S; ++r) {
    std::vector<WidthRow> replicate = rows;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      replicate[k].score = widths[k].scores[r];
      replicate[k].copies = widths[k].copies[r];
      replicate[k].criterion = widthCriterion(replicate[k].score, replicate[k].copies, Epsilon_1);
    }
    criteria[r] = replicate[chooseWidth(replicate)].criterion;
  }
  const double real = rows[chosen].criterion;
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
