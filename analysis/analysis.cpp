#include "analysis/analysis.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include "sampler/search_pool.h"

namespace kelvor {

namespace {

// One width of the analysis: its data set, its own run, its replicates' scores, the searches
// of it not ended yet, and (in a scan) its own progress lines, kept until the width is chosen.
struct WidthSearches {
  std::mutex mutex;  // guards data
  std::shared_ptr<const DataSet> data;
  ChainRun run;
  std::vector<double> scores;
  std::atomic<int> left{0};
  std::ostringstream progress;
};

// The searched widths of the run: its range cut to the shortest sequence, or its one width.
void searchedWidths(const DataSet& first, const RunOptions& options, std::ostream& err, int& low, int& high) {
  low = high = first.W;
  if (options.widthMin == 0) return;
  const int shortest = *std::min_element(first.sequenceLength.begin(), first.sequenceLength.end());
  high = std::min(options.widthMax, shortest);
  if (high < options.widthMax)
    err << "KELVOR: widths above " << high << " (the shortest sequence's length) are left out of the scan" << std::endl;
}

// Width w's data set, made from the first one's sequences by the first job to ask.
std::shared_ptr<const DataSet> widthData(WidthSearches& at, const DataSet& first, int width) {
  std::lock_guard<std::mutex> lock(at.mutex);
  if (!at.data) {
    RunParameters parameters = first.parameters;
    parameters.PatterWidth = width;
    at.data = std::make_shared<const DataSet>(makeDataSet(parameters, first.sequences));
  }
  return at.data;
}

// The table's row of one width searched.
WidthRow widthRow(int width, const WidthSearches& at, const Significance& significance) {
  WidthRow row;
  const BestState& best = at.run.best().best;
  row.width = width;
  row.score = best.maxLogPosterior;
  for (int copies : best.bestCopyNumber) row.copies += copies;
  row.criterion = widthCriterion(row.score, row.copies, at.data->parameters.Epsilon_1);
  if (significance.replicates > 0) {
    row.pEmpirical = significance.pEmpirical;
    row.pFit = significance.pFit;
  }
  return row;
}

}  // namespace

Analysis analyseRun(const std::shared_ptr<const DataSet>& first, const ChainPlan& plan, const RunOptions& options,
                    std::ostream& out, std::ostream& err, std::ostream& progress) {
  const bool scan = options.widthMin > 0;
  int low = 0, high = 0;
  searchedWidths(*first, options, err, low, high);
  const int count = high - low + 1, S = options.nullReplicates, perWidth = 1 + S;
  SignificancePlan null;
  null.replicates = S;
  null.shuffleOrder =
      options.shuffleOrder > 0 ? options.shuffleOrder : defaultShuffleOrder(first->parameters.SequenceType);

  std::vector<std::unique_ptr<WidthSearches>> widths;
  std::vector<SearchPlan> searches;  // width by width: its own search, then its replicates
  for (int i = 0; i < count; ++i) {
    widths.push_back(std::make_unique<WidthSearches>());
    WidthSearches& at = *widths.back();
    at.left = perWidth;
    at.scores.assign(S, 0.0);
    // A width's chains cost as its letters times its width (sampler/search_pool.h).
    const double cost = chainCost(*first, plan) / first->W * (low + i);
    searches.push_back({plan, cost, scan ? &at.progress : &out});
    for (int r = 0; r < S; ++r) {
      searches.push_back(replicateSearch(*first, plan, r));
      searches.back().chainCost = cost;
    }
  }
  widths[0]->data = first;
  ReplicateProgress replicates(S, progress);
  std::mutex lineMutex;
  int searched = 0;
  runSearches(
      searches, plan.search.threads,
      [&](int s) {
        const int i = s / perWidth, r = s % perWidth - 1;
        std::shared_ptr<const DataSet> data = widthData(*widths[i], *first, low + i);
        return r < 0 ? data : replicateData(*data, null.shuffleOrder, plan.seed, r);
      },
      [&](int s, ChainRun&& run) {
        const int i = s / perWidth, r = s % perWidth - 1;
        WidthSearches& at = *widths[i];
        if (r < 0) at.run = std::move(run);
        else at.scores[r] = run.best().best.maxLogPosterior;
        if (r >= 0 && !scan) countReplicate(replicates);
        if (at.left.fetch_sub(1) == 1 && scan) {
          const std::lock_guard<std::mutex> hold(lineMutex);
          progress << "KELVOR: width scan: " << ++searched << " of " << count << " widths searched" << std::endl;
        }
      });

  Analysis analysis;
  if (scan) {
    for (int i = 0; i < count; ++i) {
      const WidthSearches& at = *widths[i];
      const Significance assessed =
          S > 0 ? significanceOf(*at.data, at.run, plan, null, at.scores, false) : Significance{};
      analysis.widths.push_back(widthRow(low + i, at, assessed));
    }
    analysis.chosen = chooseWidth(analysis.widths);
  }
  WidthSearches& reported = *widths[std::max(analysis.chosen, 0)];
  out << reported.progress.str() << std::flush;
  if (S > 0) analysis.significance = significanceOf(*reported.data, reported.run, plan, null, reported.scores, true);
  analysis.data = reported.data;
  analysis.run = std::move(reported.run);
  return analysis;
}

}  // namespace kelvor
