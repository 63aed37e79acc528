#pragma once
// The independent searches of a run (its own chains, null replicates, widths) on one pool of
// threads. Search s is searches[s].plan.search.chains chains, or ladders of rungs
// (sampler/chains.h), over one data set; every chain (ladder) of every search is one job of the
// pool (sampler/job_pool.h), and the jobs are handed out largest first (chainCost, ties in
// search order, then chain order), so that the threads stay busy to the end and no costly
// chain starts last. A lone search of ladders steps all its rungs together on the threads
// instead (runLadders), as its ladders may be fewer than the threads.
//
// A search's data set is made when the first of its chains starts and let go when its last
// chain ends, so that searches waiting for a thread hold no data set. Each chain writes only
// its own result, and a search's ChainRun is formed from its chains' results alone: nothing
// computed depends on the threads or on the order the jobs end in.
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "data/data_set.h"
#include "sampler/chains.h"
#include "sampler/job_pool.h"
#include "sampler/observers.h"

namespace kelvor {

struct SearchPlan {
  ChainPlan plan;                    // its chains, seed, kernel, search, trace (threads: unused)
  double chainCost = 1.0;            // the cost of one of its jobs (chainCost), for the order only
  std::ostream* progress = nullptr;  // where its progress lines go (sampler/observers.h); nullptr: nowhere
};

// The relative cost of one job of `plan` over data: iterations x letters x W x rungs x the
// method's costFactor (sampler/search_method.h).
double chainCost(const DataSet& data, const ChainPlan& plan);

// The jobs of a plan: its chains (ladders), at least one.
int jobCount(const ChainPlan& plan);

// One job of the pool: chain `chain` of search `search`.
struct SearchJob {
  int search;
  int chain;
};

// Every chain of every search, the costliest first: a stable order of (search, chain) by
// chainCost, highest first.
std::vector<SearchJob> largestFirst(const std::vector<SearchPlan>& searches);

// Runs every search on `threads` threads (0: the cores; never more than the jobs). makeData(s)
// returns search s's data set (std::shared_ptr<const DataSet>); it is called once per search,
// by the thread of its first chain to start. finished(s, ChainRun&&) is called once per
// search, when its last chain has ended, on that chain's thread (calls for different
// searches can run at the same time). Rethrows the failure of the earliest job in the order
// that failed, after all threads have ended (sampler/job_pool.h).
template <typename MakeData, typename Finished>
void runSearches(const std::vector<SearchPlan>& searches, int threads, MakeData&& makeData, Finished&& finished) {
  if (searches.size() == 1 && searches[0].plan.search.rungs > 1) {
    std::shared_ptr<const DataSet> data = makeData(0);
    const ChainPlan& plan = searches[0].plan;
    std::unique_ptr<JobProgress> progress;
    if (searches[0].progress != nullptr)
      progress = std::make_unique<JobProgress>(static_cast<long long>(jobCount(plan)) * plan.search.rungs *
                                                   data->parameters.IterationNumber,
                                               *searches[0].progress);
    ChainRun run = runLadders(data, plan, threads, progress.get());
    data.reset();
    finished(0, std::move(run));
    return;
  }
  struct Search {
    std::mutex mutex;  // guards data
    std::shared_ptr<const DataSet> data;
    std::vector<ChainResult> chains;
    std::atomic<int> running{0};  // chains not ended yet
    std::unique_ptr<JobProgress> progress;
  };
  std::vector<std::unique_ptr<Search>> state;
  for (const SearchPlan& search : searches) {
    state.push_back(std::make_unique<Search>());
    state.back()->chains.resize(jobCount(search.plan));
    state.back()->running = jobCount(search.plan);
  }
  const std::vector<SearchJob> jobs = largestFirst(searches);
  const int count = static_cast<int>(jobs.size());
  runJobs(jobsInOrder(count), poolThreads(count, threads), [&](int j) {
    const SearchJob job = jobs[j];
    const SearchPlan& plan = searches[job.search];
    Search& search = *state[job.search];
    std::shared_ptr<const DataSet> data;
    {
      std::lock_guard<std::mutex> lock(search.mutex);
      if (!search.data) {
        search.data = makeData(job.search);
        if (plan.progress != nullptr)
          search.progress = std::make_unique<JobProgress>(static_cast<long long>(search.chains.size()) *
                                                              plan.plan.search.rungs *
                                                              search.data->parameters.IterationNumber,
                                                          *plan.progress);
      }
      data = search.data;
    }
    search.chains[job.chain] = runChainJob(data, plan.plan, job.chain, search.progress.get());
    data.reset();
    if (search.running.fetch_sub(1) != 1) return;
    {
      std::lock_guard<std::mutex> lock(search.mutex);
      search.data.reset();
    }
    finished(job.search, collectChains(std::move(search.chains)));
  });
}

}  // namespace kelvor
