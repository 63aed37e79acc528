#include "report/search_warnings.h"

#include <algorithm>
#include <cstdio>

#include "data/chain_state.h"
#include "model/periodic_start.h"

namespace kelvor {

namespace {

std::string nats(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The reported best state as a chain state (segments and running totals).
ChainState reportedState(const DataSet& data, const ReportModel& report) {
  ChainState state;
  state.segmentStart = report.bestSegmentStart;
  state.copyNumber = report.bestCopyNumber;
  state.gapLengths.assign(data.gapOffset[data.N], -1);
  state.columnTotals.assign(static_cast<std::size_t>(data.W) * (data.A + 1), 0);
  for (int j = 0; j < data.N; ++j) {
    int* gaps = gapsOf(data, state, j);
    for (int g = 0; g < data.gapCount(j) && g < static_cast<int>(report.bestGapLengths[j].size()); ++g)
      gaps[g] = report.bestGapLengths[j][g];
  }
  return state;
}

}  // namespace

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search) {
  std::vector<std::string> lines;
  ChainState periodic = reportedState(data, report);
  const std::vector<PeriodicCandidate> candidates = periodicStartCandidates(data, periodic);
  if (!candidates.empty()) {
    const int placed = candidates[0].placed;
    const double gain = candidates[0].logPosterior - report.maxLogPosterior;
    if (gain > kMissedRepeat)
      lines.push_back("KELVOR: warning: segments over the self-similar runs of period " + std::to_string(data.W) +
                      (data.G > 0 ? " to " + std::to_string(static_cast<long long>(data.W) + data.G) : std::string()) + " in " +
                      std::to_string(placed) + " of " + std::to_string(data.N) + " sequences score " + nats(gain) +
                      " nats above the reported state: the search missed them; " +
                      (search == SearchMode::plain ? "try --search=thorough" : "try more iterations"));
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
