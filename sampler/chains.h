#pragma once
// The chains of a run, and the choice of the one to report.
//
// Chain k (numbered from 0) is a whole run of the sampler with its own state and random
// stream, seeded with seed + k (unsigned, wrapping); all chains share the data set. The
// chains run as independent jobs on the pool (sampler/search_pool.h) and share nothing but the
// job's progress count, so nothing they compute depends on the threads. The reported chain
// has the highest maxLogPosterior, ties to the lower k (a score that is not a number loses to
// every number): its state is exactly the state a single run with its seed ends in.
//
// With rungs R > 1 each chain k is a ladder (sampler/tempering.h): rung r of ladder k runs at
// temperature 1 + r heat with the seed seed + k + r K (rung 0 has chain k's seed; all K R seeds
// differ), and, with the thorough search, starts from the periodic candidate k + r K. The
// swap stream of ladder k is seeded with seed + K R + k. A ladder is one job of the pool (its
// rungs stepped in turn, then its swap and its observers), except in a lone search, whose
// rungs of all ladders are stepped together, one iteration each per round, on the threads
// (sampler/lock_step.h), the swaps and the observers then on one thread, ladder by ladder and
// rung by rung: either way the same draws in the same order, so nothing depends on the
// threads. Each rung keeps the best state (by the untempered score) it recorded itself; a
// ladder's result is its best rung's (the highest best score, ties to the colder rung): its
// best state, seed, move counters and stream, with the cold rung's trace and score history.
// Its state is not that of a single run with the rung's seed: states came by swaps from other
// rungs. With R = 1 the chains run as above, exactly as without ladders.
//
// An automatic run (plan.search.settle) runs its chains in rounds (sampler/settling.h): every
// chain (ladder) of a search runs the round to its end, then the search's best scores decide
// whether all of them continue, from their states, through one more round. A chain's draws do
// not depend on the rounds, so the run equals the fixed run of the iterations it ended with.
#include <memory>
#include <ostream>
#include <vector>

#include "data/chain_state.h"
#include "data/data_set.h"
#include "model/start_weights.h"
#include "sampler/observers.h"
#include "sampler/settling.h"
#include "sampler/tempering.h"

namespace kelvor {

struct ChainPlan {
  SearchOptions search;  // the chains, threads, method, rungs and heat, as the options give them
  unsigned int seed = 0;
  bool recordTrace = false;
  StartKernel kernel = StartKernel::scalar;
};

// A rung of a ladder, as the report lists it.
struct RungResult {
  double temperature = 1.0;
  unsigned int seed = 0;
  double maxLogPosterior = 0.0;
};

// What a finished chain leaves for the report.
struct ChainResult {
  unsigned int seed = 0;
  BestState best;
  int moveTried[kMoveKinds] = {0, 0, 0, 0, 0, 0};
  int moveAccepted[kMoveKinds] = {0, 0, 0, 0, 0, 0};
  RandomStream stream{};               // after the last iteration: the report's draws continue it
  std::vector<TraceRow> trace;         // when traced
  ScoreHistory scores;                 // for the convergence statistics (with several chains)
  // With ladders only: the rung the best state is from, every rung, and per adjacent pair
  // (r, r + 1) the swaps proposed and accepted.
  int rung = 0;
  std::vector<RungResult> rungs;
  std::vector<SwapCount> swaps;
  double processorSeconds = 0.0;       // the processor time of the thread while it ran the chain
};

struct ChainRun {
  std::vector<ChainResult> chains;
  int reported = 0;
  Settling settling;  // automatic runs: the rounds and how they ended
  const ChainResult& best() const { return chains[reported]; }
  // The processor time of all its chains.
  double processorSeconds() const;
};

// True when chain a (score, index) is to be reported before chain b.
bool reportedBefore(double scoreA, int a, double scoreB, int b);

// The index of the chain to report among scores (the chains' maxLogPosterior).
int reportedChain(const std::vector<double>& scores);

// The chains of one ladder, rung by rung, their observers and the swaps of adjacent rungs.
struct Ladder {
  std::vector<Chain> rungs;
  std::vector<unsigned int> seeds;
  std::vector<RunObservers> observers;
  std::vector<Chain*> chains;  // &rungs[r], for the swaps
  RandomStream swapStream{};
  std::vector<SwapCount> swaps;
};

// Chain (ladder) k of a plan while it runs: its chain (rungs == 1) or ladder, the observers
// that fill its result, the iterations run. Its observers point into it: it is never copied
// or moved once made.
struct ChainWork {
  ChainWork() = default;
  ChainWork(const ChainWork&) = delete;
  ChainWork& operator=(const ChainWork&) = delete;
  Chain chain;
  RunObservers observers;
  Ladder ladder;
  ChainResult result;
  int done = 0;
};

// Chain (ladder) k of the plan, set up, before its first iteration.
std::unique_ptr<ChainWork> startChainWork(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int k);

// Readies the round that runs to `end` iterations (end >= twice the iterations run; any end
// for the first round): the score histories are those of a run of `end` iterations, and every
// iteration counts towards progress (nullptr: no progress lines).
void beginRound(ChainWork& work, const ChainPlan& plan, int end, JobProgress* progress);

// The round run to its end on the calling thread, a ladder's rungs stepped one after another
// in every iteration; its thread's processor time counted.
void runRound(ChainWork& work, int end);

// The best score so far: the chain's, or the ladder's best rung's.
double workBestScore(const ChainWork& work);

// The chain's result, its best state's information completed; the chains are let go.
ChainResult finishChainWork(ChainWork& work);

// Every ladder of the plan (rungs > 1), all rungs stepped together on `threads` threads
// (sampler/lock_step.h; 0: the cores), round after round as the plan settles: what the
// pool's jobs give for each ladder, for a lone search whose ladders are fewer than its rungs.
// Its progress lines go to progress (nullptr: none).
ChainRun runLadders(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, int threads,
                    std::ostream* progress);

// The run of these chains (index k: chain k), the reported one chosen by reportedChain.
ChainRun collectChains(std::vector<ChainResult> chains);

// The best scores of a search's chains, chain by chain, for the settling rule.
std::vector<double> roundBestScores(const std::vector<std::unique_ptr<ChainWork>>& works);

// The progress of the round from `done` to `end` iterations of a search of `plan`, on out
// (nullptr: none): the iterations of every chain and rung, those before `done` counted.
std::unique_ptr<JobProgress> roundProgress(const ChainPlan& plan, int done, int end, std::ostream* out);

// The progress line (on out; nullptr: none) of a round that follows the last one settling
// recorded: "the chains' best scores lie D nats apart after I iterations: continuing to J",
// D with one decimal ("ladders'" with rungs).
void announceRound(std::ostream* out, const ChainPlan& plan, const Settling& settling, int next);

// Runs the planned chains over the data set, the one search of the pool, on
// min(chains, plan.search.threads) threads, printing the job's progress lines to out. Rethrows the first failure of a chain after all threads
// have ended.
ChainRun runChains(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan, std::ostream& out);

}  // namespace kelvor
