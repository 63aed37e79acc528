/*
 * Checks the sentence that tells how an automatically chosen iteration count came about. Each case
 * builds a report by hand, with its settling rounds and verdict filled in rather than computed,
 * and compares settlingLine with the exact expected text. The same report then goes through
 * writeChainSummary, whose first line must be that sentence. A last report with a fixed count must
 * print nothing.
 */
#include "report/chain_summary.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "test_support.h"

namespace {

// A report of `chains` chains (ladders of two rungs when `ladders`) whose automatic count
// went through `rounds`.
ReportModel settledReport(int chains, bool ladders, const std::vector<SettleRound>& rounds, bool settled) {
  ReportModel report;
  // Every chain gets the same values, so a case whose sentence depends on how the chains differ
  // has to pass through withBest.
  report.chains.assign(chains, ChainLine{1, -10.0});
  if (ladders) {
    report.rungs = 2;
    // Two rungs have one neighbouring pair, hence the single SwapCount per ladder. The chains
    // above stay filled as well.
    report.ladders.assign(chains, LadderLine{0, {{1.0, 1, -10.0}, {2.5, 2, -11.0}}, {SwapCount{}}});
  }
  report.settling = startSettling(true, 1000);
  report.settling.rounds = rounds;
  report.settling.settled = settled;
  return report;
}

// Takes the report by value, so a temporary can be passed in and the changed copy returned. The
// list must not be longer than the report's chains, as the index is unchecked.
ReportModel withBest(ReportModel report, const std::vector<double>& best) {
  for (std::size_t k = 0; k < best.size(); ++k) report.chains[k].maxLogPosterior = best[k];
  return report;
}

}  // namespace

TEST(ChainSummary, TheSettlingLineGivesTheCountAndTheSpreadsThatDecidedIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    ReportModel report;
    const char* line;
  };
  // Spreads are printed to one decimal: 15.26 becomes 15.3 and 0.04 becomes 0.0. In the second cap
  // case the scores lie 2.9, 0, 8.1 and 1.0 below the best of -10.0, so 3 of 4 are within 3. In
  // the first they lie 0, 4.0 and 8.1 below, so only the best itself is, and the closing clause is
  // absent.
  for (const Case& t : {
           Case{"settled at once", settledReport(4, false, {{1000, 0.04}}, true),
                "KELVOR: iterations: 1000, chosen automatically: the chains' best scores lay 0.0 nats apart after "
                "1000 iterations: within 3, settled"},
           Case{"settled after a round", settledReport(4, false, {{1000, 15.26}, {2000, 0.4}}, true),
                "KELVOR: iterations: 2000, chosen automatically: the chains' best scores lay 15.3 nats apart after "
                "1000 iterations and 0.4 after 2000: within 3, settled"},
           Case{"the cap",
                withBest(settledReport(3, false, {{1000, 20.3}, {2000, 15.1}, {4000, 9.0}, {8000, 8.4}, {16000, 8.1}},
                                       false),
                         {-10.0, -14.0, -18.1}),
                "KELVOR: iterations: 16000, chosen automatically: the chains' best scores lay 20.3 nats apart after "
                "1000 iterations, 15.1 after 2000, 9.0 after 4000, 8.4 after 8000 and 8.1 after 16000: more than 3 "
                "at the cap of 16000 iterations, not settled"},
           Case{"the cap, the best found again",
                withBest(settledReport(4, false, {{1000, 9.3}, {16000, 8.1}}, false), {-12.9, -10.0, -18.1, -11.0}),
                "KELVOR: iterations: 16000, chosen automatically: the chains' best scores lay 9.3 nats apart after "
                "1000 iterations and 8.1 after 16000: more than 3 at the cap of 16000 iterations, not settled, but 3 "
                "of 4 came within 3 of the best"},
           Case{"ladders", settledReport(2, true, {{1000, 4.0}, {2000, 1.0}}, true),
                "KELVOR: iterations: 2000, chosen automatically: the ladders' best scores lay 4.0 nats apart after "
                "1000 iterations and 1.0 after 2000: within 3, settled"},
           Case{"a score that is not a number", settledReport(2, false, {{1000, nan}, {2000, 1.0}}, true),
                "KELVOR: iterations: 2000, chosen automatically: the chains' best scores lay nan nats apart after "
                "1000 iterations and 1.0 after 2000: within 3, settled"},
           Case{"one chain", settledReport(1, false, {{1000, 0.0}}, true),
                "KELVOR: iterations: 1000, chosen automatically: one chain has no other to agree with"},
           Case{"one ladder", settledReport(1, true, {{1000, 0.0}}, true),
                "KELVOR: iterations: 1000, chosen automatically: one ladder has no other to agree with"},
       }) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(settlingLine(t.report), t.line);
    // It opens the chains' lines, and stands alone for a single chain.
    std::ostringstream err;
    writeChainSummary(t.report, err);
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), t.line);
    // A single ladder also has one entry in chains, so the ladders must be empty for this to mean
    // a lone plain chain.
    if (t.report.chains.size() == 1 && t.report.ladders.empty()) {
      EXPECT_EQ(err.str(), std::string(t.line) + "\n");
    }
  }
  // A fixed count says nothing about it.
  ReportModel fixed = settledReport(1, false, {}, false);
  // settledReport always starts an automatic count, so a default Settling has to replace it here.
  fixed.settling = Settling{};
  std::ostringstream err;
  writeChainSummary(fixed, err);
  EXPECT_EQ(err.str(), "");
}
