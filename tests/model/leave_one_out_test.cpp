#include "model/leave_one_out.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "driver/kelvor.h"
#include "model/joint_posterior.h"
#include "model/phase_shift.h"
#include "test_support.h"

namespace {

// The model without sequence i, counted from the lines by the estimation's own formulas.
void modelByHand(const SamplerState& state, int i, std::vector<double>& motif, std::vector<double>& background) {
  const int A = state.A, W = state.W, type = state.parameters.SequenceType;
  std::vector<int> count(W * A, 1), all(A, 0), inCopies(A, 0);
  int C = 0, L = 0;
  for (int j = 0; j < state.N; ++j) {
    if (j == i) continue;
    const std::string& line = state.sequences[j];
    L += state.sequenceLength[j];
    C += state.copyNumber[j];
    for (char x : line) adder(all.data(), x, type);
    for (int c = 1; c <= state.copyNumber[j]; ++c)
      for (int p = 0; p < W; ++p) {
        const char x = line[state.segmentStart[j] + getUnitPosition(gapsOf(state, j), state.M - 1, c, W) + p];
        adder(count.data() + p * A, x, type);
        adder(inCopies.data(), x, type);
      }
  }
  motif.assign(A * W, 0.0);
  background.assign(A, 0.0);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) motif[a * W + p] = (double(count[p * A + a]) / double(C + A)) * 100.0;
  for (int a = 0; a < A; ++a)
    background[a] = (double(all[a] - inCopies[a] + 1) / double(L + A - C * W)) * 100.0;
}

// The estimation as the run loop makes it: sequence i's copies taken out of the totals.
void estimateWithout(SamplerState& state, int i) {
  countSegment(state, i, -1);
  estimateLeaveOneOut(state, i);
  countSegment(state, i, +1);
}

void placeRandomly(SamplerState& state, int j, std::mt19937& random) {
  std::vector<int> gaps(random() % state.M);
  for (int& g : gaps) g = random() % (state.G + 1);
  int extent = state.W * static_cast<int>(gaps.size() + 1);
  for (int g : gaps) extent += g;
  placeSegment(state, j, random() % (state.sequenceLength[j] - extent + 1), gaps);
}

SamplerState randomState(std::mt19937& random, int N, int SequenceType) {
  const std::string letters = SequenceType == 1 ? "ACDEFGHIKLMNPQRSTVWYX" : "ATCGATCGN";
  std::vector<std::string> lines;
  for (int j = 0; j < N; ++j) {
    std::string line;
    const int length = 40 + random() % 60;
    for (int x = 0; x < length; ++x) line += letters[random() % letters.size()];
    lines.push_back(line);
  }
  SamplerState state = makeState(lines, 3 + random() % 3, 5, 3, SequenceType, random());
  for (int j = 0; j < N; ++j) placeRandomly(state, j, random);
  return state;
}

}  // namespace

TEST(LeaveOneOut, ASingleSequenceGivesTheFlatModel) {
  for (const int SequenceType : {0, 1}) {
    SamplerState state = makeState({"ACGTTGCANNACGTACGTTT"}, 4, 3, 2, SequenceType);
    placeSegment(state, 0, 5, {1, 0});
    estimateWithout(state, 0);
    const double flat = 100.0 / state.A;
    for (double entry : state.motifMatrix) EXPECT_DOUBLE_EQ(entry, flat);
    for (double entry : state.background) EXPECT_DOUBLE_EQ(entry, flat);
  }
}

TEST(LeaveOneOut, MatchesCountingByHandAndIgnoresTheLeftOutSegment) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 30; ++trial) {
    SamplerState state = randomState(random, 2 + trial % 4, trial % 2);
    const int i = random() % state.N;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", left out " + std::to_string(i));
    std::vector<double> motif, background;
    modelByHand(state, i, motif, background);
    estimateWithout(state, i);
    EXPECT_EQ(state.motifMatrix, motif);
    EXPECT_EQ(state.background, background);
    // Sequence i placed anywhere, with any structure: the same bits.
    for (int again = 0; again < 5; ++again) {
      placeRandomly(state, i, random);
      estimateWithout(state, i);
      EXPECT_EQ(state.motifMatrix, motif);
      EXPECT_EQ(state.background, background);
    }
  }
}

TEST(LeaveOneOut, RunningTotalsFollowEverySegmentChange) {
  std::mt19937 random(77);
  for (int trial = 0; trial < 6; ++trial) {
    SamplerState state = randomState(random, 3 + trial % 3, trial % 2);
    state.parameters.Epsilon_1 = 1.0;  // copies come and go often
    state.parameters.Epsilon_2 = 1.0;
    for (state.iteration = 0; state.iteration < 60; ++state.iteration) {
      state.information = 0.0;
      for (int i = 0; i < state.N; ++i) {
        sequenceStep(state, i);
        const std::vector<int> totals = state.columnTotals;
        const int copies = state.totalCopies, gaps = state.totalGaps;
        recountTotals(state);
        ASSERT_EQ(totals, state.columnTotals) << "trial " << trial << " iteration " << state.iteration;
        ASSERT_EQ(copies, state.totalCopies);
        ASSERT_EQ(gaps, state.totalGaps);
      }
      scoreJointPosterior(state);
      if (state.iteration % state.stepPeriod == 0) {
        proposePhaseShift(state);
        const std::vector<int> totals = state.columnTotals;
        recountTotals(state);
        ASSERT_EQ(totals, state.columnTotals) << "after the phase shift of iteration " << state.iteration;
      }
    }
    EXPECT_EQ(segmentInvariantViolation(state), "");
  }
}
