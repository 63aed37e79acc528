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

}  // namespace kelvor
