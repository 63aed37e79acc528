#include "report/chain_summary.h"

#include <cmath>
#include <sstream>
#include <string>

namespace kelvor {

namespace {

std::string formatStatistic(double value, int decimals) {
  if (std::isinf(value)) return "inf";
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

}  // namespace

void writeChainSummary(const ReportModel& report, std::ostream& err) {
  const int K = static_cast<int>(report.chains.size());
  if (K <= 1) return;
  for (int k = 0; k < K; ++k) {
    const ChainLine& chain = report.chains[k];
    err << "KELVOR: chain " << k << ": seed " << chain.seed << ", best score " << chain.maxLogPosterior
        << (k == report.reportedChain ? " (reported)" : "") << std::endl;
  }
  const ConvergenceSummary& summary = report.convergence;
  const std::string reachedText =
      std::to_string(summary.reached) + " of " + std::to_string(K) + " chains reached the best score";
  const int iterations = summary.iterations;
  if (!summary.enoughIterations) {
    err << "KELVOR: split R-hat and bulk ESS need at least " << kFewestIterations << " iterations; " << reachedText
        << std::endl;
    return;
  }
  err << "KELVOR: logPosterior over iterations " << iterations - iterations / 2 << " to " << iterations - 1 << ": ";
  if (std::isnan(summary.rHat) || std::isnan(summary.ess))
    err << "split R-hat and bulk ESS undefined (logPosterior constant there)";
  else
    err << "split R-hat " << formatStatistic(summary.rHat, 3) << ", bulk ESS " << formatStatistic(summary.ess, 0)
        << " of " << summary.draws << " draws";
  err << "; " << reachedText << std::endl;
}

}  // namespace kelvor
