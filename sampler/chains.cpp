#include "sampler/chains.h"

#include <time.h>

#include <cmath>

#include "model/chain.h"
#include "sampler/search_pool.h"
#include "sampler/run_loop.h"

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

ChainResult runChainJob(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k,
                        JobProgress* progress) {
  const double start = threadProcessorSeconds();
  ChainResult result;
  result.seed = plan.seed + static_cast<unsigned int>(k);
  Chain chain = makeSearchChain(data, result.seed, plan.kernel, plan.search, k);
  RunObservers observers;
  observers.trace = plan.recordTrace ? &result.trace : nullptr;
  // The convergence statistics compare chains: a single chain keeps no score history.
  if (plan.chains > 1) {
    result.logPosteriors.reserve(static_cast<std::size_t>(data->parameters.IterationNumber));
    observers.logPosteriors = &result.logPosteriors;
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
  search.plan.chains = plan.chains < 1 ? 1 : plan.chains;
  search.progress = &out;
  ChainRun run;
  runSearches({search}, plan.threads, [&](int) { return data; }, [&](int, ChainRun&& chains) { run = std::move(chains); });
  return run;
}

}  // namespace kelvor
