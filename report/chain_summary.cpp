/*
 * Writes the text lines that tell a user at the terminal how the chains or ladders fared.
 * writeChainSummary reads a finished ReportModel and sets the order: the automatic iteration count
 * first, then a line per chain or ladder, then the convergence statistics. Early returns drop the
 * parts that a single chain or a short run cannot fill. Whether report.ladders is empty decides
 * the wording throughout.
 */
#include "report/chain_summary.h"

#include <cmath>
#include <sstream>
#include <string>

#include "report/search_warnings.h"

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

std::string ladderLine(const ReportModel& report, int k) {
  const ChainLine& chain = report.chains[k];
  // Ladders and chains run in parallel: chains[k] holds the best score and seed that ladder k
  // reports.
  const LadderLine& ladder = report.ladders[k];
  std::ostringstream line;
  line << "KELVOR: ladder " << k << ": best score " << chain.maxLogPosterior << " from rung " << ladder.rung
       << " (temperature " << ladder.rungs[ladder.rung].temperature << ", seed " << chain.seed
       << "); swaps accepted";
  // swaps[r] belongs to rungs r and r + 1, so three rungs give the pairs 0-1 and 1-2.
  for (std::size_t r = 0; r < ladder.swaps.size(); ++r) {
    const SwapCount& pair = ladder.swaps[r];
    line << (r == 0 ? " " : ", ") << r << "-" << r + 1 << " ";
    // Guards the division; otherwise 3 accepted of 8 proposed prints as 37.5%.
    if (pair.proposed == 0)
      line << "(none proposed)";
    else
      line << formatStatistic(100.0 * static_cast<double>(pair.accepted) / static_cast<double>(pair.proposed), 1)
           << "%";
  }
  if (k == report.reportedChain) line << " (reported)";
  return line.str();
}

}  // namespace

std::string settlingLine(const ReportModel& report) {
  const Settling& settling = report.settling;
  const std::vector<SettleRound>& rounds = settling.rounds;
  std::ostringstream line;
  line << "KELVOR: iterations: " << settling.iterations() << ", chosen automatically: ";
  if (report.chains.size() <= 1) {
    line << "one " << (report.ladders.empty() ? "chain" : "ladder") << " has no other to agree with";
    return line.str();
  }
  line << "the " << (report.ladders.empty() ? "chains" : "ladders") << "' best scores lay ";
  // Only the first round carries the units, and the last is joined by "and". Three rounds read
  // "15.3 nats apart after 1000 iterations, 4.2 after 2000 and 0.4 after 4000".
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    line << (r == 0 ? "" : r + 1 == rounds.size() ? " and " : ", ") << formatStatistic(rounds[r].spread, 1)
         << (r == 0 ? " nats apart" : "") << " after " << rounds[r].iterations << (r == 0 ? " iterations" : "");
  }
  if (settling.settled) {
    line << ": within " << formatStatistic(kSettledSpread, 0) << ", settled";
  } else {
    line << ": more than " << formatStatistic(kSettledSpread, 0) << " at the cap of " << settling.cap
         << " iterations, not settled";
    // Even when the spread over all chains is too wide, enough chains near the best are worth
    // reporting, since one straggler can cause that spread.
    const int near = chainsNearTheBest(report.chains);
    if (near >= kChainsThatSettle)
      line << ", but " << near << " of " << report.chains.size() << " came within " << formatStatistic(kChainSpread, 0)
           << " of the best";
  }
  return line.str();
}

void writeChainSummary(const ReportModel& report, std::ostream& err) {
  const int K = static_cast<int>(report.chains.size());
  const bool ladders = !report.ladders.empty();
  if (report.settling.automatic) err << settlingLine(report) << std::endl;
  // A lone chain without rungs has nothing to compare, but a lone ladder still goes on to show its
  // swap rates.
  if (K <= 1 && !ladders) return;
  for (int k = 0; k < K; ++k) {
    const ChainLine& chain = report.chains[k];
    if (ladders)
      err << ladderLine(report, k) << std::endl;
    else
      err << "KELVOR: chain " << k << ": seed " << chain.seed << ", best score " << chain.maxLogPosterior
          << (k == report.reportedChain ? " (reported)" : "") << std::endl;
  }
  if (K <= 1) return;
  const ConvergenceSummary& summary = report.convergence;
  const std::string reachedText = std::to_string(summary.reached) + " of " + std::to_string(K) +
                                  (ladders ? " ladders" : " chains") + " reached the best score";
  const int iterations = summary.iterations;
  // The count of chains that reached the best score needs no minimum run length, so it is still
  // printed here.
  if (!summary.enoughIterations) {
    err << "KELVOR: split R-hat and bulk ESS need at least " << kFewestIterations << " iterations; " << reachedText
        << std::endl;
    return;
  }
  // The range is the second half: 1000 iterations give 500 to 999, and an odd 7 gives 4 to 6.
  err << "KELVOR: " << (ladders ? "the cold chains' " : "") << "logPosterior over "
      << (summary.step > 1 ? "one iteration in " + std::to_string(summary.step) + " of " : std::string())
      << "iterations " << iterations - iterations / 2 << " to " << iterations - 1 << ": ";
  // Either statistic being NaN replaces both with one explanation, so no "nan" is printed.
  if (std::isnan(summary.rHat) || std::isnan(summary.ess))
    err << "split R-hat and bulk ESS undefined (logPosterior constant there)";
  else
    err << "split R-hat " << formatStatistic(summary.rHat, 3) << ", bulk ESS " << formatStatistic(summary.ess, 0)
        << " of " << summary.draws << " draws";
  err << "; " << reachedText << std::endl;
}

}  // namespace kelvor
