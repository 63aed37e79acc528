#pragma once
// Is the repeat real? The whole result's best score against the best scores of shuffled
// replicates, and each sequence's best segment against its own shuffles.
//
// Whole result (S replicates): replicate r shuffles every sequence of the run
// (significance/shuffle.h, order k, one stream seeded with derivedSeed(seed, 1, r), the
// sequences in order), builds its data set with the run's parameters and runs the run's own
// search on it (the run's ChainPlan: the same chains, kernel and search; seeds from
// derivedSeed(seed, 2, r); no trace). Its score is the reported chain's maxLogPosterior, the
// same figure as the run's. Then
//   pEmpirical = (1 + #{replicates >= real}) / (S + 1),
//   pFit       = P(X >= real) for the Gumbel fitted to the S replicate scores (NaN when no
//                fit: fewer than kGumbelMinimumSample replicates or all equal).
// The replicates are exchangeable with the input when the input itself is a shuffle (letters
// drawn independently for k = 1, a first-order chain for k = 2): then pEmpirical is exact.
//
// Presence (N >= 2): sequence i's best segment under the model of the others
// (presenceModel: the run's best segments of every sequence but i), scored by
// bestSegmentScore, against the same score on S shuffles of sequence i alone (one stream
// seeded with derivedSeed(seed, 3, i)); presenceP[i] is the empirical p-value as above.
//
// Every chain (ladder) of every replicate is one job on the search pool (sampler/search_pool.h),
// with the run's own chains too when they run together (runWithSignificance, or the searches of
// a whole analysis, analysis/analysis.h, which take the pieces below); every sequence of the
// presence test is one job after them. Each writes only its own slot, so nothing computed
// depends on --threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "data/chain_state.h"
#include "data/data_set.h"
#include "sampler/chains.h"
#include "sampler/search_pool.h"
#include "significance/gumbel.h"
#include "significance/tandem.h"

namespace kelvor {

// The shuffle order without --shuffle-order (bench/calibration.py): 2 for DNA, which keeps
// the neighbour structure (runs of one letter, dinucleotide bias) that a letter shuffle breaks
// and so calls significant; 1 for protein (SequenceType 1), where most of the 400 2-lets of a
// sequence are rare and a 2-let shuffle rebuilds much of a planted unit, costing power.
int defaultShuffleOrder(int SequenceType);

struct SignificancePlan {
  int replicates = 0;    // S; 0: no significance
  int shuffleOrder = 1;  // k
};

struct Significance {
  int replicates = 0;  // 0: not computed (every other member empty)
  int shuffleOrder = 0;
  double realScore = 0.0;      // the run's maxLogPosterior
  std::vector<double> scores;  // replicate r's maxLogPosterior at r
  std::vector<int> copies;     // the copies of replicate r's best state
  double pEmpirical = 1.0;
  GumbelFit fit{};
  double pFit = 0.0;  // NaN without a valid fit
  // Per sequence (empty when N < 2): the best segment score under the others' model, and its p.
  std::vector<double> presenceScore;
  std::vector<double> presenceP;
  // Is it a tandem repeat? (significance/tandem.h), with the same S and k.
  TandemTest tandem;
  // Of a width scan's whole procedure (analysis/width_choice.h: pEmpirical, pFit and tandem.pSet
  // are then the scan's).
  bool scan = false;
};

// A 32-bit seed for one purpose (1 replicate shuffles, 2 replicate chains, 3 presence
// shuffles) and index, mixed from the run's seed (SplitMix64's finaliser on
// seed, purpose, index): different seeds for different purposes and indices, the same on
// every platform.
unsigned int derivedSeed(unsigned int seed, unsigned int purpose, unsigned int index);

// Replicate r's sequences: every sequence of data shuffled at order k, in order, from one
// stream seeded with derivedSeed(seed, 1, r).
std::vector<std::string> replicateSequences(const DataSet& data, int k, unsigned int seed, int r);

// The model of every sequence's best segment but sequence i's (as the leave-one-out step
// estimates it), in percent.
ModelEstimate presenceModel(const DataSet& data, const BestState& best, int i);

// The highest score of a segment in the letter codes code[0 .. length - 1] (codes as in
// DataSet::codes) under model: over every start, 1 .. M copies and gaps 0 .. G between
// consecutive copies inside the line,
//   sum over copies of sum_p ln(motif[a][p] / background[a])  (0 for a code outside the
//   alphabet) + copies ln Epsilon_1 + gap letters ln Epsilon_2,
// the copies' log-odds and the prior terms of the joint posterior. -infinity when length < W.
double bestSegmentScore(const DataSet& data, const std::uint8_t* code, int length, const ModelEstimate& model);

// With two strands (data/data_set.h) the higher of that and the same on the line's reverse
// complement (the model's background is that of either strand); with one, bestSegmentScore
// itself.
double bestSegmentScoreOnStrands(const DataSet& data, const std::uint8_t* code, int length,
                                 const ModelEstimate& model);

// Replicate r's search: the run's own plan with chain seeds from derivedSeed(seed, 2, r), no
// trace, no progress lines; and its data set, replicateSequences(data, k, seed, r) at data's
// parameters.
SearchPlan replicateSearch(const DataSet& data, const ChainPlan& plan, int r);
std::shared_ptr<const DataSet> replicateData(const DataSet& data, int k, unsigned int seed, int r);

// The replicates finished so far, and the lines that report them on err: "KELVOR: null
// replicates done R of S" when the count passes each twentieth of S (every replicate when
// S <= 20), in count order. countReplicate may be called from several threads at once.
struct ReplicateProgress {
  ReplicateProgress(int total, std::ostream& err) : total(total), err(err) {}
  const int total;
  std::ostream& err;
  std::mutex mutex;
  int done = 0;
};
void countReplicate(ReplicateProgress& progress);

// The assessment of a finished run (plan: the run's own; run: its chains) from its replicates'
// best states (bests[r]: replicate r's) and the tandem test's values (its searches' results,
// significance/tandem.h; with one sequence filled here from the run and the replicates): the
// p-values, the fit, the tandem test, and with `presence` the presence test of every sequence:
// of its segment in the run's best state, or in `shown` where given (the state reported).
Significance significanceOf(const DataSet& data, const ChainRun& run, const ChainPlan& plan,
                            const SignificancePlan& significance, const std::vector<BestState>& bests,
                            TandemTest tandem, bool presence, const BestState* shown = nullptr);

// The whole assessment of a finished run (plan: the run's own; run: its chains). Progress lines
// "KELVOR: null replicates done R of S" go to err as replicates finish.
Significance assessSignificance(const std::shared_ptr<const DataSet>& data, const ChainRun& run,
                                const ChainPlan& plan, const SignificancePlan& significance, std::ostream& err);

// The run and its assessment: the run's chains (what runChains gives, its progress lines to out)
// and the replicates' chains on one pool, then the assessment as above.
struct AssessedRun {
  ChainRun run;
  Significance significance;
};
AssessedRun runWithSignificance(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan,
                                const SignificancePlan& significance, std::ostream& out, std::ostream& err);

}  // namespace kelvor
