#pragma once
// Everything a run searches, as jobs of one search pool (sampler/search_pool.h): every width of
// the range (the one width without a range), at each width the run's own chains and, with
// --null=S, the S null replicates of that width (significance/significance.h). Every chain
// (ladder) of every search is one job, handed out costliest first, so that T threads run the
// whole analysis about T times as fast as one; each search's result is formed from its own
// chains alone, so nothing computed depends on the threads or on the order the jobs end in.
//
// Width w's own search is the run's plan over the sequences at width w (the data set made by
// the first of its jobs to start, kept to the end); replicate r of width w is the
// significance layer's replicate search of width w's data set. The width chosen
// (analysis/width_choice.h) is reported: its data set, its chains and, with --null, its
// assessment with the presence test (the other widths' rows get their p-values only); the state
// reported, and presence-tested, is `shown` where there is one. A run without a range is the
// analysis of one width, the same searches as a range of one width.
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "analysis/width_choice.h"
#include "data/data_set.h"
#include "data/run_parameters.h"
#include "sampler/chains.h"
#include "significance/significance.h"

namespace kelvor {

struct Analysis {
  std::shared_ptr<const DataSet> data;  // the reported width's data set
  ChainRun run;                         // its chains
  Significance significance;            // with --null: its assessment (replicates 0 otherwise)
  std::vector<WidthRow> widths;         // with a range: a row per width searched, increasing
  int chosen = -1;                      // the reported row; -1 without a range
  // The state reported in place of the chains' best: the chosen row's multiple's best state
  // read at it, where that gave the row its criterion (analysis/width_choice.h).
  std::optional<BestState> shown;
};

// The analysis of the run whose data set at its first width (PatterWidth: widthMin with a
// range) is `first`, its chains planned by `plan`, its range and null from `options`. Widths
// longer than the shortest sequence are left out, with a line on err. The run's own progress
// lines go to out (in a scan the chosen width's, written after the scan); on `progress` the
// replicates done without a range ("null replicates done R of S"), the widths searched with
// one ("width scan: D of N widths searched").
Analysis analyseRun(const std::shared_ptr<const DataSet>& first, const ChainPlan& plan, const RunOptions& options,
                    std::ostream& out, std::ostream& err, std::ostream& progress);

}  // namespace kelvor
