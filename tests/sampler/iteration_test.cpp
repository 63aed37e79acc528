// Many iterations of the sampler on random data, one sequence's steps at a time (the
// iteration of sampler/iteration.h typed out so that every step can be checked): the running
// totals and the segment invariants after every step, and every structure reached.
#include "sampler/iteration.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/joint_posterior.h"
#include "model/phase_shift.h"
#include "moves/move_fixtures.h"
#include "test_support.h"

TEST(Iteration, RunningTotalsFollowEverySegmentChange) {
  std::mt19937 random(77);
  for (int trial = 0; trial < 6; ++trial) {
    Chain chain = withParameters(randomLinesChain(random, 3 + trial % 3, trial % 2), [](RunParameters& run) {
      run.Epsilon_1 = 1.0;  // copies come and go often
      run.Epsilon_2 = 1.0;
    });
    for (chain.state.iteration = 0; chain.state.iteration < 60; ++chain.state.iteration) {
      chain.state.information = 0.0;
      for (int i = 0; i < chain.data->N; ++i) {
        sequenceStep(chain, i);
        const std::vector<int> totals = chain.state.columnTotals;
        const int copies = chain.state.totalCopies, gaps = chain.state.totalGaps;
        recountTotals(chain);
        ASSERT_EQ(totals, chain.state.columnTotals) << "trial " << trial << " iteration " << chain.state.iteration;
        ASSERT_EQ(copies, chain.state.totalCopies);
        ASSERT_EQ(gaps, chain.state.totalGaps);
      }
      scoreJointPosterior(chain);
      if (chain.state.iteration % chain.data->stepPeriod == 0) {
        proposePhaseShift(chain);
        const std::vector<int> totals = chain.state.columnTotals;
        recountTotals(chain);
        ASSERT_EQ(totals, chain.state.columnTotals) << "after the phase shift of iteration " << chain.state.iteration;
      }
    }
    EXPECT_EQ(segmentInvariantViolation(chain), "");
  }
}

TEST(Iteration, SegmentInvariantsHoldAfterEveryMoveOfLongRandomRuns) {
  for (unsigned int seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    const int N = 1 + random() % 4, W = 1 + random() % 5, M = 1 + random() % 6, G = random() % 4;
    std::vector<std::string> lines;
    for (int j = 0; j < N; ++j)
      lines.push_back(randomDna(random, W + (random() % 3 == 0 ? random() % 3 : random() % (M * (W + G) + 20))));
    const double epsilons[] = {0.2, 1.0, 5.0};
    const double Epsilon_1 = epsilons[random() % 3], Epsilon_2 = epsilons[random() % 3];
    const int RunningMode = static_cast<int>(random() % 3);
    Chain chain = withParameters(testChain(lines, W, M, G, seed % 3 == 0 ? 1 : 0, seed, Epsilon_1, Epsilon_2),
                                 [&](RunParameters& run) { run.RunningMode = RunningMode; });
    for (chain.state.iteration = 0; chain.state.iteration < 300; ++chain.state.iteration) {
      chain.state.information = 0.0;
      for (int i = 0; i < N; ++i) {
        sequenceStep(chain, i);
        const std::string broken = segmentInvariantViolation(chain);
        ASSERT_EQ(broken, "") << "seed " << seed << " iteration " << chain.state.iteration << " after the move of " << i;
      }
      scoreJointPosterior(chain);
      if (chain.state.iteration % chain.data->stepPeriod == 0) proposePhaseShift(chain);
      ASSERT_EQ(segmentInvariantViolation(chain), "") << "seed " << seed << " iteration " << chain.state.iteration;
    }
    int tried = 0;
    for (int k = 0; k < 5; ++k) tried += chain.state.moveTried[k];
    EXPECT_EQ(tried, N * 300) << "seed " << seed;
  }
}

TEST(Iteration, EveryStructureIsReached) {
  // M = 4, G = 2: 1 + 3 + 9 + 27 = 40 structures of copies and gaps.
  for (const int N : {1, 3}) {
    std::mt19937 random(31 + N);
    std::vector<std::string> lines;
    for (int j = 0; j < N; ++j) lines.push_back(randomDna(random, 30));
    Chain chain = testChain(lines, 2, 4, 2, 0, 8, 1.0, 1.0);
    std::set<std::vector<int>> seen;
    for (chain.state.iteration = 0; chain.state.iteration < 4000 && seen.size() < 40; ++chain.state.iteration) {
      for (int i = 0; i < N; ++i) {
        sequenceStep(chain, i);
        seen.insert(std::vector<int>(gapsOf(*chain.data, chain.state, i), gapsOf(*chain.data, chain.state, i) + 3));
      }
      scoreJointPosterior(chain);
    }
    EXPECT_EQ(seen.size(), 40u) << N << " sequences";
  }
}
