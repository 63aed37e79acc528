#include "sampler/chains.h"

#include <cmath>

#include "model/chain.h"
#include "sampler/job_pool.h"
#include "sampler/run_loop.h"

namespace kelvor {

namespace {

bool betterScore(double candidate, double best) {
  return candidate > best || (std::isnan(best) && !std::isnan(candidate));
}

ChainResult runOneChain(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k,
                        JobProgress& progress) {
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
  observers.progress = &progress;
  runChain(chain, observers);
  result.best = std::move(chain.best);
  for (int m = 0; m < kMoveKinds; ++m) {
    result.moveTried[m] = chain.state.moveTried[m];
    result.moveAccepted[m] = chain.state.moveAccepted[m];
  }
  result.stream = chain.state.stream;
  return result;
}

}  // namespace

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

ChainRun runChains(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, std::ostream& out) {
  const int K = plan.chains < 1 ? 1 : plan.chains;
  ChainRun run;
  run.chains.resize(K);
  JobProgress progress(static_cast<long long>(K) * data->parameters.IterationNumber, out);
  runJobs(jobsInOrder(K), poolThreads(K, plan.threads),
          [&](int k) { run.chains[k] = runOneChain(data, plan, k, progress); });
  std::vector<double> scores;
  for (const ChainResult& chain : run.chains) scores.push_back(chain.best.maxLogPosterior);
  run.reported = reportedChain(scores);
  return run;
}

}  // namespace kelvor
