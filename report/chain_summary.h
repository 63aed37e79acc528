#pragma once
// The chains' lines for standard error (nothing for a single chain): one per chain with its
// seed and best score, the reported one marked, then the split R-hat and bulk ESS of
// logPosterior over the second half of the chains and how many chains reached the best
// score. With ladders (--rungs) one line per ladder instead: its best score, the rung and
// seed it is from, the share of swaps accepted per adjacent pair of rungs (also for a single
// ladder); the statistics are over the ladders' cold chains. An automatic count of iterations
// (--iterations=auto) opens them with its line (settlingLine), for a single chain too.
#include <ostream>
#include <string>

#include "report/report_model.h"

namespace kelvor {

void writeChainSummary(const ReportModel& report, std::ostream& err);

// With --iterations=auto, the line that opens the chains' lines: the count and the spreads
// that decided it, round by round (one decimal), e.g. "KELVOR: iterations: 2000, chosen
// automatically: the chains' best scores lay 15.3 nats apart after 1000 iterations and 0.4
// after 2000: within 3, settled"; at the cap "...: more than 3 at the cap of 16000 iterations,
// not settled"; for one chain (ladder) "one chain has no other to agree with".
std::string settlingLine(const ReportModel& report);

}  // namespace kelvor
