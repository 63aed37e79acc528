#include "moves/exact_steps.h"

#include <cmath>
#include <limits>

#include "data/alphabet.h"
#include "data/segment.h"
#include "model/joint_posterior.h"
#include "model/segment_update.h"
#include "moves/move_step.h"

namespace kelvor {

SegmentValue segmentValueOf(const Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  SegmentValue segment;
  segment.start = state.segmentStart[i];
  segment.strand = state.strand[i];
  segment.copies = state.copyNumber[i];
  const int* gaps = gapsOf(data, state, i);
  segment.gaps.assign(gaps, gaps + (segment.copies - 1));
  return segment;
}

void writeSegmentValue(Chain& chain, int i, const SegmentValue& segment) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  int* gaps = gapsOf(data, state, i);
  const int count = data.gapCount(i), used = segment.copies - 1;
  for (int g = 0; g < count; ++g) gaps[g] = g < used ? segment.gaps[g] : -1;
  state.segmentStart[i] = segment.start;
  state.copyNumber[i] = segment.copies;
  state.strand[i] = segment.strand;
}

double logPosteriorWith(Chain& chain, int i, const SegmentValue& segment, int copiesBefore, int gapsBefore) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  std::vector<int> totals(state.columnTotals.begin(), state.columnTotals.end());
  std::vector<int> gaps(segment.gaps);
  gaps.push_back(-1);
  addSegmentLetters(data, data.strandCodes(i, segment.strand), segment.start, segment.copies, gaps.data(), +1,
                    totals.data());
  int gapLetters = 0;
  for (int g : segment.gaps) gapLetters += g;
  std::vector<int> letters(data.A);
  return scoreColumnCounts(data, totals.data(), state.totalCopies - copiesBefore + segment.copies,
                           state.totalGaps - gapsBefore + gapLetters, letters.data());
}

void prepareExactStep(Chain& chain) {
  const DataSet& data = *chain.data;
  const int A = data.A, W = data.W, stride = A + 1;
  // B[a] = the others' background letters a + 1 (their lines' letters a less those in their
  // copies), before the segment's letters leave it.
  std::vector<int>& background = chain.work.exactBackground;
  background.assign(data.compositionTotal.begin(), data.compositionTotal.end());
  for (int a = 0; a < A; ++a) background[a] += 1;
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) background[a] -= chain.state.columnTotals[p * stride + a];
  // With two strands the background counts letter pairs, at each pair's first letter (pairCode):
  // the pair's letters + 1.
  if (data.strands == 2)
    for (int k = 0; k < kDnaSize; k += 2) background[k] = background[k] + background[complementCode(k)] - 1;
  chain.work.exactTotals.assign(static_cast<std::size_t>(W) * stride, 0);
  if (data.columnPrior != nullptr) {
    chain.work.exactColumnPrior.resize(W);
    for (int p = 0; p < W; ++p)
      chain.work.exactColumnPrior[p] = columnLogMarginal(*data.columnPrior, chain.state.columnTotals.data() + p * stride);
  }
}

namespace {

// sum_p ln M(others_p + segment_p) - ln M(others_p) over the columns the segment has letters in
// (stride A + 1 in both count arrays; ln M(others_p) as prepareExactStep keeps it).
double columnPriorGain(const ColumnPrior& prior, const int* others, const double* othersLogMarginal,
                       const int* segment, int W) {
  const int A = prior.A, stride = A + 1;
  double gain = 0.0;
  int together[kMaxAlphabetSize];
  for (int p = 0; p < W; ++p) {
    const int* before = others + p * stride;
    const int* added = segment + p * stride;
    bool adds = false;
    for (int a = 0; a < A; ++a) {
      together[a] = before[a] + added[a];
      adds = adds || added[a] > 0;
    }
    if (adds) gain += columnLogMarginal(prior, together) - othersLogMarginal[p];
  }
  return gain;
}

}  // namespace

double segmentGain(Chain& chain, int i, const SegmentValue& segment, int copiesBefore, int gapsBefore) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  const LogFactorialTable& lf = data.lf;
  const int A = data.A, W = data.W, stride = A + 1;
  const std::uint8_t* code = data.strandCodes(i, segment.strand);
  std::vector<int>& counts = chain.work.exactTotals;  // all 0 between calls
  std::vector<int>& touched = chain.work.exactTouched;
  touched.clear();
  int at = segment.start, gapLetters = 0;
  for (int c = 0; c < segment.copies; ++c) {
    for (int p = 0; p < W; ++p) {
      const int a = code[at + p];
      if (a >= A) continue;
      if (counts[p * stride + a]++ == 0) touched.push_back(p * stride + a);
    }
    if (c + 1 < segment.copies) {
      at += W + segment.gaps[c];
      gapLetters += segment.gaps[c];
    }
  }
  double gain = 0.0;
  if (data.columnPrior != nullptr) {
    gain += columnPriorGain(*data.columnPrior, state.columnTotals.data(), chain.work.exactColumnPrior.data(),
                            counts.data(), W);
  } else {
    // Motif columns: k goes from the others' count + 1 to that plus the segment's letters.
    for (int cell : touched) {
      const int k = state.columnTotals[cell] + 1;
      gain += lf(k + counts[cell]) - lf(k);
    }
  }
  // Background: the segment's letters leave it (with two strands counted by letter pair, which
  // a letter as read and the line's letter it stands for share).
  int letters[kMaxAlphabetSize] = {};
  for (int cell : touched) {
    const int a = cell % stride;
    letters[data.strands == 2 ? pairCode(a) : a] += counts[cell];
  }
  for (int a = 0; a < A; ++a)
    if (letters[a] > 0) {
      const int B = chain.work.exactBackground[a];
      gain += lf(B - letters[a]) - lf(B);
    }
  for (int cell : touched) counts[cell] = 0;
  const int otherCopies = state.totalCopies - copiesBefore, C = otherCopies + segment.copies;
  if (data.columnPrior == nullptr) gain -= W * (lf(C + A) - lf(otherCopies + A));
  if (data.strands == 2) {
    gain -= lf(data.totalLength - C * W + 2) - lf(data.totalLength - otherCopies * W + 2);
    gain += segment.copies * W * std::log(2.0);  // the background's 2^-letters
  } else {
    gain -= lf(data.totalLength - C * W + A) - lf(data.totalLength - otherCopies * W + A);
  }
  gain += segment.copies * std::log(data.parameters.Epsilon_1) + gapLetters * std::log(data.parameters.Epsilon_2);
  (void)gapsBefore;
  return gain;
}

namespace {

constexpr double kNoGain = std::numeric_limits<double>::quiet_NaN();

// The whole-segment step; returns the gain of the segment it leaves in place (kNoGain when it
// drew nothing).
double wholeSegmentStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  DrawnSegment drawn;
  if (!drawWholeSegment(chain, i, drawn)) return kNoGain;
  const SegmentValue current = segmentValueOf(chain, i);
  SegmentValue proposed;
  proposed.start = drawn.start;
  proposed.strand = drawn.strand;
  proposed.copies = static_cast<int>(drawn.gaps.size()) + 1;
  proposed.gaps = drawn.gaps;
  const double currentGain = segmentGain(chain, i, current, copiesBefore, gapsBefore);
  if (proposed.start == current.start && proposed.strand == current.strand && proposed.gaps == current.gaps) {
    // The segment in place drawn again: a ratio of exactly 1, and the state the same whatever
    // the acceptance's draw says.
    uniformDraw(chain.state.stream);
    return currentGain;
  }
  const double T = chain.state.temperature;
  const double proposedGain = segmentGain(chain, i, proposed, copiesBefore, gapsBefore);
  const double logRatio = (proposedGain - currentGain) / T +
                          segmentLogWeight(chain, i, current.start, current.gaps, current.strand) -
                          segmentLogWeight(chain, i, proposed.start, proposed.gaps, proposed.strand);
  const double p = acceptanceProbability(std::exp(logRatio));
  if (!(uniformDraw(chain.state.stream) <= p)) return currentGain;
  writeSegmentValue(chain, i, proposed);
  return proposedGain;
}

// The structure move; `before` is the gain of the segment in place when known (kNoGain: formed
// here; the same function of the same state either way).
void moveStep(Chain& chain, int i, int copiesBefore, int gapsBefore, double before) {
  ChainState& state = chain.state;
  Proposal proposal;
  const int k = drawMove(chain, i, proposal);
  if (k < 0) return;
  const SegmentValue current = segmentValueOf(chain, i);
  if (before != before) before = segmentGain(chain, i, current, copiesBefore, gapsBefore);
  kMoves[k].apply(chain, i, proposal);
  const double after = segmentGain(chain, i, segmentValueOf(chain, i), copiesBefore, gapsBefore);
  const double p = acceptanceProbability(std::exp((after - before) / state.temperature) * proposal.hastings);
  if (uniformDraw(state.stream) <= p) {
    state.moveAccepted[k] += 1;
    return;
  }
  writeSegmentValue(chain, i, current);
}

}  // namespace

void exactWholeSegmentStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  wholeSegmentStep(chain, i, copiesBefore, gapsBefore);
}

void exactMoveStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  moveStep(chain, i, copiesBefore, gapsBefore, kNoGain);
}

void exactSteps(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  moveStep(chain, i, copiesBefore, gapsBefore, wholeSegmentStep(chain, i, copiesBefore, gapsBefore));
}

}  // namespace kelvor
