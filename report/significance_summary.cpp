/*
 * Turns the results of the shuffle tests into plain sentences and writes them to a stream, one
 * line each behind "KELVOR: ". writeSignificanceSummary drives the rest: it works out the verdict
 * once, then asks for the summary, the warning on the fit, the tandem line, the verdict and the
 * hint, in that order. Each builder returns an empty string when it has nothing to say, and the
 * writer then skips the line. A replicate count of 0 stands for a run without the test.
 */
#include "report/significance_summary.h"

#include "report/verdict.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvor {

namespace {

std::string general(double value, int digits) {
  char text[40];
  // %g counts significant digits, not decimals, and drops trailing zeros: 0.012345 with 3 digits
  // prints as 0.0123, 0.05 with 2 as 0.05.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The middle score (the mean of the two middle ones for an even count).
double median(std::vector<double> scores) {
  // The list was passed by value, so sorting it leaves the caller's replicates in their own order.
  std::sort(scores.begin(), scores.end());
  const std::size_t n = scores.size();
  // Scores 1, 2, 4, 9 give n = 4 and 0.5 * (2 + 4) = 3. The list must not be empty, as n / 2 - 1
  // would wrap around.
  return n % 2 == 1 ? scores[n / 2] : 0.5 * (scores[n / 2 - 1] + scores[n / 2]);
}

}  // namespace

std::string significanceSummary(const Significance& significance) {
  const int S = significance.replicates;
  // This also shields median and the dereferenced max_element below, which need at least one
  // score.
  if (S == 0) return "";
  const std::vector<double>& scores = significance.scores;
  std::string line = std::string(significance.scan ? "shared-motif test of the whole width scan (each replicate scanned "
                                                     "and its width chosen alike), " : "") +
                     "significance of the best score " + general(significance.realScore, 8) + " against " +
                     std::to_string(S) + " shuffled replicate" + (S == 1 ? "" : "s") + " (" +
                     std::to_string(significance.shuffleOrder) + "-let shuffles; replicates' median " +
                     general(median(scores), 8) + ", highest " +
                     general(*std::max_element(scores.begin(), scores.end()), 8) +
                     "): p = " + general(significance.pEmpirical, 3) + " empirical, ";
  // pFit is read just when the fit is valid; the sentence is completed either way, since the text
  // so far ends in a comma.
  line += significance.fit.valid ? "p = " + general(significance.pFit, 3) + " from the fitted Gumbel tail"
                                 : std::string("no fitted tail");
  // Per-sequence support is shown only where the whole result is significant.
  if (!significance.presenceP.empty() && significance.pEmpirical <= kVerdictLevel) {
    const int N = static_cast<int>(significance.presenceP.size());
    // The bound is inclusive, and it is written out again in the text below: change both together.
    const long present = std::count_if(significance.presenceP.begin(), significance.presenceP.end(),
                                       [](double p) { return p <= 0.05; });
    line += "; segments better than in their own shuffles (presence p <= 0.05): " + std::to_string(present) +
            " of " + std::to_string(N) + " sequences";
  }
  return line;
}

std::string significanceWarning(const Significance& significance) {
  // Tested before the fit, or a run without replicates would be told that its tail is missing.
  if (significance.replicates == 0) return "";
  if (!significance.fit.valid)
    return significance.replicates < kGumbelMinimumSample
               ? "warning: no Gumbel tail fitted to fewer than " + std::to_string(kGumbelMinimumSample) +
                     " replicates; the p-value cannot go below 1/(S + 1)"
               : std::string("warning: no Gumbel tail fitted: every replicate has the same score");
  // From here on the fit is valid, so its Anderson-Darling value can be quoted.
  if (!significance.fit.poorFit) return "";
  return "warning: the Gumbel tail fits the replicates' scores poorly (Anderson-Darling A2* " +
         general(significance.fit.andersonDarling, 3) + " above " + general(kGumbelPoorFitCritical, 4) +
         ", its 1% point); trust the empirical p-value";
}

std::string tandemSummary(const ReportModel& report, const Verdict& verdict) {
  const TandemTest& tandem = report.significance.tandem;
  if (tandem.replicates == 0) return "";
  std::string line = "tandem-repeat test (each sequence searched alone against " + std::to_string(tandem.replicates) +
                     " shuffle" + (tandem.replicates == 1 ? "" : "s") + " of it; do its copies resemble each other?): p = " +
                     general(tandem.pSet, 3) + (report.significance.scan ? " for the whole width scan" : "");
  // The count per sequence follows the p-value of the whole set: when that is above the level, the
  // line ends after it.
  if (tandem.pSet <= kVerdictLevel) {
    const long low = std::count_if(tandem.p.begin(), tandem.p.end(), [](double p) { return p <= kVerdictLevel; });
    line += "; " + std::to_string(low) + " of " + std::to_string(report.N) + " sequence" + (report.N == 1 ? "" : "s") +
            " with a tandem p <= " + general(kVerdictLevel, 2) + ", " + std::to_string(verdict.holding) +
            " of them at the reported segment";
  }
  return line;
}

void writeSignificanceSummary(const ReportModel& report, std::ostream& err) {
  const Verdict verdict = verdictOf(report);
  const std::string summary = significanceSummary(report.significance);
  // The warning and the tandem line hang on the summary, so none of them appears without
  // replicates; the verdict and the hint below do not depend on it.
  if (!summary.empty()) {
    err << "KELVOR: " << summary << std::endl;
    const std::string warning = significanceWarning(report.significance);
    if (!warning.empty()) err << "KELVOR: " << warning << std::endl;
    const std::string tandem = tandemSummary(report, verdict);
    if (!tandem.empty()) err << "KELVOR: " << tandem << std::endl;
  }
  // Without --null only a width scan says its verdict (that one copy everywhere is no repeat).
  if (report.significance.replicates == 0 && report.widthScan.empty()) return;
  const std::string line = verdictLine(report, verdict);
  if (!line.empty()) err << "KELVOR: " << line << std::endl;
  const std::string hint = divergentRepeatHint(report, verdict);
  if (!hint.empty()) err << "KELVOR: " << hint << std::endl;
}

}  // namespace kelvor
