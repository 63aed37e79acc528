/*
 * Turns each sequence's best self-similar run into a multi-copy segment and ranks the resulting
 * chain states by joint posterior. The runs that pass clearRun, ordered by score, supply the
 * reference whose letter profile lines up the copies in the other sequences. Bulk placement writes
 * segments straight into the state and recounts the totals afterwards, while the later trials
 * change one sequence at a time and adjust the totals as they go. Ranking keeps scores and not
 * states, so taking a candidate builds it a second time.
 */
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
  int start = 0, copies = 0, gap = 0, strand = 0;
};

// Copies of W letters with gap g that fit `span` letters from `from`, at most `most`.
int copiesThatFit(int span, int W, int gap, int most) {
  // c copies take c * W + (c - 1) * gap letters. With W = 10, gap = 2 and span = 34 the count is
  // 36 / 12 = 3, which fills the span exactly. The guard gives 0 where a negative span could make
  // the quotient negative.
  if (span < W) return 0;
  return std::min(most, (span + gap) / (W + gap));
}

// Every sequence's best run.
std::vector<SelfSimilarRun> everyRun(const DataSet& data) {
  // A prior that counts like residues as copies finds its starts by them too.
  const bool like = data.columnPrior != nullptr;
  const Resemblance resemblance = like ? substitutionResemblance(data.compositionTotal) : Resemblance{};
  const double chance = chanceAgreement(data.compositionTotal);
  std::vector<SelfSimilarRun> runs(data.N);
  for (int j = 0; j < data.N; ++j) {
    const std::uint8_t* code = data.codes[j].data();
    runs[j] = like ? bestResemblingRun(code, data.sequenceLength[j], data.W, data.G, resemblance)
                   : bestSelfSimilarRun(code, data.sequenceLength[j], data.A, data.W, data.G, chance);
  }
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

  // A segment has one gap entry fewer than copies, so gapCount(j) entries allow gapCount(j) + 1
  // copies.
  auto mostCopies = [&](int j) { return std::min(data.M, data.gapCount(j) + 1); };
  // The reference's copies, from the start of its run.
  const SelfSimilarRun& top = runs[reference];
  const int topGap = top.period - W;
  const int topPhase = phase % top.period;
  const int topCopies = copiesThatFit(top.span - topPhase, W, topGap, mostCopies(reference));
  // The 0.5 in every cell keeps the logarithm finite for letters the reference never shows. With A
  // = 20 and 3 copies agreeing on a letter, that letter gets 3.5 / 13 and each other one 0.5 / 13.
  // If no copy fits at this phase the profile is flat at 1 / A.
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
    // The run read on each strand (the reference's on the strand as given): on the reverse
    // strand it begins where it ends on the line.
    for (int strand = 0; strand < data.strands; ++strand) {
      const std::uint8_t* code = data.strandCodes(j, strand);
      const int begin = strand == 0 ? run.begin : otherStrandStart(data.sequenceLength[j], run.begin, run.span);
      for (int shift = 0; shift < run.period; ++shift) {
        const int copies = copiesThatFit(run.span - shift, W, gap, mostCopies(j));
        // A larger shift leaves less of the run, so no later one can fit a copy either.
        if (copies < 1) break;
        double score = 0.0;
        for (int c = 0; c < copies; ++c)
          for (int p = 0; p < W; ++p) {
            const int x = code[begin + shift + c * run.period + p];
            score += x < A ? profile[p * A + x] : std::log(1.0 / A);
          }
        // The mean per letter lets shifts with different numbers of copies be compared; a plain
        // sum of negative logs would favour fewer copies.
        score /= copies * W;
        // The copies test admits the first fit whatever its score, since bestScore starts at 0 and
        // a mean log is not above it. The strict comparison keeps the earlier strand, then the
        // smaller shift, on a tie.
        if (best.copies == 0 || score > bestScore) {
          best = Placement{begin + shift, copies, gap, strand};
          bestScore = score;
        }
      }
      if (j == reference) break;
    }
    if (best.copies == 0) continue;
    int* gaps = gapsOf(data, state, j);
    // Entries past the last copy are set to -1. With 3 copies, gap 2 and 4 entries this writes 2,
    // 2, -1, -1.
    for (int g = 0; g < data.gapCount(j); ++g) gaps[g] = g < best.copies - 1 ? best.gap : -1;
    state.copyNumber[j] = best.copies;
    state.segmentStart[j] = best.start;
    state.strand[j] = best.strand;
    ++placed;
  }

  // The writes above bypass the running totals, so they are counted afresh before the state is
  // scored.
  recountTotals(data, state);
  return placed;
}

// A segment as sequence j's encoding holds it: start, copies and every gap entry.
struct HeldSegment {
  int start = 0, copies = 0, strand = 0;
  std::vector<int> gaps;
};

// The gap entries are copied out because setSegment overwrites them in place, and a rejected trial
// needs them back.
HeldSegment heldSegment(const DataSet& data, const ChainState& state, int j) {
  const int* gaps = gapsOf(data, state, j);
  return HeldSegment{state.segmentStart[j], state.copyNumber[j], state.strand[j],
                     std::vector<int>(gaps, gaps + data.gapCount(j))};
}

bool sameSegment(const ChainState& a, const ChainState& b, int j) {
  return a.segmentStart[j] == b.segmentStart[j] && a.copyNumber[j] == b.copyNumber[j] && a.strand[j] == b.strand[j];
}

// Gives sequence j the segment (start, copies, strand, gap entries), keeping the running totals.
void setSegment(const DataSet& data, ChainState& state, int j, int start, int copies, int strand, const int* gaps) {
  // The old segment must leave the counts before its fields change, because countSegment and the
  // totals read the segment from state.
  countSegment(data, state, j, -1);
  state.totalCopies -= state.copyNumber[j];
  state.totalGaps -= getGapNumber(gapsOf(data, state, j), data.gapCount(j));
  state.segmentStart[j] = start;
  state.copyNumber[j] = copies;
  state.strand[j] = strand;
  std::copy(gaps, gaps + data.gapCount(j), gapsOf(data, state, j));
  countSegment(data, state, j, +1);
  state.totalCopies += state.copyNumber[j];
  state.totalGaps += getGapNumber(gapsOf(data, state, j), data.gapCount(j));
}

}  // namespace

int placePeriodicSegments(const DataSet& data, ChainState& state, int referenceRank, int phase) {
  const std::vector<SelfSimilarRun> runs = everyRun(data);
  return placeOnRuns(data, runs, clearRunsInOrder(runs), state, referenceRank, phase);
}

namespace {

// The candidate of one reference and phase built over `state` into trial (a copy of state):
// the periodic segments, then, in one pass in sequence order, every one whose removal raises
// the joint posterior goes back to the one of `state` (tried in place, and put back when it
// does not raise the score). Returns the candidate's score and the sequences still placed.
double buildCandidate(const DataSet& data, const std::vector<SelfSimilarRun>& runs, const std::vector<int>& clear,
                      const ChainState& state, int r, int phase, ChainState& trial, int& placed) {
  // trial must equal state on entry: sequences without a clear run, and runs where no copy fits,
  // keep what it holds.
  placeOnRuns(data, runs, clear, trial, r, phase);
  double score = currentLogPosterior(data, trial);
  for (int j : clear) {
    if (sameSegment(trial, state, j)) continue;
    const HeldSegment periodic = heldSegment(data, trial, j);
    setSegment(data, trial, j, state.segmentStart[j], state.copyNumber[j], state.strand[j], gapsOf(data, state, j));
    const double revertedScore = currentLogPosterior(data, trial);
    // Strict, so a tie keeps the periodic segment. Each decision stands when the next sequence is
    // tried, so score always belongs to the current trial.
    if (revertedScore > score)
      score = revertedScore;
    else
      setSegment(data, trial, j, periodic.start, periodic.copies, periodic.strand, periodic.gaps.data());
  }
  placed = 0;
  for (int j : clear) placed += !sameSegment(trial, state, j);
  return score;
}

std::vector<PeriodicCandidate> scoreCandidates(const DataSet& data, const std::vector<SelfSimilarRun>& runs,
                                               const std::vector<int>& clear, const ChainState& state) {
  std::vector<PeriodicCandidate> candidates;
  const int references = std::min(static_cast<int>(clear.size()), kMostReferences);
  ChainState trial;
  // One candidate per reference and phase: two clear runs with periods 12 and 15 give 27.
  for (int r = 0; r < references; ++r)
    for (int phase = 0; phase < runs[clear[r]].period; ++phase) {
      trial = state;
      int placed = 0;
      const double score = buildCandidate(data, runs, clear, state, r, phase, trial, placed);
      candidates.push_back(PeriodicCandidate{r, phase, score, placed});
    }
  std::stable_sort(candidates.begin(), candidates.end(), [](const PeriodicCandidate& a, const PeriodicCandidate& b) {
    return a.logPosterior > b.logPosterior;
  });
  return candidates;
}

}  // namespace

std::vector<PeriodicCandidate> periodicStartCandidates(const DataSet& data, const ChainState& state) {
  const std::vector<SelfSimilarRun> runs = everyRun(data);
  return scoreCandidates(data, runs, clearRunsInOrder(runs), state);
}

bool takePeriodicStart(const DataSet& data, ChainState& state, int k) {
  const std::vector<SelfSimilarRun> runs = everyRun(data);
  const std::vector<int> clear = clearRunsInOrder(runs);
  const std::vector<PeriodicCandidate> candidates = scoreCandidates(data, runs, clear, state);
  if (candidates.empty()) return false;
  // k wraps round, so with 5 candidates k = 7 takes the third best.
  const PeriodicCandidate& chosen = candidates[static_cast<std::size_t>(k) % candidates.size()];
  // buildCandidate reads state while it writes trial, so the two must stay separate until the
  // build is done.
  ChainState trial = state;
  int placed = 0;
  buildCandidate(data, runs, clear, state, chosen.reference, chosen.phase, trial, placed);
  state = std::move(trial);
  return true;
}

double periodicScanPairs(const DataSet& data) {
  double pairs = 0.0;
  for (int j = 0; j < data.N; ++j) {
    const long long L = data.sequenceLength[j];
    // Only periods shorter than the line have a pair. With L = 10, W = 4 and G = 2 the periods 4,
    // 5 and 6 give 6 + 5 + 4 = 15 pairs; an empty line gives none.
    const long long last = std::min<long long>(static_cast<long long>(data.W) + data.G, L - 1);
    for (long long P = data.W; P <= last; ++P) pairs += static_cast<double>(L - P);
  }
  return pairs;
}

std::string periodicScanNote(const DataSet& data) {
  const double pairs = periodicScanPairs(data);
  if (data.G <= kShortGapScan || pairs <= kLongPeriodicScan) return "";
  const long long last = std::min<long long>(static_cast<long long>(data.W) + data.G, data.longestLine - 1);
  return "note: MaximumGapLength " + std::to_string(data.G) + " makes the periodic starts compare " +
         std::to_string(static_cast<long long>(pairs / 1e6)) + " million letter pairs for every chain (periods " +
         std::to_string(data.W) + " to " + std::to_string(last) + "); a smaller --gap starts faster";
}

}  // namespace kelvor
