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

ScoreHistory makeScoreHistory(int iterations, int most) {
  ScoreHistory history;
  history.iterations = iterations;
  const int half = iterations / 2;
  history.first = iterations - half;
  history.step = half > most ? (half + most - 1) / most : 1;
  history.kept.reserve(static_cast<std::size_t>((half + history.step - 1) / history.step));
  return history;
}

void observeIteration(const RunObservers& observers, const Chain& chain) {
  const ChainState& state = chain.state;
  if (observers.trace != nullptr)
    observers.trace->push_back({state.iteration, state.logPosterior, chain.best.maxLogPosterior, state.totalCopies,
                                state.totalGaps, state.information});
  if (observers.scores != nullptr) {
    ScoreHistory& scores = *observers.scores;
    const int past = state.iteration - scores.first;
    if (past >= 0 && past % scores.step == 0) scores.kept.push_back(state.logPosterior);
  }
  if (observers.progress != nullptr) countIteration(*observers.progress);
}

}  // namespace kelvor
