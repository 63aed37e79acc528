/*
 * Runs several independent searches of the same data and picks the one with the best score. Each
 * search is either a single chain or a ladder of chains at different temperatures that propose
 * swaps with each other. Its ChainWork is started once, then taken through rounds by beginRound
 * and runRound, and finally emptied by finishChainWork. runLadders instead steps the rungs of all
 * ladders together on a thread pool, and after each round lets the settling rule decide whether to
 * continue. runChains hands a single plan to the general search pool and returns what it delivers.
 */
#include "sampler/chains.h"

#include <time.h>

#include <cmath>
#include <cstdio>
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

// A number beats NaN and NaN beats nothing, so a chain without a valid score cannot hide one that
// has a score.
bool betterScore(double candidate, double best) {
  return candidate > best || (std::isnan(best) && !std::isnan(candidate));
}

// The clock belongs to the calling thread, so two readings may be subtracted only when the same
// thread took both.
double threadProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

int chainCount(const ChainPlan& plan) { return plan.search.chains < 1 ? 1 : plan.search.chains; }

}  // namespace

double ChainRun::processorSeconds() const {
  double seconds = 0.0;
  for (const ChainResult& chain : chains) seconds += chain.processorSeconds;
  return seconds;
}

namespace {

// Ladder k of the plan, set up; its cold rung observed into result.
void makeLadder(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k, ChainResult& result,
                Ladder& ladder) {
  const int K = chainCount(plan), R = plan.search.rungs;
  // Chain seeds take the offsets 0 to KR - 1, so the swap streams start at KR and share no seed
  // with a chain. With K 2 and R 3, ladder 1 has rungs at offsets 1, 3 and 5 and its swap stream
  // at 7.
  const unsigned int KR = static_cast<unsigned int>(K) * static_cast<unsigned int>(R);
  ladder.swapStream = seedStream(plan.seed + KR + static_cast<unsigned int>(k));
  ladder.swaps.resize(R - 1);
  for (int r = 0; r < R; ++r) {
    // Rung 0 of ladder k gets index k, the same seed offset as single chain k in a run without
    // ladders.
    const int index = k + r * K;
    ladder.seeds.push_back(plan.seed + static_cast<unsigned int>(index));
    ladder.rungs.push_back(makeSearchChain(data, ladder.seeds.back(), plan.kernel, plan.search.method, index));
    ladder.rungs.back().state.temperature = rungTemperature(r, plan.search.heat);
    RunObservers watch;
    if (r == 0) {
      watch.trace = plan.recordTrace ? &result.trace : nullptr;
      // The trace has a row of information per iteration (sampler/run_loop.h).
      ladder.rungs[0].informationEveryIteration = watch.trace != nullptr;
      if (K > 1) watch.scores = &result.scores;
    }
    ladder.observers.push_back(watch);
  }
  // Pointers are taken only after the last push_back, because growing the vector could move the
  // rungs and leave earlier pointers dangling.
  for (Chain& chain : ladder.rungs) ladder.chains.push_back(&chain);
}

// The end of an iteration every rung has stepped: one swap proposal, then the observers.
void endLadderIteration(Ladder& ladder) {
  // The swap comes first, so the observers see the rungs as the iteration leaves them.
  proposeSwap(ladder.chains, ladder.swapStream, ladder.swaps);
  for (std::size_t r = 0; r < ladder.rungs.size(); ++r) observeIteration(ladder.observers[r], ladder.rungs[r]);
}

// The ladder's result: its best rung's best state, seed, counters and stream, every rung.
void collectLadder(Ladder& ladder, ChainResult& result) {
  const int R = static_cast<int>(ladder.rungs.size());
  std::vector<double> scores;
  for (int r = 0; r < R; ++r) {
    Chain& chain = ladder.rungs[r];
    // The best state must be completed while the rung still owns it, before the winning one is
    // moved out below.
    completeBestInformation(chain);
    scores.push_back(chain.best.maxLogPosterior);
    result.rungs.push_back({chain.state.temperature, ladder.seeds[r], chain.best.maxLogPosterior});
  }
  // On equal scores the lower rung index wins. The counters and stream copied below belong to this
  // rung alone and are not sums over the ladder.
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

// The single chain's result: its best state, counters and stream.
void collectChain(Chain& chain, ChainResult& result) {
  completeBestInformation(chain);
  result.best = std::move(chain.best);
  for (int m = 0; m < kMoveKinds; ++m) {
    result.moveTried[m] = chain.state.moveTried[m];
    result.moveAccepted[m] = chain.state.moveAccepted[m];
  }
  result.stream = chain.state.stream;
}

// Only makeLadder fills the rungs, so an empty list means a single chain. finishChainWork clears
// the ladder, after which this no longer tells the two kinds apart.
bool isLadder(const ChainWork& work) { return !work.ladder.rungs.empty(); }

}  // namespace

// The observers keep pointers into work->result, so a ChainWork must stay at one address from here
// on. Holding it by unique_ptr ensures that, even while a vector of works grows.
std::unique_ptr<ChainWork> startChainWork(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k) {
  auto work = std::make_unique<ChainWork>();
  if (plan.search.rungs > 1) {
    makeLadder(data, plan, k, work->result, work->ladder);
    return work;
  }
  work->result.seed = plan.seed + static_cast<unsigned int>(k);
  work->chain = makeSearchChain(data, work->result.seed, plan.kernel, plan.search.method, k);
  work->observers.trace = plan.recordTrace ? &work->result.trace : nullptr;
  // The convergence statistics compare chains: a single chain keeps no score history.
  if (plan.search.chains > 1) work->observers.scores = &work->result.scores;
  return work;
}

// Call before each round, with end counted from the start of the run. The score history is
// replaced by a new one for that end, in the same member, so the observers' pointers to it stay
// valid. The progress object must outlive the round.
void beginRound(ChainWork& work, const ChainPlan& plan, int end, JobProgress* progress) {
  if (plan.search.chains > 1) work.result.scores = makeScoreHistory(end);
  work.observers.progress = progress;
  for (RunObservers& watch : work.ladder.observers) watch.progress = progress;
}

// Continues up to iteration end, a total and not a number of extra steps: with 100 done and end
// 250, a ladder runs 150 more. All rungs of a ladder are stepped on the calling thread, and the
// swap waits until each has finished the iteration.
void runRound(ChainWork& work, int end) {
  const double start = threadProcessorSeconds();
  if (isLadder(work)) {
    for (; work.done < end; ++work.done) {
      for (Chain& chain : work.ladder.rungs) {
        chain.state.iteration = work.done;
        runIteration(chain);
      }
      endLadderIteration(work.ladder);
    }
  } else {
    continueChain(work.chain, work.observers, end);
    work.done = end;
  }
  work.result.processorSeconds += threadProcessorSeconds() - start;
}

// Uses the same choice among rungs as collectLadder, so the score that settles a round is the
// score the finished result would report.
double workBestScore(const ChainWork& work) {
  if (!isLadder(work)) return work.chain.best.maxLogPosterior;
  std::vector<double> scores;
  for (const Chain& chain : work.ladder.rungs) scores.push_back(chain.best.maxLogPosterior);
  return scores[reportedChain(scores)];
}

// Consumes the work: the result is moved out and the chains are replaced by empty ones, which
// releases their state before other searches finish. Call it once, after the last round.
ChainResult finishChainWork(ChainWork& work) {
  const double start = threadProcessorSeconds();
  if (isLadder(work)) {
    collectLadder(work.ladder, work.result);
    work.ladder = Ladder();
  } else {
    collectChain(work.chain, work.result);
    work.chain = Chain();
  }
  work.result.processorSeconds += threadProcessorSeconds() - start;
  return std::move(work.result);
}

std::vector<double> roundBestScores(const std::vector<std::unique_ptr<ChainWork>>& works) {
  std::vector<double> scores;
  for (const std::unique_ptr<ChainWork>& work : works) scores.push_back(workBestScore(*work));
  return scores;
}

std::unique_ptr<JobProgress> roundProgress(const ChainPlan& plan, int done, int end, std::ostream* out) {
  if (out == nullptr) return nullptr;
  // Progress counts steps of single rungs, widened before multiplying to avoid int overflow. Four
  // ladders of three rungs make 12 steps an iteration, so a round from 500 to 1000 passes a total
  // of 12000 with 6000 already done.
  const long long perIteration = static_cast<long long>(chainCount(plan)) * plan.search.rungs;
  return std::make_unique<JobProgress>(perIteration * end, *out, perIteration * done);
}

void announceRound(std::ostream* out, const ChainPlan& plan, const Settling& settling, int next) {
  if (out == nullptr) return;
  // At least one round must have been recorded in settling, since its last entry is read.
  const SettleRound& round = settling.rounds.back();
  char spread[32];
  std::snprintf(spread, sizeof spread, "%.1f", round.spread);
  *out << "the " << (plan.search.rungs > 1 ? "ladders" : "chains") << "' best scores lie " << spread
       << " nats apart after " << round.iterations << " iterations: continuing to " << next << std::endl;
}

ChainRun runLadders(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int threads,
                    std::ostream* progressOut) {
  const int K = chainCount(plan);
  std::vector<std::unique_ptr<ChainWork>> works;
  std::vector<Chain*> chains;  // ladder by ladder, rung by rung
  for (int k = 0; k < K; ++k) {
    works.push_back(startChainWork(data, plan, k));
    // These pointers hold because each ladder is complete and lives inside a heap-allocated work.
    for (Chain& chain : works.back()->ladder.rungs) chains.push_back(&chain);
  }
  const int count = static_cast<int>(chains.size());
  LockStepPool pool(poolThreads(count, threads));
  // Each job touches one chain only. Swaps involve several rungs, so they run on the calling
  // thread once pool.run is over.
  const std::function<void(int)> step = [&](int c) { runIteration(*chains[c]); };
  Settling settling = startSettling(plan.search.settle, data->parameters.IterationNumber);
  std::unique_ptr<JobProgress> progress;
  // Each pass is one round from done to end, and an end of 0 stops the loop. An iteration number
  // of 0 therefore runs no round, and without automatic settling there is exactly one.
  for (int done = 0, end = data->parameters.IterationNumber; end > 0;) {
    // The previous round's progress object is destroyed by this assignment, so beginRound must
    // give the observers the new pointer before any further step.
    progress = roundProgress(plan, done, end, progressOut);
    for (const std::unique_ptr<ChainWork>& work : works) beginRound(*work, plan, end, progress.get());
    for (int t = done; t < end; ++t) {
      for (Chain* chain : chains) chain->state.iteration = t;
      pool.run(count, step);
      for (const std::unique_ptr<ChainWork>& work : works) endLadderIteration(work->ladder);
    }
    done = end;
    end = settling.automatic ? nextRoundEnd(settling, done, roundBestScores(works)) : 0;
    if (end > 0) announceRound(progressOut, plan, settling, end);
  }
  std::vector<ChainResult> results;
  for (const std::unique_ptr<ChainWork>& work : works) results.push_back(finishChainWork(*work));
  ChainRun run = collectChains(std::move(results));
  run.settling = std::move(settling);
  return run;
}

// Equal scores, and two NaN scores, fall back to the lower index, so the choice does not depend on
// the order in which threads finish.
bool reportedBefore(double scoreA, int a, double scoreB, int b) {
  if (betterScore(scoreA, scoreB)) return true;
  if (betterScore(scoreB, scoreA)) return false;
  return a < b;
}

// For scores {-120, NaN, -95, -95} the answer is 2: NaN does not displace -120, -95 does, and the
// tie at 3 loses to the lower index. An empty list gives 0.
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
  // The result arrives through the callback, which writes to the local run by reference, so it
  // must be delivered before runSearches returns.
  runSearches({search}, plan.search.threads, [&](int) { return data; },
              [&](int, ChainRun&& chains) { run = std::move(chains); });
  return run;
}

}  // namespace kelvor
