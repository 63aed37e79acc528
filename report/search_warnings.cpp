#include "report/search_warnings.h"

#include <algorithm>
#include <cstdio>

#include "data/periodicity.h"

namespace kelvor {

namespace {

std::string nats(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search) {
  std::vector<std::string> lines;
  const int W = data.W;
  const double chance = chanceAgreement(data.compositionTotal);
  int longer = 0, worst = -1, worstLeftOut = 0;
  SelfSimilarRun worstRun;
  for (int j = 0; j < data.N; ++j) {
    const SelfSimilarRun run = bestSelfSimilarRun(data.codes[j].data(), data.sequenceLength[j], data.A, W, data.G, chance);
    if (run.span == 0 || run.span < 4 * run.period || run.score < kWarningScore) continue;
    const int gap = run.period - W;
    const int fit = std::min({data.M, data.gapCount(j) + 1, (run.span + gap) / (W + gap)});
    const int copies = report.bestCopyNumber[j];
    if (fit < copies + 2) continue;
    // Letters of the run outside the reported segment.
    int extent = copies * W;
    for (int g = 0; g < copies - 1; ++g) extent += report.bestGapLengths[j][g];
    const int start = report.bestSegmentStart[j];
    const int overlap = std::max(0, std::min(start + extent, run.begin + run.span) - std::max(start, run.begin));
    const int leftOut = run.span - overlap;
    if (leftOut < 2 * run.period) continue;
    ++longer;
    if (worst < 0 || leftOut > worstLeftOut) {
      worst = j;
      worstLeftOut = leftOut;
      worstRun = run;
    }
  }
  const std::string tryText = search == SearchMode::plain ? "try --search=thorough" : "try more iterations or chains";
  if (longer > 0) {
    const std::string name = report.names.empty() ? "seq" + std::to_string(worst + 1) : report.names[worst];
    lines.push_back("KELVOR: warning: " + std::to_string(longer) + " of " + std::to_string(data.N) +
                    (data.N == 1 ? " sequence holds" : " sequences hold") + " a run self-similar at period " +
                    std::to_string(worstRun.period) + " longer than its segment (" + name + ": " +
                    std::to_string(worstRun.span) + " letters from " + std::to_string(worstRun.begin + 1) + ", " +
                    std::to_string(report.bestCopyNumber[worst]) + (report.bestCopyNumber[worst] == 1 ? " copy" : " copies") +
                    " reported); the repeat may be missed: " + tryText);
  }
  if (report.chains.size() > 1) {
    double top = report.chains[0].maxLogPosterior, bottom = top;
    for (const ChainLine& chain : report.chains) {
      top = std::max(top, chain.maxLogPosterior);
      bottom = std::min(bottom, chain.maxLogPosterior);
    }
    if (top - bottom > kChainSpread)
      lines.push_back("KELVOR: warning: the chains' best scores differ by up to " + nats(top - bottom) + " nats (" +
                      std::to_string(report.convergence.reached) + " of " + std::to_string(report.chains.size()) +
                      " reached the best): the search has not settled; " +
                      (search == SearchMode::plain ? "try --search=thorough or more iterations"
                                                   : "try more iterations"));
  }
  return lines;
}

}  // namespace kelvor
