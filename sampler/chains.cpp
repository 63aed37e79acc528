#include "sampler/chains.h"

#include <time.h>

#include <cmath>
#include <functional>

#include "model/chain.h"
#include "model/joint_posterior.h"
#include "sampler/iteration.h"
#include "sampler/job_pool.h"
#include "sampler/lock_step.h"
#include "sampler/search_pool.h"
#include "sampler/run_loop.h"
#include "sampler/search_method.h"

namespace kelvor {

namespace {

bool betterScore(double candidate, double best) {
  return candidate > best || (std::isnan(best) && !std::isnan(candidate));
}

double threadProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

double ChainRun::processorSeconds() const {
  double seconds = 0.0;
  for (const ChainResult& chain : chains) seconds += chain.processorSeconds;
  return seconds;
}

namespace {

// The chains of one ladder k, rung by rung, and their observers: the cold rung's history goes
// to the ladder's result, every rung's iterations count towards the progress lines.
struct Ladder {
  std::vector<Chain> rungs;
  std::vector<unsigned int> seeds;
  std::vector<RunObservers> observers;
  std::vector<Chain*> chains;  // &rungs[r], for the swaps
  RandomStream swapStream{};
  std::vector<SwapCount> swaps;
};

// Ladder k of the plan, set up; its cold rung observed into result.
void makeLadder(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k, JobProgress* progress,
                ChainResult& result, Ladder& ladder) {
  const int K = plan.search.chains < 1 ? 1 : plan.search.chains, R = plan.search.rungs;
  const unsigned int KR = static_cast<unsigned int>(K) * static_cast<unsigned int>(R);
  ladder.swapStream = seedStream(plan.seed + KR + static_cast<unsigned int>(k));
  ladder.swaps.resize(R - 1);
  for (int r = 0; r < R; ++r) {
    const int index = k + r * K;
    ladder.seeds.push_back(plan.seed + static_cast<unsigned int>(index));
    ladder.rungs.push_back(makeSearchChain(data, ladder.seeds.back(), plan.kernel, plan.search.method, index));
    ladder.rungs.back().state.temperature = rungTemperature(r, plan.search.heat);
    RunObservers watch;
    watch.progress = progress;
    if (r == 0) {
      watch.trace = plan.recordTrace ? &result.trace : nullptr;
      // The trace has a row of information per iteration (sampler/run_loop.h).
      ladder.rungs[0].informationEveryIteration = watch.trace != nullptr;
      if (K > 1) {
        result.scores = makeScoreHistory(data->parameters.IterationNumber);
        watch.scores = &result.scores;
      }
    }
    ladder.observers.push_back(watch);
  }
  for (Chain& chain : ladder.rungs) ladder.chains.push_back(&chain);
}

// The end of an iteration every rung has stepped: one swap proposal, then the observers.
void endLadderIteration(Ladder& ladder) {
  proposeSwap(ladder.chains, ladder.swapStream, ladder.swaps);
  for (std::size_t r = 0; r < ladder.rungs.size(); ++r) observeIteration(ladder.observers[r], ladder.rungs[r]);
}

// The ladder's result: its best rung's best state, seed, counters and stream, every rung.
void collectLadder(Ladder& ladder, ChainResult& result) {
  const int R = static_cast<int>(ladder.rungs.size());
  std::vector<double> scores;
  for (int r = 0; r < R; ++r) {
    Chain& chain = ladder.rungs[r];
    completeBestInformation(chain);
    scores.push_back(chain.best.maxLogPosterior);
    result.rungs.push_back({chain.state.temperature, ladder.seeds[r], chain.best.maxLogPosterior});
  }
  result.rung = reportedChain(scores);
  result.swaps = ladder.swaps;
  Chain& chain = ladder.rungs[result.rung];
  result.seed = ladder.seeds[result.rung];
  result.best = std::move(chain.best);
  for (int m = 0; m < kMoveKinds; ++m) {
    result.moveTried[m] = chain.state.moveTried[m];
    result.moveAccepted[m] = chain.state.moveAccepted[m];
  }
  result.stream = chain.state.stream;
}

// Ladder k run whole on the calling thread, rung by rung in each iteration.
ChainResult runLadderJob(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k,
                         JobProgress* progress) {
  ChainResult result;
  Ladder ladder;
  makeLadder(data, plan, k, progress, result, ladder);
  for (int t = 0; t < data->parameters.IterationNumber; ++t) {
    for (Chain& chain : ladder.rungs) {
      chain.state.iteration = t;
      runIteration(chain);
    }
    endLadderIteration(ladder);
  }
  collectLadder(ladder, result);
  return result;
}

}  // namespace

ChainResult runChainJob(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k,
                        JobProgress* progress) {
  const double start = threadProcessorSeconds();
  if (plan.search.rungs > 1) {
    ChainResult result = runLadderJob(data, plan, k, progress);
    result.processorSeconds = threadProcessorSeconds() - start;
    return result;
  }
  ChainResult result;
  result.seed = plan.seed + static_cast<unsigned int>(k);
  Chain chain = makeSearchChain(data, result.seed, plan.kernel, plan.search.method, k);
  RunObservers observers;
  observers.trace = plan.recordTrace ? &result.trace : nullptr;
  // The convergence statistics compare chains: a single chain keeps no score history.
  if (plan.search.chains > 1) {
    result.scores = makeScoreHistory(data->parameters.IterationNumber);
    observers.scores = &result.scores;
  }
  observers.progress = progress;
  runChain(chain, observers);
  result.best = std::move(chain.best);
  for (int m = 0; m < kMoveKinds; ++m) {
    result.moveTried[m] = chain.state.moveTried[m];
    result.moveAccepted[m] = chain.state.moveAccepted[m];
  }
  result.stream = chain.state.stream;
  result.processorSeconds = threadProcessorSeconds() - start;
  return result;
}

ChainRun runLadders(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int threads,
                    JobProgress* progress) {
  const int K = plan.search.chains < 1 ? 1 : plan.search.chains;
  std::vector<ChainResult> results(K);
  std::vector<Ladder> ladders(K);
  std::vector<Chain*> chains;  // ladder by ladder, rung by rung
  for (int k = 0; k < K; ++k) {
    makeLadder(data, plan, k, progress, results[k], ladders[k]);
    for (Chain& chain : ladders[k].rungs) chains.push_back(&chain);
  }
  const int count = static_cast<int>(chains.size());
  LockStepPool pool(poolThreads(count, threads));
  const std::function<void(int)> step = [&](int c) { runIteration(*chains[c]); };
  for (int t = 0; t < data->parameters.IterationNumber; ++t) {
    for (Chain* chain : chains) chain->state.iteration = t;
    pool.run(count, step);
    for (Ladder& ladder : ladders) endLadderIteration(ladder);
  }
  for (int k = 0; k < K; ++k) collectLadder(ladders[k], results[k]);
  return collectChains(std::move(results));
}

bool reportedBefore(double scoreA, int a, double scoreB, int b) {
  if (betterScore(scoreA, scoreB)) return true;
  if (betterScore(scoreB, scoreA)) return false;
  return a < b;
}

int reportedChain(const std::vector<double>& scores) {
  int reported = 0;
  for (int k = 1; k < static_cast<int>(scores.size()); ++k)
    if (reportedBefore(scores[k], k, scores[reported], reported)) reported = k;
  return reported;
}

ChainRun collectChains(std::vector<ChainResult> chains) {
  ChainRun run;
  run.chains = std::move(chains);
  std::vector<double> scores;
  for (const ChainResult& chain : run.chains) scores.push_back(chain.best.maxLogPosterior);
  run.reported = reportedChain(scores);
  return run;
}

ChainRun runChains(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, std::ostream& out) {
  SearchPlan search;
  search.plan = plan;
  search.progress = &out;
  ChainRun run;
  runSearches({search}, plan.search.threads, [&](int) { return data; },
              [&](int, ChainRun&& chains) { run = std::move(chains); });
  return run;
}

}  // namespace kelvor
