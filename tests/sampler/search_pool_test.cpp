/*
 * Checks that a pool of threads running many searches gives each one the result it would have
 * alone. Plans are built with a chain count, a seed and a cost; the pool orders their chains by
 * cost, asks one callback for a search's data set and hands the finished run to another. The
 * reference results come from runChains on the same data and plan, and the comparison covers
 * seeds, best states, scores, traces and random streams. Both callbacks can run on several threads
 * at once, so whatever they share is guarded by a mutex.
 */
#include "sampler/search_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "moves/move_fixtures.h"
#include "test_support.h"

namespace {

// The cost is given by hand, so a test can fix the order of the jobs without making any data.
SearchPlan planned(int chains, double cost, unsigned int seed = 1) {
  SearchPlan search;
  search.plan.search.chains = chains;
  search.plan.seed = seed;
  search.chainCost = cost;
  return search;
}

// Writes each job as search.chain followed by a space, so the expected strings end in a space as
// well.
std::string orderOf(const std::vector<SearchJob>& jobs) {
  std::string order;
  for (const SearchJob& job : jobs) order += std::to_string(job.search) + "." + std::to_string(job.chain) + " ";
  return order;
}

// Search s: s + 2 random DNA lines of 60 to 119 letters, W = 3 + s % 3, its own iterations.
std::shared_ptr<const DataSet> searchData(int s) {
  // Seeded by s alone: every call for the same search builds equal data, which lets a reference
  // run and a pool run each make their own.
  std::mt19937 random(100 + s);
  std::vector<std::string> lines;
  for (int j = 0; j < s + 2; ++j) lines.push_back(randomDna(random, 60 + random() % 60));
  RunParameters parameters = testParameters(s + 2, 3 + s % 3, 4, 2);
  // Searches 0 to 3 run 20, 35, 50 and 65 iterations, so their chains end at different times.
  parameters.IterationNumber = 20 + 15 * s;
  return std::make_shared<const DataSet>(makeDataSet(parameters, lines));
}

}  // namespace

TEST(SearchPool, HandsOutTheCostliestChainsFirstAndKeepsTheListOrderOnTies) {
  // In the third case the costs 1, 3, 2 put search 1 first, then both chains of search 2, then
  // those of search 0.
  struct Case { const char* what; std::vector<SearchPlan> searches; const char* order; };
  for (const Case& t : {Case{"one search", {planned(3, 1.0)}, "0.0 0.1 0.2 "},
                        Case{"equal costs keep the list order", {planned(2, 5.0), planned(1, 5.0), planned(2, 5.0)},
                             "0.0 0.1 1.0 2.0 2.1 "},
                        Case{"a costlier search goes first", {planned(2, 1.0), planned(1, 3.0), planned(2, 2.0)},
                             "1.0 2.0 2.1 0.0 0.1 "},
                        Case{"no chains count as one", {planned(0, 1.0), planned(1, 4.0)}, "1.0 0.0 "}}) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(orderOf(largestFirst(t.searches)), t.order);
  }
  // The cost follows the work of a chain.
  const auto data = searchData(2);
  ChainPlan plain, thorough;
  thorough.search.method = SearchMode::thorough;
  // Search 2 has 50 iterations and W = 5, so a plain chain costs 250 per letter of data. The cast
  // comes first so that the product is formed in double and cannot overflow an int.
  EXPECT_EQ(chainCost(*data, plain), static_cast<double>(data->parameters.IterationNumber) * data->totalLength * data->W);
  EXPECT_EQ(chainCost(*data, thorough), 2 * chainCost(*data, plain));
}

TEST(SearchPool, EverySearchIsItsOwnRunWhateverTheThreads) {
  // Four searches of different sizes and chain counts on one pool give, whatever the threads,
  // exactly what runChains gives for each alone. Each data set is made once, and let go
  // before its search is finished.
  const std::vector<int> chains = {1, 3, 2, 4};
  std::vector<ChainRun> alone;
  std::vector<SearchPlan> searches;
  for (int s = 0; s < 4; ++s) {
    SearchPlan search = planned(chains[s], 0.0, 40u + 7u * s);
    // Only search 1 records a trace; the size comparison below also shows that the others do not
    // pick one up.
    search.plan.recordTrace = s == 1;
    search.chainCost = chainCost(*searchData(s), search.plan);
    searches.push_back(search);
    std::ostringstream out;
    alone.push_back(runChains(searchData(s), search.plan, out));
  }
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::mutex mutex;
    std::vector<int> made(4, 0), finished(4, 0);
    // Weak pointers watch the data sets without owning them; a shared pointer here would itself
    // keep them alive.
    std::vector<std::weak_ptr<const DataSet>> madeData(4);
    std::vector<ChainRun> runs(4);
    std::ostringstream progress;
    // The stream belongs to this round of the loop, so the pointer is set anew for each thread
    // count.
    searches[2].progress = &progress;
    runSearches(
        searches, threads,
        [&](int s) {
          // Made before the lock is taken, so threads can build different data sets at the same
          // time.
          auto data = searchData(s);
          std::lock_guard<std::mutex> lock(mutex);
          ++made[s];
          madeData[s] = data;
          return data;
        },
        [&](int s, ChainRun&& run) {
          std::lock_guard<std::mutex> lock(mutex);
          ++finished[s];
          // Expired means that the last owner is gone: the pool has dropped its data set before it
          // reports the search.
          EXPECT_TRUE(madeData[s].expired()) << "search " << s;
          runs[s] = std::move(run);
        });
    EXPECT_EQ(made, std::vector<int>(4, 1));
    EXPECT_EQ(finished, std::vector<int>(4, 1));
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("search " + std::to_string(s));
      ASSERT_EQ(runs[s].chains.size(), alone[s].chains.size());
      EXPECT_EQ(runs[s].reported, alone[s].reported);
      for (std::size_t k = 0; k < alone[s].chains.size(); ++k) {
        const ChainResult &got = runs[s].chains[k], &want = alone[s].chains[k];
        EXPECT_EQ(got.seed, want.seed);
        EXPECT_EQ(got.best.maxLogPosterior, want.best.maxLogPosterior);
        EXPECT_EQ(got.best.bestSegmentStart, want.best.bestSegmentStart);
        EXPECT_EQ(got.best.informationPerParameter, want.best.informationPerParameter);
        // Equal streams show that both runs made the same draws to the end, even where the best
        // states would agree anyway.
        EXPECT_TRUE(sameStream(got.stream, want.stream));
        EXPECT_EQ(got.scores.kept, want.scores.kept);
        EXPECT_EQ(got.trace.size(), want.trace.size());
        // Bounded by both sizes because the EXPECT above does not stop the test when they differ.
        for (std::size_t t = 0; t < want.trace.size() && t < got.trace.size(); ++t)
          ASSERT_EQ(got.trace[t].information, want.trace[t].information) << "iteration " << t;
      }
    }
    // Only the search with a stream prints progress lines: those of its two chains as one job.
    std::ostringstream single;
    runChains(searchData(2), searches[2].plan, single);
    EXPECT_EQ(progress.str(), single.str());
  }
}

// The error is thrown inside a callback on the pool's side and has to reach the caller of
// runSearches with its type intact.
TEST(SearchPool, AFailureToMakeADataSetEndsTheRun) {
  std::vector<SearchPlan> searches = {planned(2, 1.0), planned(2, 1.0), planned(1, 1.0)};
  int finished = 0;
  std::mutex mutex;
  EXPECT_THROW(runSearches(
                   searches, 2,
                   [&](int s) {
                     if (s == 1) throw RunError("no data for search 1");
                     return searchData(s);
                   },
                   [&](int, ChainRun&&) {
                     std::lock_guard<std::mutex> lock(mutex);
                     ++finished;
                   }),
               RunError);
  // Search 1 can never finish; how many of the other two do depends on timing, so only the upper
  // limit is fixed.
  EXPECT_LE(finished, 2);
}

TEST(SearchPool, ALadderIsOneJobAndGivesWhatItsRungsSteppedTogetherGive) {
  // Searches of ladders share the pool, a ladder a job, its rungs stepped in turn on one
  // thread; a lone search steps all its rungs together (runLadders). Both give every ladder
  // the same draws in the same order.
  std::vector<SearchPlan> searches;
  std::vector<ChainRun> together;
  for (int s = 0; s < 3; ++s) {
    // Here a chain is a whole ladder: the searches have 2, 3 and 2 ladders of 2, 3 and 4 rungs,
    // which makes seven jobs with the last search the costliest.
    SearchPlan search = planned(2 + s % 2, 1.0 + s, 60u + s);
    search.plan.search.rungs = 2 + s;
    search.plan.search.heat = 0.5;
    search.plan.search.method = s == 1 ? SearchMode::thorough : SearchMode::plain;
    search.plan.recordTrace = true;
    searches.push_back(search);
    std::ostringstream out;
    together.push_back(runChains(searchData(s), search.plan, out));
  }
  std::ostringstream progress, lone;
  searches[1].progress = &progress;
  // The reference for the progress lines: 3 ladders of 3 rungs over 35 iterations count as 315
  // iterations.
  runChains(searchData(1), searches[1].plan, lone);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<ChainRun> runs(3);
    std::mutex mutex;
    // The stream outlives the round, so the lines of the previous thread count are cleared first.
    progress.str("");
    runSearches(searches, threads, [&](int s) { return searchData(s); },
                [&](int s, ChainRun&& run) {
                  std::lock_guard<std::mutex> lock(mutex);
                  runs[s] = std::move(run);
                });
    for (int s = 0; s < 3; ++s) {
      ASSERT_EQ(runs[s].chains.size(), together[s].chains.size());
      EXPECT_EQ(runs[s].reported, together[s].reported);
      for (std::size_t k = 0; k < runs[s].chains.size(); ++k) {
        const ChainResult &got = runs[s].chains[k], &want = together[s].chains[k];
        SCOPED_TRACE("search " + std::to_string(s) + ", ladder " + std::to_string(k));
        EXPECT_EQ(got.rung, want.rung);
        EXPECT_EQ(got.seed, want.seed);
        EXPECT_EQ(got.best.maxLogPosterior, want.best.maxLogPosterior);
        EXPECT_EQ(got.best.bestSegmentStart, want.best.bestSegmentStart);
        EXPECT_EQ(got.scores.kept, want.scores.kept);
        // Must be an ASSERT, as the loop below indexes both traces by the size of one.
        ASSERT_EQ(got.trace.size(), want.trace.size());
        for (std::size_t t = 0; t < want.trace.size(); ++t) {
          const double a = got.trace[t].information, b = want.trace[t].information;
          // NaN is unequal to itself, so an iteration whose information was not formed in either
          // run needs its own test to count as equal.
          ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "iteration " << t << ": " << a << ", " << b;
        }
        ASSERT_EQ(got.swaps.size(), want.swaps.size());
        for (std::size_t p = 0; p < want.swaps.size(); ++p) EXPECT_EQ(got.swaps[p].accepted, want.swaps[p].accepted);
        EXPECT_TRUE(sameStream(got.stream, want.stream));
      }
    }
    // Progress counts every rung's iterations, as the lone search's lines do.
    EXPECT_EQ(progress.str(), lone.str());
  }
}
