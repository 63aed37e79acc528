#include "report/significance_summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvor {

namespace {

std::string general(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The middle score (the mean of the two middle ones for an even count).
double median(std::vector<double> scores) {
  std::sort(scores.begin(), scores.end());
  const std::size_t n = scores.size();
  return n % 2 == 1 ? scores[n / 2] : 0.5 * (scores[n / 2 - 1] + scores[n / 2]);
}

}  // namespace

std::string significanceSummary(const Significance& significance) {
  const int S = significance.replicates;
  if (S == 0) return "";
  const std::vector<double>& scores = significance.scores;
  std::string line = "significance of the best score " + general(significance.realScore, 8) + " against " +
                     std::to_string(S) + " shuffled replicate" + (S == 1 ? "" : "s") + " (" +
                     std::to_string(significance.shuffleOrder) + "-let shuffles; replicates' median " +
                     general(median(scores), 8) + ", highest " +
                     general(*std::max_element(scores.begin(), scores.end()), 8) +
                     "): p = " + general(significance.pEmpirical, 3) + " empirical, ";
  line += significance.fit.valid ? "p = " + general(significance.pFit, 3) + " from the fitted Gumbel tail"
                                 : std::string("no fitted tail");
  if (!significance.presenceP.empty()) {
    const int N = static_cast<int>(significance.presenceP.size());
    const long present = std::count_if(significance.presenceP.begin(), significance.presenceP.end(),
                                       [](double p) { return p <= 0.05; });
    line += "; segments better than in their own shuffles (presence p <= 0.05): " + std::to_string(present) +
            " of " + std::to_string(N) + " sequences";
  }
  return line;
}

std::string significanceWarning(const Significance& significance) {
  if (significance.replicates == 0) return "";
  if (!significance.fit.valid)
    return significance.replicates < kGumbelMinimumSample
               ? "warning: no Gumbel tail fitted to fewer than " + std::to_string(kGumbelMinimumSample) +
                     " replicates; the p-value cannot go below 1/(S + 1)"
               : std::string("warning: no Gumbel tail fitted: every replicate has the same score");
  if (!significance.fit.poorFit) return "";
  return "warning: the Gumbel tail fits the replicates' scores poorly (Anderson-Darling A2* " +
         general(significance.fit.andersonDarling, 3) + " above " + general(kGumbelPoorFitCritical, 4) +
         ", its 1% point); trust the empirical p-value";
}

void writeSignificanceSummary(const ReportModel& report, std::ostream& err) {
  const std::string summary = significanceSummary(report.significance);
  if (summary.empty()) return;
  err << "KELVOR: " << summary << std::endl;
  const std::string warning = significanceWarning(report.significance);
  if (!warning.empty()) err << "KELVOR: " << warning << std::endl;
}

}  // namespace kelvor
