#include "model/periodic_start.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/periodicity.h"
#include "data/segment.h"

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

}  // namespace

int placePeriodicSegments(const DataSet& data, ChainState& state, int referenceRank) {
  const int N = data.N, W = data.W, A = data.A;
  const double chance = chanceAgreement(data.compositionTotal);
  std::vector<SelfSimilarRun> runs(N);
  std::vector<int> clear;
  for (int j = 0; j < N; ++j) {
    runs[j] = bestSelfSimilarRun(data.codes[j].data(), data.sequenceLength[j], A, W, data.G, chance);
    if (clearRun(runs[j])) clear.push_back(j);
  }
  if (clear.empty()) return 0;
  std::stable_sort(clear.begin(), clear.end(), [&](int a, int b) { return runs[a].score > runs[b].score; });
  const int reference = clear[static_cast<std::size_t>(referenceRank) % clear.size()];

  auto mostCopies = [&](int j) { return std::min(data.M, data.gapCount(j) + 1); };
  // The reference's copies, from the start of its run.
  const SelfSimilarRun& top = runs[reference];
  const int topGap = top.period - W;
  const int topCopies = copiesThatFit(top.span, W, topGap, mostCopies(reference));
  std::vector<double> profile(static_cast<std::size_t>(W) * A, 0.5);
  for (int c = 0; c < topCopies; ++c)
    for (int p = 0; p < W; ++p) {
      const int x = data.codes[reference][top.begin + c * top.period + p];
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
    for (int phase = 0; phase < run.period; ++phase) {
      const int copies = copiesThatFit(run.span - phase, W, gap, mostCopies(j));
      if (copies < 1) break;
      double score = 0.0;
      for (int c = 0; c < copies; ++c)
        for (int p = 0; p < W; ++p) {
          const int x = data.codes[j][run.begin + phase + c * run.period + p];
          score += x < A ? profile[p * A + x] : std::log(1.0 / A);
        }
      score /= copies * W;
      if (best.copies == 0 || score > bestScore) {
        best = Placement{run.begin + phase, copies, gap};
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

  std::fill(state.columnTotals.begin(), state.columnTotals.end(), 0);
  state.totalCopies = 0;
  state.totalGaps = 0;
  for (int j = 0; j < N; ++j) {
    countSegment(data, state, j, +1);
    state.totalCopies += state.copyNumber[j];
    state.totalGaps += getGapNumber(gapsOf(data, state, j), data.gapCount(j));
  }
  return placed;
}

}  // namespace kelvor
