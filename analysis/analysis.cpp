#include "analysis/analysis.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include "sampler/search_pool.h"
#include "significance/tandem.h"

namespace kelvor {

namespace {

// One width of the analysis: its data set, its own run, its replicates' best states, the
// tandem test's values, the searches of it not ended yet, and (in a scan) its own progress
// lines, kept until the width is chosen.
struct WidthSearches {
  std::mutex mutex;  // guards data
  std::shared_ptr<const DataSet> data;
  ChainRun run;
  std::vector<BestState> bests;
  TandemTest tandem;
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

// The searches of the analysis, width by width: its own search (its progress lines to out
// without a range, to the width's own lines in a scan), then its replicates, then the tandem
// test's searches of one sequence each (significance/tandem.h).
struct Searches {
  int low = 0, count = 0, perWidth = 1, alone = 0;
  bool scan = false;
  SignificancePlan null;
  std::vector<std::unique_ptr<WidthSearches>> widths;
  std::vector<SearchPlan> plans;
};

Searches planSearches(const std::shared_ptr<const DataSet>& first, const ChainPlan& plan, const RunOptions& options,
                      std::ostream& out, std::ostream& err) {
  Searches searches;
  int high = 0;
  searchedWidths(*first, options, err, searches.low, high);
  searches.count = high - searches.low + 1;
  searches.scan = options.widthMin > 0;
  const int S = options.nullReplicates;
  searches.alone = S > 0 ? aloneSearchCount(*first, plan, S) : 0;
  searches.perWidth = 1 + S + searches.alone;
  searches.null.replicates = S;
  searches.null.shuffleOrder =
      options.shuffleOrder > 0 ? options.shuffleOrder : defaultShuffleOrder(first->parameters.SequenceType);
  for (int i = 0; i < searches.count; ++i) {
    searches.widths.push_back(std::make_unique<WidthSearches>());
    WidthSearches& at = *searches.widths.back();
    at.left = searches.perWidth;
    at.bests.assign(S, BestState{});
    at.tandem = emptyTandemTest(first->N, S);
    // A width's chains cost as its letters times its width (sampler/search_pool.h).
    const double cost = chainCost(*first, plan) / first->W * (searches.low + i);
    searches.plans.push_back({plan, cost, searches.scan ? &at.progress : &out});
    for (int r = 0; r < S; ++r) {
      searches.plans.push_back(replicateSearch(*first, plan, r));
      searches.plans.back().chainCost = cost;
    }
    for (int s = 0; s < searches.alone; ++s) {
      searches.plans.push_back(aloneSearch(*first, plan, s));
      searches.plans.back().chainCost *= static_cast<double>(searches.low + i) / first->W;
    }
  }
  searches.widths[0]->data = first;
  return searches;
}

// Every search on the one pool; each finished search leaves its run or its score with its width.
void runAll(Searches& searches, const DataSet& first, const ChainPlan& plan, std::ostream& progress) {
  ReplicateProgress replicates(searches.null.replicates, progress);
  std::mutex lineMutex;
  int searched = 0;
  // Search s: width s / perWidth; within it 0 its own, r + 1 replicate r, S + 1 + a the tandem
  // test's search a.
  const int perWidth = searches.perWidth, S = searches.null.replicates, k = searches.null.shuffleOrder;
  runSearches(
      searches.plans, plan.search.threads,
      [&](int s) {
        const int i = s / perWidth, r = s % perWidth - 1;
        std::shared_ptr<const DataSet> data = widthData(*searches.widths[i], first, searches.low + i);
        if (r < 0) return data;
        return r < S ? replicateData(*data, k, plan.seed, r) : aloneData(*data, k, plan.seed, r - S);
      },
      [&](int s, ChainRun&& run) {
        const int r = s % perWidth - 1;
        WidthSearches& width = *searches.widths[s / perWidth];
        if (r < 0) width.run = std::move(run);
        else if (r < S) width.bests[r] = run.best().best;
        else recordAlone(width.tandem, *width.data, k, plan.seed, r - S, run.best().best);
        if (r >= 0 && r < S && !searches.scan) countReplicate(replicates);
        if (width.left.fetch_sub(1) == 1 && searches.scan) {
          const std::lock_guard<std::mutex> hold(lineMutex);
          progress << "KELVOR: width scan: " << ++searched << " of " << searches.count << " widths searched"
                   << std::endl;
        }
      });
}

std::vector<const DataSet*> widthData(const Searches& searches) {
  std::vector<const DataSet*> data;
  for (const auto& at : searches.widths) data.push_back(at->data.get());
  return data;
}

std::vector<const BestState*> ownBests(const Searches& searches) {
  std::vector<const BestState*> bests;
  for (const auto& at : searches.widths) bests.push_back(&at->run.best().best);
  return bests;
}

// Replicate r's criterion at the width its own rows choose (its best states at every width, its
// multiples read at their divisors on its shuffled sequences), as the run's width was chosen.
std::vector<double> replicateCriteria(const Searches& searches, const std::vector<WidthRow>& rows,
                                      const ChainPlan& plan) {
  const int S = searches.null.replicates;
  std::vector<double> criteria(S);
  for (int r = 0; r < S; ++r) {
    std::vector<WidthRow> replicate = rows;
    std::vector<std::shared_ptr<const DataSet>> shuffled;
    std::vector<const DataSet*> data;
    std::vector<const BestState*> bests;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const WidthSearches& at = *searches.widths[k];
      const BestState& best = at.bests[r];
      replicate[k].score = best.maxLogPosterior;
      replicate[k].copies = 0;
      for (int copies : best.bestCopyNumber) replicate[k].copies += copies;
      replicate[k].criterion = widthCriterion(replicate[k].score, replicate[k].copies, at.data->parameters.Epsilon_1);
      replicate[k].readAs = NAN;
      shuffled.push_back(replicateData(*at.data, searches.null.shuffleOrder, plan.seed, r));
      data.push_back(shuffled.back().get());
      bests.push_back(&best);
    }
    readWidthsAsTheirDivisors(replicate, data, bests);
    criteria[r] = replicate[chooseWidth(replicate)].criterion;
  }
  return criteria;
}

// Where the chosen row's criterion is its multiple's best state read at it, that state.
std::optional<BestState> readStateOfChoice(const Searches& searches, const std::vector<WidthRow>& rows, int chosen) {
  const WidthRow& pick = rows[chosen];
  if (!criterionIsAReading(pick)) return std::nullopt;
  for (std::size_t j = 0; j < rows.size(); ++j)
    if (rows[j].width == pick.readFrom) {
      const WidthSearches& from = *searches.widths[j];
      return readAsState(*searches.widths[chosen]->data, *from.data, from.run.best().best);
    }
  return std::nullopt;
}

}  // namespace

Analysis analyseRun(const std::shared_ptr<const DataSet>& first, const ChainPlan& plan, const RunOptions& options,
                    std::ostream& out, std::ostream& err, std::ostream& progress) {
  Searches searches = planSearches(first, plan, options, out, err);
  runAll(searches, *first, plan, progress);
  const SignificancePlan& null = searches.null;
  Analysis analysis;
  std::vector<Significance> assessed(searches.count);
  if (searches.scan) {
    for (int i = 0; i < searches.count; ++i) {
      const WidthSearches& at = *searches.widths[i];
      if (null.replicates > 0) assessed[i] = significanceOf(*at.data, at.run, plan, null, at.bests, at.tandem, false);
      analysis.widths.push_back(widthRow(searches.low + i, at, assessed[i]));
    }
    readWidthsAsTheirDivisors(analysis.widths, widthData(searches), ownBests(searches));
    analysis.chosen = chooseWidth(analysis.widths);
    analysis.shown = readStateOfChoice(searches, analysis.widths, analysis.chosen);
  }
  WidthSearches& reported = *searches.widths[std::max(analysis.chosen, 0)];
  out << reported.progress.str() << std::flush;
  if (null.replicates > 0) {
    analysis.significance = significanceOf(*reported.data, reported.run, plan, null, reported.bests, reported.tandem,
                                           true, analysis.shown ? &*analysis.shown : nullptr);
    if (searches.scan) {
      assessed[analysis.chosen] = analysis.significance;
      analysis.significance =
          scanSignificance(analysis.widths, assessed, analysis.chosen, replicateCriteria(searches, analysis.widths, plan));
    }
  }
  analysis.data = reported.data;
  analysis.run = std::move(reported.run);
  return analysis;
}

}  // namespace kelvor
