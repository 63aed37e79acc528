#include "sampler/observers.h"

namespace kelvor {

long long jobPercent(long long done, long long total) {
  return static_cast<long long>(static_cast<__int128>(100) * (done - 1) / total);
}

void countIteration(JobProgress& job) {
  const long long done = job.done.fetch_add(1) + 1;
  // Where the percentage stays as it was, the rule prints nothing.
  if (done > 1 && jobPercent(done, job.total) == jobPercent(done - 1, job.total)) return;
  // Every count up to done belongs to an iteration already finished: apply the rule to
  // them in order, whichever thread got here first.
  std::lock_guard<std::mutex> lock(job.lineMutex);
  while (job.applied < done) {
    ++job.applied;
    if (jobPercent(job.applied, job.total) == job.nextLine) {
      job.out << job.nextLine << "% has finished" << std::endl;
      ++job.nextLine;
    }
  }
}

void observeIteration(const RunObservers& observers, const Chain& chain) {
  const ChainState& state = chain.state;
  if (observers.trace != nullptr)
    observers.trace->push_back({state.iteration, state.logPosterior, chain.best.maxLogPosterior, state.totalCopies,
                                state.totalGaps, state.information});
  if (observers.logPosteriors != nullptr) observers.logPosteriors->push_back(state.logPosterior);
  if (observers.progress != nullptr) countIteration(*observers.progress);
}

}  // namespace kelvor
