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
//
// An automatic search (plan.search.settle) runs in rounds (sampler/settling.h): a round's
// jobs are its chains, each continuing from where the last round left it; when the last of
// them ends, the search's best scores decide whether it stops or hands its chains on as the
// next round's jobs, before every job still waiting (the searches begun end first and let
// their data sets go). Its progress lines are the round's (roundProgress), the line of
// announceRound between two rounds.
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
    ChainRun run = runLadders(data, searches[0].plan, threads, searches[0].progress);
    data.reset();
    finished(0, std::move(run));
    return;
  }
  // A search between its jobs: its data set (made by its first job), its chains (kept from
  // round to round in an automatic run, else let go as each ends), their results, the round
  // they run to and the chains of the round not ended yet.
  struct Search {
    std::mutex mutex;  // guards data
    std::shared_ptr<const DataSet> data;
    std::vector<std::unique_ptr<ChainWork>> chains;
    std::vector<ChainResult> results;
    std::atomic<int> running{0};
    int end = 0;
    Settling settling;
    std::unique_ptr<JobProgress> progress;
    std::vector<int> jobs;  // its jobs' indices in `jobs` below, in chain order (largestFirst is stable)
  };
  const std::vector<SearchJob> jobs = largestFirst(searches);
  std::vector<std::unique_ptr<Search>> state;
  for (const SearchPlan& search : searches) {
    state.push_back(std::make_unique<Search>());
    state.back()->chains.resize(jobCount(search.plan));
    state.back()->results.resize(jobCount(search.plan));
    state.back()->running = jobCount(search.plan);
  }
  for (int j = 0; j < static_cast<int>(jobs.size()); ++j) state[jobs[j].search]->jobs.push_back(j);
  const int count = static_cast<int>(jobs.size());
  runJobQueue(jobsInOrder(count), poolThreads(count, threads), [&](int j, JobQueue& queue) {
    const SearchJob job = jobs[j];
    const SearchPlan& plan = searches[job.search];
    Search& search = *state[job.search];
    std::unique_ptr<ChainWork>& chain = search.chains[job.chain];
    if (!chain) {
      std::shared_ptr<const DataSet> data;
      {
        std::lock_guard<std::mutex> lock(search.mutex);
        if (!search.data) {
          search.data = makeData(job.search);
          search.end = search.data->parameters.IterationNumber;
          search.settling = startSettling(plan.plan.search.settle, search.end);
          search.progress = roundProgress(plan.plan, 0, search.end, plan.progress);
        }
        data = search.data;
      }
      chain = startChainWork(data, plan.plan, job.chain);
    }
    beginRound(*chain, plan.plan, search.end, search.progress.get());
    runRound(*chain, search.end);
    const bool automatic = plan.plan.search.settle;
    if (!automatic) {
      search.results[job.chain] = finishChainWork(*chain);
      chain.reset();
    }
    if (search.running.fetch_sub(1) != 1) return;
    // The round's last chain: no other job of the search runs until the next round's are handed on.
    if (automatic) {
      const int next = nextRoundEnd(search.settling, search.end, roundBestScores(search.chains));
      if (next > 0) {
        announceRound(plan.progress, plan.plan, search.settling, next);
        search.progress = roundProgress(plan.plan, search.end, next, plan.progress);
        search.end = next;
        search.running = static_cast<int>(search.chains.size());
        queue.putFirst(search.jobs);
        return;
      }
      for (std::size_t k = 0; k < search.chains.size(); ++k) search.results[k] = finishChainWork(*search.chains[k]);
      search.chains.clear();
    }
    {
      std::lock_guard<std::mutex> lock(search.mutex);
      search.data.reset();
    }
    ChainRun run = collectChains(std::move(search.results));
    run.settling = std::move(search.settling);
    finished(job.search, std::move(run));
  });
}

}  // namespace kelvor
