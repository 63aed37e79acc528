/*
 * Measures how far a search result stands above chance by running the same search on shuffled
 * copies of the data and ranking the real score among theirs. runReplicates queues the searches on
 * one pool and stores their best states by index; significanceOf then turns those states into
 * p-values, a Gumbel fit, the per-sequence presence test and the tandem test. Shuffles and chain
 * seeds come from derivedSeed, so a data set can be rebuilt from the run's seed and an index
 * instead of being kept. The two entry points at the end differ in whether the run is already
 * finished or shares the pool with its replicates.
 */
#include "significance/significance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "data/alphabet.h"
#include "model/leave_one_out.h"
#include "sampler/job_pool.h"
#include "sampler/search_pool.h"
#include "significance/shuffle.h"

namespace kelvor {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// The searches of the replicates and of the tandem test, after the run's own when `own` is
// given (its chains then go to *own, its progress lines to out), on one pool of
// plan.search.threads threads; replicate r's best state goes to bests[r], the tandem test's
// values to tandem.
void runReplicates(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan,
                   const SignificancePlan& significance, ChainRun* own, std::ostream* out, std::ostream& err,
                   std::vector<BestState>& bests, TandemTest& tandem) {
  const int S = significance.replicates, k = significance.shuffleOrder;
  // The list holds the run (if own is given), then S replicates, then the alone searches; first
  // and alone are where the last two blocks begin. With own and S = 100, index 0 is the run, 1 to
  // 100 are replicates and 101 is alone search 0. Both callbacks below decode indices this way, so
  // the push order must match.
  const int first = own != nullptr ? 1 : 0, alone = first + S;
  std::vector<SearchPlan> searches;
  if (own != nullptr) searches.push_back({plan, chainCost(*data, plan), out});
  for (int r = 0; r < S; ++r) searches.push_back(replicateSearch(*data, plan, r));
  for (int s = 0; s < aloneSearchCount(*data, plan, S); ++s) searches.push_back(aloneSearch(*data, plan, s));
  // bests and tandem get their full size before any search starts, since finishing searches write
  // into their slots by index.
  bests.assign(S, BestState{});
  tandem = emptyTandemTest(data->N, S);
  ReplicateProgress progress(S, err);
  runSearches(
      searches, plan.search.threads,
      [&](int s) {
        if (s < first) return data;
        return s < alone ? replicateData(*data, k, plan.seed, s - first) : aloneData(*data, k, plan.seed, s - alone);
      },
      [&](int s, ChainRun&& run) {
        if (s < first) {
          *own = std::move(run);
        } else if (s < alone) {
          bests[s - first] = run.best().best;
          countReplicate(progress);
        } else {
          recordAlone(tandem, *data, k, plan.seed, s - alone, run.best().best);
        }
      });
}

// Sequence i's best segment score, then the same on each of its S shuffles.
void scorePresence(const DataSet& data, const BestState& best, int k, unsigned int seed, int S, int i,
                   double& real, double& p) {
  // One model, built without sequence i, scores both the real line and its shuffles, so the two
  // differ only in letter order.
  const ModelEstimate model = presenceModel(data, best, i);
  const int length = data.sequenceLength[i];
  real = bestSegmentScoreOnStrands(data, data.codes[i].data(), length, model);
  // The S shuffles draw from this stream in turn, so shuffle r depends on those before it. Seeding
  // by i keeps the result independent of which thread takes the sequence.
  RandomStream stream = seedStream(derivedSeed(seed, 3, static_cast<unsigned int>(i)));
  const LetterTable& table = letterTable(data.parameters.SequenceType);
  std::vector<double> nulls(S);
  std::vector<std::uint8_t> code(length);
  for (int r = 0; r < S; ++r) {
    const std::string shuffled = shuffleSequence(data.sequences[i], data.parameters.SequenceType, k, stream);
    // The cast keeps the table index from going negative where char is signed.
    for (int x = 0; x < length; ++x) code[x] = table[static_cast<unsigned char>(shuffled[x])];
    nulls[r] = bestSegmentScoreOnStrands(data, code.data(), length, model);
  }
  p = replicatePValue(real, nulls.data(), S);
}

}  // namespace

int defaultShuffleOrder(int SequenceType) { return SequenceType == 1 ? 1 : 2; }

unsigned int derivedSeed(unsigned int seed, unsigned int purpose, unsigned int index) {
  // Seed fills the upper 32 bits, purpose starts at bit 24 and index lies below it. The three stay
  // apart before mixing only while index is under 2^24 and purpose under 256: purpose 2 with index
  // 2^24 gives the same word as purpose 3 with index 0.
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32) ^ (static_cast<std::uint64_t>(purpose) << 24) ^ index;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<unsigned int>(z >> 32);
}

std::vector<std::string> replicateSequences(const DataSet& data, int k, unsigned int seed, int r) {
  // The stream runs on from one sequence to the next, so changing their order or skipping one
  // changes the later shuffles.
  RandomStream stream = seedStream(derivedSeed(seed, 1, static_cast<unsigned int>(r)));
  std::vector<std::string> shuffled;
  shuffled.reserve(data.sequences.size());
  for (const std::string& sequence : data.sequences)
    shuffled.push_back(shuffleSequence(sequence, data.parameters.SequenceType, k, stream));
  return shuffled;
}

ModelEstimate presenceModel(const DataSet& data, const BestState& best, int i) {
  std::vector<int> totals(static_cast<std::size_t>(data.W) * (data.A + 1), 0);
  int copies = 0;
  for (int j = 0; j < data.N; ++j) {
    if (j == i) continue;
    addSegmentLetters(data, bestSegmentCodes(data, best, j), best.bestSegmentStart[j], best.bestCopyNumber[j],
                      bestGapsOf(data, best, j), +1, totals.data());
    copies += best.bestCopyNumber[j];
  }
  std::vector<int> composition(data.A);
  // Counts are laid out by letter, then sequence. Sequence i's letters leave the background here
  // just as its length leaves the total passed to writeModel.
  for (int a = 0; a < data.A; ++a) composition[a] = data.compositionTotal[a] - data.composition[a * data.N + i];
  ModelEstimate model;
  model.motifMatrix.resize(static_cast<std::size_t>(data.A) * data.W);
  model.background.resize(data.A);
  model.motifLetterTotal.resize(data.A);
  writeModel(data, totals.data(), copies, data.totalLength - data.sequenceLength[i], composition.data(), model);
  return model;
}

double bestSegmentScore(const DataSet& data, const std::uint8_t* code, int length, const ModelEstimate& model) {
  const int W = data.W, A = data.A, G = data.G;
  // Number of positions where a copy fits: length 10 and W = 4 give 7 starts, 0 to 6.
  const int starts = length - W + 1;
  if (starts <= 0) return kMinusInfinity;
  std::vector<double> logRatio(static_cast<std::size_t>(W) * (A + 1), 0.0);  // code A: 0
  // The table is turned from the model's letter-major order to position-major, so scoring a copy
  // reads one row per column.
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a)
      logRatio[p * (A + 1) + a] = std::log(model.motifMatrix[a * W + p] / model.background[a]);
  const double copyPrior = std::log(data.parameters.Epsilon_1), gapPrior = std::log(data.parameters.Epsilon_2);
  // unit[s]: a copy at s with its prior; ending[s]: the best segment of c copies whose last
  // copy starts at s, for c = 1, 2, ... in turn.
  std::vector<double> unit(starts), ending(starts), next(starts);
  for (int s = 0; s < starts; ++s) {
    double score = 0.0;
    for (int p = 0; p < W; ++p) score += logRatio[p * (A + 1) + code[s + p]];
    unit[s] = score + copyPrior;
  }
  ending = unit;
  double best = *std::max_element(ending.begin(), ending.end());
  // The right side is the most copies that fit without gaps. With W = 4 and 7 starts it is 6 / 4 +
  // 1 = 2, so any M of 2 or more takes this branch.
  if (data.M >= (starts - 1) / W + 1) {
    // The bound does not bind: ending[s] becomes the best segment of any number of copies
    // whose last copy starts at s, in one pass. Rounding is monotone, so the maximum over the
    // copy counts of (previous + unit) is (their maximum previous) + unit: the same bits.
    for (int s = W; s < starts; ++s) {
      double previous = kMinusInfinity;
      // The previous copy starts at s - W - g: for W = 4, G = 2 and s = 6 that is 2, 1 or 0. These
      // lie below s and are already final, which is why the pass can update ending in place but
      // must go upwards.
      for (int g = 0; g <= G && s - W - g >= 0; ++g) previous = std::max(previous, ending[s - W - g] + g * gapPrior);
      ending[s] = std::max(unit[s], previous + unit[s]);
      best = std::max(best, ending[s]);
    }
    return best;
  }
  // Here ending holds segments of exactly c - 1 copies and next those of c. Updating in place
  // would chain copies within one round and let a segment exceed M.
  for (int c = 2; c <= data.M && (c - 1) * W < starts; ++c) {
    bool any = false;
    for (int s = 0; s < starts; ++s) {
      double previous = kMinusInfinity;
      for (int g = 0; g <= G && s - W - g >= 0; ++g)
        previous = std::max(previous, ending[s - W - g] + g * gapPrior);
      // Minus infinity marks a start that no segment of c copies can end on, and it survives the
      // addition.
      next[s] = previous + unit[s];
      if (next[s] > kMinusInfinity) {
        any = true;
        best = std::max(best, next[s]);
      }
    }
    // A segment of c + 1 copies extends one of c, so once none exists longer ones cannot either.
    if (!any) break;
    std::swap(ending, next);
  }
  return best;
}

SearchPlan replicateSearch(const DataSet& data, const ChainPlan& plan, int r) {
  SearchPlan search;
  search.plan = plan;
  // Purpose 2 keeps the chain seeds apart from the shuffle seeds of purpose 1 at the same r.
  search.plan.seed = derivedSeed(plan.seed, 2, static_cast<unsigned int>(r));
  // The shared pool supplies the parallelism, so a replicate's own plan asks for one thread.
  search.plan.search.threads = 1;
  search.plan.recordTrace = false;
  search.chainCost = chainCost(data, plan);  // a shuffle keeps every length
  return search;
}

std::shared_ptr<const DataSet> replicateData(const DataSet& data, int k, unsigned int seed, int r) {
  return std::make_shared<const DataSet>(makeDataSet(data.parameters, replicateSequences(data, k, seed, r)));
}

void countReplicate(ReplicateProgress& progress) {
  // The lock covers both the count and the print; otherwise two threads could report out of order.
  std::lock_guard<std::mutex> lock(progress.mutex);
  ++progress.done;
  // Integer division finds the twentieth reached. With total 100, done = 5 moves it from 0 to 1
  // and prints, while done = 6 stays at 1 and is silent.
  const long long step = 20LL * progress.done / progress.total, before = 20LL * (progress.done - 1) / progress.total;
  if (step != before || progress.done == progress.total)
    progress.err << "KELVOR: null replicates done " << progress.done << " of " << progress.total << std::endl;
}

Significance significanceOf(const DataSet& data, const ChainRun& run, const ChainPlan& plan,
                            const SignificancePlan& significance, const std::vector<BestState>& bests,
                            TandemTest tandem, bool presence, const BestState* shown) {
  Significance result;
  const int S = significance.replicates, k = significance.shuffleOrder;
  result.replicates = S;
  result.shuffleOrder = k;
  result.realScore = run.best().best.maxLogPosterior;
  result.scores.resize(S);
  result.copies.assign(S, 0);
  for (int r = 0; r < S; ++r) {
    result.scores[r] = bests[r].maxLogPosterior;
    // Copies are summed over all sequences of the replicate.
    for (int copies : bests[r].bestCopyNumber) result.copies[r] += copies;
  }
  result.pEmpirical = replicatePValue(result.realScore, result.scores.data(), S);
  result.fit = fitGumbel(result.scores.data(), S);
  result.pFit = result.fit.valid ? gumbelUpperTail(result.realScore, result.fit.mu, result.fit.beta)
                                 : std::numeric_limits<double>::quiet_NaN();
  // With a single sequence there are no others to build a presence model from, so both vectors
  // stay empty.
  if (presence && data.N >= 2) {
    // Both vectors are sized before the jobs start, because scorePresence writes through
    // references to their elements.
    result.presenceScore.assign(data.N, 0.0);
    result.presenceP.assign(data.N, 1.0);
    runJobs(jobsInOrder(data.N), poolThreads(data.N, plan.search.threads), [&](int i) {
      scorePresence(data, shown != nullptr ? *shown : run.best().best, k, plan.seed, S, i, result.presenceScore[i],
                    result.presenceP[i]);
    });
  }
  // In this case no alone searches were queued and tandem still holds its initial zeros. The
  // values must be filled in before tandemPValues ranks them.
  if (runSearchesAlone(data, plan)) recordOneSequence(tandem, data, run.best().best, bests, k, plan.seed);
  result.tandem = std::move(tandem);
  tandemPValues(result.tandem);
  return result;
}

Significance assessSignificance(const std::shared_ptr<const DataSet>& data, const ChainRun& run,
                                const ChainPlan& plan, const SignificancePlan& significance, std::ostream& err) {
  std::vector<BestState> bests;
  TandemTest tandem;
  // Without own, replicate 0 is the first search in the list.
  runReplicates(data, plan, significance, nullptr, nullptr, err, bests, tandem);
  return significanceOf(*data, run, plan, significance, bests, std::move(tandem), true);
}

AssessedRun runWithSignificance(const std::shared_ptr<const DataSet>& data, const ChainPlan& plan,
                                const SignificancePlan& significance, std::ostream& out, std::ostream& err) {
  AssessedRun assessed;
  std::vector<BestState> bests;
  TandemTest tandem;
  // The call also fills assessed.run, which significanceOf reads next, so the order matters.
  runReplicates(data, plan, significance, &assessed.run, &out, err, bests, tandem);
  assessed.significance = significanceOf(*data, assessed.run, plan, significance, bests, std::move(tandem), true);
  return assessed;
}

double bestSegmentScoreOnStrands(const DataSet& data, const std::uint8_t* code, int length,
                                 const ModelEstimate& model) {
  const double forward = bestSegmentScore(data, code, length, model);
  if (data.strands == 1) return forward;
  const std::vector<std::uint8_t> reverse = reverseComplementCodes(std::vector<std::uint8_t>(code, code + length));
  // The real line and its shuffles both get the better of two strands, so the second chance raises
  // the null scores as well and does not favour the real one.
  return std::max(forward, bestSegmentScore(data, reverse.data(), length, model));
}

}  // namespace kelvor
