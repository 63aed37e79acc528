// Every structure move's acceptance ratio against the target ratio worked out letter by
// letter from the states before and after the move, under a real leave-one-out model.
//
// The recomputation knows nothing of the lookup tables, the proposal's fields or the bounds
// the moves compute: it finds the changed copies by comparing the copy positions before and
// after the move is applied, reads their letters from the line through multiplier and
// multiplier_2 on the model itself, counts the places an added copy could take by trying
// every position, and takes the move probabilities from moveCdf. It follows the order of
// operations move_table.h documents (column by column, multiply first and divide second),
// so the two agree to the last bit and the comparison is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "move_fixtures.h"
#include "moves/move_step.h"
#include "sampler/iteration.h"

using namespace kelvor;

namespace {

// Index of the move that undoes move m (the block shift undoes itself).
constexpr int kReverse[kStructureMoves] = {1, 0, 2, 4, 3};

std::string randomLine(std::mt19937& random, int length, int SequenceType) {
  const std::string letters = SequenceType == 1 ? "ACDEFGHIKLMNPQRSTVWY" : "ATCG";
  std::string line;
  for (int x = 0; x < length; ++x)
    // Now and then a byte outside the alphabet, whose entries are 1.0 on both sides.
    line += random() % 40 == 0 ? (SequenceType == 1 ? 'X' : 'N') : letters[random() % letters.size()];
  return line;
}

// Lines that carry a repeat of a random unit (with mutations), so that sampled states have
// a peaked motif; or plain random lines.
std::vector<std::string> randomLines(std::mt19937& random, int N, int W, int M, int G, int SequenceType,
                                     bool repeats) {
  std::vector<std::string> lines;
  const std::string unit = randomLine(random, W, SequenceType);
  for (int j = 0; j < N; ++j) {
    std::string line = randomLine(random, 2 + random() % 8, SequenceType);
    if (repeats) {
      const int copies = 1 + random() % M;
      for (int c = 0; c < copies; ++c) {
        std::string copy = unit;
        if (random() % 3 == 0) copy[random() % W] = randomLine(random, 1, SequenceType)[0];
        line += copy + randomLine(random, G == 0 ? 0 : random() % (G + 1), SequenceType);
      }
    }
    line += randomLine(random, M * (W + G) / 2 + random() % (W + 6), SequenceType);
    lines.push_back(line);
  }
  return lines;
}

// A state of N random segments (or the state a short run reached) with random parameters:
// Epsilons, temperature and move probabilities.
Chain randomRatioState(std::mt19937& random, int trial) {
  const int SequenceType = trial % 3 == 0 ? 1 : 0;
  const int N = 2 + random() % 3, W = 1 + random() % 6, M = 2 + random() % 5, G = random() % 5;
  const bool sampled = trial % 2 == 1;
  Chain chain = testChain(randomLines(random, N, W, M, G, SequenceType, sampled), W, M, G, SequenceType, random(),
                          0.1 + (random() % 40) / 10.0, 0.1 + (random() % 30) / 10.0);
  if (sampled) {
    for (int t = 0; t < 5 + static_cast<int>(random() % 30); ++t) {
      chain.state.iteration = t;
      runIteration(chain);
    }
  } else {
    for (int j = 0; j < N; ++j) placeRandomSegment(chain, j, random);
  }
  const double temperatures[] = {1.0, 1.0, 0.6, 1.5, 3.25};
  const double temperature = temperatures[random() % 5];
  double weights[kStructureMoves], total = 0.0;
  for (double& w : weights) total += (w = 1 + random() % 9);
  return withParameters(chain, [&](RunParameters& run) {
    run.temperature = temperature;
    double cumulative = 0.0;
    for (int m = 0; m < kStructureMoves; ++m) run.moveCdf[m] = (cumulative += weights[m] / total);
    run.moveCdf[kStructureMoves - 1] = 1.0;
  });
}

double probabilityOfMove(const RunParameters& run, int m) {
  return m == 0 ? run.moveCdf[0] : run.moveCdf[m] - run.moveCdf[m - 1];
}

// Motif entry of column p for the letter at position x of sequence i, over background (or
// its inverse, or motif over motif at another position), multiplied into R as documented.
struct Letters {
  const Chain& chain;
  int i;
  double motif(int x, int p) const {
    const DataSet& data = *chain.data;
    return multiplier(chain.state.model.motifMatrix.data(), data.W, data.sequences[i][x], p, data.parameters.SequenceType);
  }
  double background(int x) const {
    const DataSet& data = *chain.data;
    return multiplier_2(chain.state.model.background.data(), data.sequences[i][x], data.parameters.SequenceType);
  }
};

int gapTotal(const Chain& chain, int i) {
  return getGapNumber(gapsOf(*chain.data, chain.state, i), chain.data->gapCount(i));
}

// Places a copy added at the end (or in front) of sequence i's segment could take: every
// position whose copy keeps the segment valid (at most G letters from its neighbour, inside
// the line).
int placesForACopy(const Chain& chain, int i, bool atEnd) {
  const std::vector<int> copies = copyPositions(chain, i);
  const int W = chain.data->W, G = chain.data->G, L = chain.data->sequenceLength[i];
  int n = 0;
  for (int x = 0; x + W <= L; ++x) {
    const int gap = atEnd ? x - (copies.back() + W) : copies.front() - (x + W);
    if (gap >= 0 && gap <= G) ++n;
  }
  return n;
}

// The target ratio of the move from `before` to `after` (the move applied), recomputed.
double targetRatio(int m, const Chain& before, const Chain& after, int i) {
  const RunParameters& run = before.data->parameters;
  const int W = before.data->W;
  const double T = before.state.temperature;
  const std::vector<int> from = copyPositions(before, i), to = copyPositions(after, i);
  const Letters letters{before, i};
  if (m == 2) {
    // The copies that moved, each by the same d; motif over motif, no other factor.
    std::vector<int> moved;
    int d = 0;
    for (std::size_t k = 0; k < from.size(); ++k)
      if (from[k] != to[k]) {
        moved.push_back(from[k]);
        d = to[k] - from[k];
      }
    EXPECT_FALSE(moved.empty());
    double R = 1.0;
    for (int p = 0; p < W; ++p)
      for (int x : moved) R = (letters.motif(x + d + p, p) * R) / letters.motif(x + p, p);
    return std::pow(R, 1.0 / T);
  }
  const bool adding = m == 0 || m == 3;
  const std::vector<int>& larger = adding ? to : from;
  const std::vector<int>& smaller = adding ? from : to;
  std::vector<int> changed;
  std::set_difference(larger.begin(), larger.end(), smaller.begin(), smaller.end(), std::back_inserter(changed));
  EXPECT_EQ(changed.size(), 1u);
  const int x = changed.at(0);
  const int g = std::abs(gapTotal(after, i) - gapTotal(before, i));
  double R = 1.0;
  for (int p = 0; p < W; ++p)
    R = adding ? (letters.motif(x + p, p) * R) / letters.background(x + p)
               : (letters.background(x + p) * R) / letters.motif(x + p, p);
  const double reverseOverMove = probabilityOfMove(run, kReverse[m]) / probabilityOfMove(run, m);
  if (adding) {
    const int n = placesForACopy(before, i, m == 0);
    return std::pow(std::pow(run.Epsilon_2, g) * run.Epsilon_1 * R, 1.0 / T) * (reverseOverMove * n);
  }
  const double q = reverseOverMove / (static_cast<double>(before.data->G) + 1.0);
  return std::pow(((1.0 / run.Epsilon_1) / std::pow(run.Epsilon_2, g)) * R, 1.0 / T) * q;
}

// Whether move m must propose from this state (the block shift's depends on its draws).
bool mustPropose(int m, const Chain& chain, int i) {
  const int cn = chain.state.copyNumber[i];
  switch (m) {
    case 0:
    case 3: return cn < chain.data->M && placesForACopy(chain, i, m == 0) > 0;
    default: return cn > 1;
  }
}

}  // namespace

TEST(MoveRatio, EveryMoveProposesTheTargetRatioUnderALeaveOneOutModel) {
  std::mt19937 random(2024);
  int checked[kStructureMoves] = {0, 0, 0, 0, 0};
  for (int trial = 0; trial < 600; ++trial) {
    Chain state = randomRatioState(random, trial);
    const int i = random() % state.data->N;
    // Sequence i's copies out of the totals, the model without i, the lookup tables filled:
    // what the iteration does before i's move.
    countSegment(*state.data, state.state, i, -1);
    estimateLeaveOneOut(*state.data, state.state, i);
    fillLookupTables(*state.data, state.state.model, state.work);
    for (int m = 0; m < kStructureMoves; ++m) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", move " << kMoves[m].name << ", sequence " << i);
      Chain chain = state;
      const Proposal proposal = kMoves[m].propose(chain, i);
      if (m != 2) {
        ASSERT_EQ(proposal.made, mustPropose(m, state, i));
      } else if (!mustPropose(m, state, i)) {
        ASSERT_FALSE(proposal.made);
      }
      if (!proposal.made) continue;
      Chain after = chain;
      kMoves[m].apply(after, i, proposal);
      ASSERT_EQ(segmentInvariantViolation(after), "");
      EXPECT_EQ(proposal.ratio, targetRatio(m, state, after, i));
      ++checked[m];
    }
  }
  // Each move checked on many states (the block shift fails to propose now and then).
  for (int m = 0; m < kStructureMoves; ++m) EXPECT_GT(checked[m], 150) << kMoves[m].name;
}
