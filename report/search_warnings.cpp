#include "report/search_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "data/chain_state.h"
#include "model/joint_posterior.h"
#include "model/periodic_start.h"
#include "sampler/search_method.h"

namespace kelvor {

namespace {

// What a warning suggests: the stronger search method (with `also` after it), or more
// iterations where none is stronger.
std::string tryFirst(SearchMode search, const char* also) {
  const char* stronger = searchMethod(search).strongerSearch;
  return stronger != nullptr ? std::string("try ") + stronger + also : "try more iterations";
}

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
  state.strand = report.bestStrand;
  state.gapLengths.assign(data.gapOffset[data.N], -1);
  std::vector<int> reading;
  for (int j = 0; j < data.N; ++j) {
    readingSegment(report, j, state.segmentStart[j], reading);
    int* gaps = gapsOf(data, state, j);
    for (int g = 0; g < data.gapCount(j) && g < static_cast<int>(reading.size()); ++g) gaps[g] = reading[g];
  }
  recountTotals(data, state);
  return state;
}

// The copy bound cut an array short in sequence j: its segment holds M copies, and one more
// copy next to it (behind the last or before the first, 0 .. G letters away) would raise the
// joint posterior of the reported state by more than kChainSpread nats (scored from its running
// totals, the bound aside).
// gain: the largest such rise; where: that copy's position.
bool cutShort(const DataSet& data, const ReportModel& report, const ChainState& state, int j, double& gain,
              int& where) {
  const int W = data.W, A = data.A, copies = report.bestCopyNumber[j], L = data.sequenceLength[j];
  if (copies < data.M) return false;
  int extent = copies * W;
  for (int g = 0; g < copies - 1; ++g) extent += report.bestGapLengths[j][g];
  // On the segment's strand (the copy's letters as read there).
  const int strand = state.strand[j], start = state.segmentStart[j], end = start + extent;
  const std::uint8_t* code = segmentCodes(data, state, j);
  const int reach = static_cast<int>(std::min<long long>(data.G, L));
  std::vector<int> totals, letterTotals(A);
  gain = -std::numeric_limits<double>::infinity();
  auto tryCopy = [&](int at, int g) {
    totals = state.columnTotals;
    for (int p = 0; p < W; ++p) ++totals[p * (A + 1) + code[at + p]];
    const double score =
        scoreColumnCounts(data, totals.data(), state.totalCopies + 1, state.totalGaps + g, letterTotals.data());
    if (score - report.maxLogPosterior > gain)
      gain = score - report.maxLogPosterior, where = strand == 0 ? at : L - at - W;
  };
  for (int g = 0; g <= reach; ++g) {
    if (end + g + W <= L) tryCopy(end + g, g);
    if (start - g - W >= 0) tryCopy(start - g - W, g);
  }
  return gain > kChainSpread;
}

}  // namespace

int chainsNearTheBest(const std::vector<ChainLine>& chains) {
  double top = -HUGE_VAL;
  for (const ChainLine& chain : chains) top = std::max(top, chain.maxLogPosterior);
  int near = 0;
  for (const ChainLine& chain : chains) near += top - chain.maxLogPosterior <= kChainSpread ? 1 : 0;
  return near;
}

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search) {
  std::vector<std::string> lines;
  const ChainState reported = reportedState(data, report);
  const std::vector<PeriodicCandidate> candidates = periodicStartCandidates(data, reported);
  if (!candidates.empty()) {
    const int placed = candidates[0].placed;
    const double gain = candidates[0].logPosterior - report.maxLogPosterior;
    if (gain > kMissedRepeat)
      lines.push_back("KELVOR: warning: segments over the self-similar runs of period " + std::to_string(data.W) +
                      (data.G > 0 ? " to " + std::to_string(static_cast<long long>(data.W) + data.G) : std::string()) + " in " +
                      std::to_string(placed) + " of " + std::to_string(data.N) + " sequences score " + nats(gain) +
                      " nats above the reported state: the search missed them; " +
                      tryFirst(search, ""));
  }
  int cut = 0, first = -1, firstWhere = 0;
  double firstGain = 0.0;
  for (int j = 0; j < data.N; ++j) {
    double gain = 0.0;
    int where = 0;
    if (!cutShort(data, report, reported, j, gain, where)) continue;
    if (cut++ == 0) first = j, firstGain = gain, firstWhere = where;
  }
  if (cut > 0)
    lines.push_back("KELVOR: warning: " + std::to_string(cut) + " of " + std::to_string(data.N) +
                    " segments hold MaximumCopyNumber (" + std::to_string(data.M) +
                    ") copies and one more beside them would score higher (" + report.names[first] + ": +" +
                    nats(firstGain) + " nats with a copy at " + std::to_string(firstWhere + 1) +
                    "): the array goes on; raise MaximumCopyNumber");
  if (report.chains.size() > 1) {
    double top = report.chains[0].maxLogPosterior, bottom = top;
    for (const ChainLine& chain : report.chains) {
      top = std::max(top, chain.maxLogPosterior);
      bottom = std::min(bottom, chain.maxLogPosterior);
    }
    const std::string runs = report.rungs > 1 ? "ladders" : "chains";
    if (chainsNearTheBest(report.chains) < kChainsThatSettle)
      lines.push_back("KELVOR: warning: the " + runs + "' best scores differ by up to " + nats(top - bottom) + " nats (" +
                      std::to_string(report.convergence.reached) + " of " + std::to_string(report.chains.size()) +
                      " reached the best, no other within " + nats(kChainSpread) +
                      " nats of it): the search has not settled; " + tryFirst(search, " or more iterations"));
  }
  return lines;
}

}  // namespace kelvor
