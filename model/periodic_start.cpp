#include "model/periodic_start.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/periodicity.h"
#include "data/segment.h"
#include "model/joint_posterior.h"

namespace kelvor {

namespace {

struct Placement {
  int start = 0, copies = 0, gap = 0;
};

// Copies of W letters with gap g that fit `span` letters from `from`, at most `most`.
int copiesThatFit(int span, int W, int gap, int most) {
  if (span < W) return 0;
  return std::min(most, (span + gap) / (W + gap));
}

// Every sequence's best run.
std::vector<SelfSimilarRun> everyRun(const DataSet& data) {
  const double chance = chanceAgreement(data.compositionTotal);
  std::vector<SelfSimilarRun> runs(data.N);
  for (int j = 0; j < data.N; ++j)
    runs[j] = bestSelfSimilarRun(data.codes[j].data(), data.sequenceLength[j], data.A, data.W, data.G, chance);
  return runs;
}

// The sequences with a clear run, strongest first (ties to the lower sequence).
std::vector<int> clearRunsInOrder(const std::vector<SelfSimilarRun>& runs) {
  std::vector<int> clear;
  for (int j = 0; j < static_cast<int>(runs.size()); ++j)
    if (clearRun(runs[j])) clear.push_back(j);
  std::stable_sort(clear.begin(), clear.end(), [&](int a, int b) { return runs[a].score > runs[b].score; });
  return clear;
}

int placeOnRuns(const DataSet& data, const std::vector<SelfSimilarRun>& runs, const std::vector<int>& clear,
                ChainState& state, int referenceRank, int phase) {
  const int N = data.N, W = data.W, A = data.A;
  if (clear.empty()) return 0;
  const int reference = clear[static_cast<std::size_t>(referenceRank) % clear.size()];

  auto mostCopies = [&](int j) { return std::min(data.M, data.gapCount(j) + 1); };
  // The reference's copies, from the start of its run.
  const SelfSimilarRun& top = runs[reference];
  const int topGap = top.period - W;
  const int topPhase = phase % top.period;
  const int topCopies = copiesThatFit(top.span - topPhase, W, topGap, mostCopies(reference));
  std::vector<double> profile(static_cast<std::size_t>(W) * A, 0.5);
  for (int c = 0; c < topCopies; ++c)
    for (int p = 0; p < W; ++p) {
      const int x = data.codes[reference][top.begin + topPhase + c * top.period + p];
      if (x < A) profile[p * A + x] += 1.0;
    }
  for (int p = 0; p < W; ++p) {
    double total = 0.0;
    for (int a = 0; a < A; ++a) total += profile[p * A + a];
    for (int a = 0; a < A; ++a) profile[p * A + a] = std::log(profile[p * A + a] / total);
  }

  int placed = 0;
  for (int j = 0; j < N; ++j) {
    const SelfSimilarRun& run = runs[j];
    if (!clearRun(run)) continue;
    const int gap = run.period - W;
    Placement best;
    double bestScore = 0.0;
    for (int shift = 0; shift < run.period; ++shift) {
      const int copies = copiesThatFit(run.span - shift, W, gap, mostCopies(j));
      if (copies < 1) break;
      double score = 0.0;
      for (int c = 0; c < copies; ++c)
        for (int p = 0; p < W; ++p) {
          const int x = data.codes[j][run.begin + shift + c * run.period + p];
          score += x < A ? profile[p * A + x] : std::log(1.0 / A);
        }
      score /= copies * W;
      if (best.copies == 0 || score > bestScore) {
        best = Placement{run.begin + shift, copies, gap};
        bestScore = score;
      }
    }
    if (best.copies == 0) continue;
    int* gaps = gapsOf(data, state, j);
    for (int g = 0; g < data.gapCount(j); ++g) gaps[g] = g < best.copies - 1 ? best.gap : -1;
    state.copyNumber[j] = best.copies;
    state.segmentStart[j] = best.start;
    ++placed;
  }

  recountTotals(data, state);
  return placed;
}

// Gives sequence j the segment it has in `from`, keeping the running totals.
void takeSegment(const DataSet& data, ChainState& state, const ChainState& from, int j) {
  countSegment(data, state, j, -1);
  state.totalCopies -= state.copyNumber[j];
  state.totalGaps -= getGapNumber(gapsOf(data, state, j), data.gapCount(j));
  state.segmentStart[j] = from.segmentStart[j];
  state.copyNumber[j] = from.copyNumber[j];
  std::copy(gapsOf(data, from, j), gapsOf(data, from, j) + data.gapCount(j), gapsOf(data, state, j));
  countSegment(data, state, j, +1);
  state.totalCopies += state.copyNumber[j];
  state.totalGaps += getGapNumber(gapsOf(data, state, j), data.gapCount(j));
}

}  // namespace

int placePeriodicSegments(const DataSet& data, ChainState& state, int referenceRank, int phase) {
  const std::vector<SelfSimilarRun> runs = everyRun(data);
  return placeOnRuns(data, runs, clearRunsInOrder(runs), state, referenceRank, phase);
}

std::vector<PeriodicCandidate> periodicStartCandidates(const DataSet& data, const ChainState& state) {
  const std::vector<SelfSimilarRun> runs = everyRun(data);
  const std::vector<int> clear = clearRunsInOrder(runs);
  std::vector<PeriodicCandidate> candidates;
  const int references = std::min(static_cast<int>(clear.size()), kMostReferences);
  for (int r = 0; r < references; ++r)
    for (int phase = 0; phase < runs[clear[r]].period; ++phase) {
      ChainState trial = state;
      placeOnRuns(data, runs, clear, trial, r, phase);
      // One pass in sequence order: a periodic segment that lowers the score goes back to
      // the one of `state`.
      double score = currentLogPosterior(data, trial);
      for (int j : clear) {
        if (trial.segmentStart[j] == state.segmentStart[j] && trial.copyNumber[j] == state.copyNumber[j]) continue;
        ChainState reverted = trial;
        takeSegment(data, reverted, state, j);
        const double revertedScore = currentLogPosterior(data, reverted);
        if (revertedScore > score) {
          trial = std::move(reverted);
          score = revertedScore;
        }
      }
      int placed = 0;
      for (int j : clear) placed += trial.segmentStart[j] != state.segmentStart[j] || trial.copyNumber[j] != state.copyNumber[j];
      candidates.push_back(PeriodicCandidate{r, phase, score, placed, std::move(trial)});
    }
  std::stable_sort(candidates.begin(), candidates.end(), [](const PeriodicCandidate& a, const PeriodicCandidate& b) {
    return a.logPosterior > b.logPosterior;
  });
  return candidates;
}

void takeCandidate(const PeriodicCandidate& candidate, ChainState& state) {
  state.segmentStart = candidate.state.segmentStart;
  state.copyNumber = candidate.state.copyNumber;
  state.gapLengths = candidate.state.gapLengths;
  state.columnTotals = candidate.state.columnTotals;
  state.totalCopies = candidate.state.totalCopies;
  state.totalGaps = candidate.state.totalGaps;
}

}  // namespace kelvor
