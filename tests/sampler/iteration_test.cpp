// Many iterations of the sampler on random data, one sequence's steps at a time (the
// iteration of sampler/iteration.h typed out so that every step can be checked): the running
// totals and the segment invariants after every step, and every structure reached.
#include "sampler/iteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/joint_posterior.h"
#include "model/location_sampling.h"
#include "model/phase_shift.h"
#include "moves/move_fixtures.h"
#include "test_support.h"

// Keeps the totals that the steps update in place equal to totals counted afresh from the
// segments. A drift would otherwise go unnoticed, since later steps build on the same totals.
TEST(Iteration, RunningTotalsFollowEverySegmentChange) {
  std::mt19937 random(77);
  for (int trial = 0; trial < 6; ++trial) {
    // The six trials pair 3, 4 and 5 with 0 and 1 in every combination: (3, 0), (4, 1), (5, 0),
    // (3, 1), (4, 0), (5, 1).
    Chain chain = withParameters(randomLinesChain(random, 3 + trial % 3, trial % 2), [](RunParameters& run) {
      run.Epsilon_1 = 1.0;  // copies come and go often
      run.Epsilon_2 = 1.0;
    });
    for (chain.state.iteration = 0; chain.state.iteration < 60; ++chain.state.iteration) {
      chain.state.information = 0.0;
      for (int i = 0; i < chain.data->N; ++i) {
        sequenceStep(chain, i);
        // These must be copies: recountTotals overwrites the totals inside the chain, and a
        // reference would compare the recount with itself.
        const std::vector<int> totals = chain.state.columnTotals;
        const int copies = chain.state.totalCopies, gaps = chain.state.totalGaps;
        recountTotals(chain);
        ASSERT_EQ(totals, chain.state.columnTotals) << "trial " << trial << " iteration " << chain.state.iteration;
        ASSERT_EQ(copies, chain.state.totalCopies);
        ASSERT_EQ(gaps, chain.state.totalGaps);
      }
      scoreJointPosterior(chain);
      // Holds at iteration 0 too, so the first shift is proposed right after the first score; with
      // a period of 10 the shifts fall on 0, 10, 20, 30, 40 and 50.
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
    // The draws run left to right, so a seed fixes the case: N is 1 to 4, W 1 to 5, M 1 to 6 and G
    // 0 to 3.
    const int N = 1 + random() % 4, W = 1 + random() % 5, M = 1 + random() % 6, G = random() % 4;
    std::vector<std::string> lines;
    // A line never has fewer than W letters, so one copy always fits. About a third of them have
    // only W to W + 2 letters, which leaves a start little room; with W = 3, M = 4 and G = 1 the
    // others have 3 to 38.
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
        // An empty string means no violation. ASSERT ends the test at the first break, so the
        // message names the very move that caused it.
        ASSERT_EQ(broken, "") << "seed " << seed << " iteration " << chain.state.iteration << " after the move of " << i;
      }
      scoreJointPosterior(chain);
      if (chain.state.iteration % chain.data->stepPeriod == 0) proposePhaseShift(chain);
      // Checked again because the phase shift, too, can change segments after the last sequence's
      // move.
      ASSERT_EQ(segmentInvariantViolation(chain), "") << "seed " << seed << " iteration " << chain.state.iteration;
    }
    // Entries 0 to 4 count the moves of single sequences; entry 5, the phase shifts, is left out.
    // One move is tried per sequence step, so N = 4 gives 1200.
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
    // The widest structure takes 4 * 2 + 3 * 2 = 14 letters, so lines of 30 rule none out for lack
    // of room.
    for (int j = 0; j < N; ++j) lines.push_back(randomDna(random, 30));
    Chain chain = testChain(lines, 2, 4, 2, 0, 8, 1.0, 1.0);
    std::set<std::vector<int>> seen;
    // Stops as soon as all 40 have been seen; 4000 iterations is only the limit for a run that
    // misses some.
    for (chain.state.iteration = 0; chain.state.iteration < 4000 && seen.size() < 40; ++chain.state.iteration) {
      for (int i = 0; i < N; ++i) {
        sequenceStep(chain, i);
        // The M - 1 = 3 gap entries are the whole key, so an entry without a copy has to differ
        // from the gaps 0, 1 and 2 for the count to reach 40. With three sequences the set is
        // pooled over all of them.
        seen.insert(std::vector<int>(gapsOf(*chain.data, chain.state, i), gapsOf(*chain.data, chain.state, i) + 3));
      }
      scoreJointPosterior(chain);
    }
    EXPECT_EQ(seen.size(), 40u) << N << " sequences";
  }
}

TEST(Iteration, InformationFormedWhenReadIsTheRunningSum) {
  // Chain `deferred` runs the sampler's iterations. Chain `running` is the same chain with each
  // location sampling's terms added to information right after it, the running sum the
  // iteration defines, and its information formed every iteration; `plain` is that sum term
  // by term (information - ln n, then information - ln(w) w for every weight w != 0) plus the
  // motif terms. The best state's informationPerParameter must be the same double whether the
  // deferred chain forms it every iteration, completes its last record after every iteration,
  // or only at the end. A pending limit below the total length makes the samplings form their
  // terms part-way through the iteration as well.
  enum Forming { everyIteration, completedEachTime, completedAtTheEnd };
  struct Case {
    const char* what;
    int SequenceType, RunningMode;
    double temperature;
    std::size_t pendingLimit;
    Forming forming;
  };
  const std::size_t all = kMaxPendingWeights;
  for (const Case& t : {Case{"DNA", 0, 0, 1.0, all, completedAtTheEnd},
                        Case{"DNA, completed after every iteration", 0, 0, 1.0, all, completedEachTime},
                        Case{"protein, every iteration", 1, 0, 1.0, all, everyIteration},
                        Case{"protein", 1, 0, 1.0, all, completedEachTime},
                        Case{"tempered", 0, 0, 1.7, all, completedEachTime},
                        Case{"RunningMode 1", 0, 1, 1.0, all, completedEachTime},
                        Case{"formed part-way, every iteration", 0, 0, 1.0, 1, everyIteration},
                        Case{"formed part-way", 0, 0, 1.0, 1, completedEachTime},
                        Case{"protein formed part-way", 1, 0, 0.6, 150, completedAtTheEnd}}) {
    SCOPED_TRACE(t.what);
    std::mt19937 random(2027);
    Chain deferred = withParameters(randomLinesChain(random, 4, t.SequenceType), [&](RunParameters& run) {
      run.RunningMode = t.RunningMode;
      run.temperature = t.temperature;
    });
    deferred.work.kernel = fastestStartKernel();
    deferred.pending = makePendingLocationTerms(*deferred.data, t.pendingLimit);
    deferred.recorded.terms = makePendingLocationTerms(*deferred.data, t.pendingLimit);
    deferred.informationEveryIteration = t.forming == everyIteration;
    // Copied only after kernel, pending terms and parameters are set, so both chains start from
    // the same state and random stream and differ just in when information is formed.
    Chain running = deferred;
    running.informationEveryIteration = true;
    const int A = deferred.data->A, W = deferred.data->W, stride = A + 1;
    int recorded = 0;
    double recordedPlain = 0.0;
    for (int iteration = 0; iteration < 400; ++iteration) {
      deferred.state.iteration = running.state.iteration = iteration;
      // Read before the iteration, which may raise the maximum itself.
      const double bestBefore = deferred.best.maxLogPosterior;
      runIteration(deferred);

      double plain = 0.0;
      running.state.information = 0.0;
      // Does by hand what a new iteration needs: terms left from the last one would otherwise
      // enter this sum.
      dropPendingLocationTerms(running);
      for (int i = 0; i < running.data->N; ++i) {
        sequenceStep(running, i);
        // The weights lie end to end in the order of counts, and a count of 1 stores none. For
        // counts 3, 1, 2 there are five weights, and w stands at 0, 3 and 3.
        const double* w = running.pending.weights.data();
        for (const int n : running.pending.counts) {
          // Subtracted one term at a time because the sums are compared as exact doubles, and
          // another grouping could round differently.
          plain = plain - std::log(static_cast<double>(n));
          for (int s = 0; n > 1 && s < n; ++s)
            if (w[s] != 0.0) plain = plain - std::log(w[s]) * w[s];
          if (n > 1) w += n;
        }
        formPendingLocationTerms(running);
      }
      scoreJointPosterior(running);
      // The totals have A + 1 entries per column, while the matrix is stored letter by letter.
      // With A = 4 and W = 8, letter 2 of column 3 is total 3 * 5 + 2 = 17 and matrix cell 2 * 8 +
      // 3 = 19.
      for (int p = 0; p < W; ++p)
        for (int a = 0; a < A; ++a)
          plain += (running.state.columnTotals[p * stride + a] + 1) *
                   std::log(running.state.model.motifMatrix[a * W + p] / running.state.model.background[a]);
      if (iteration % running.data->stepPeriod == 0) proposePhaseShift(running);

      ASSERT_EQ(deferred.state.segmentStart, running.state.segmentStart) << "iteration " << iteration;
      ASSERT_EQ(deferred.state.logPosterior, running.state.logPosterior) << "iteration " << iteration;
      ASSERT_EQ(deferred.best.bestSegmentStart, running.best.bestSegmentStart) << "iteration " << iteration;
      ASSERT_EQ(running.state.information, plain) << "iteration " << iteration;
      // Mirrors the rule for recording a best state: the first iteration always records, and a tie
      // with the old maximum records again.
      if (iteration == 0 || deferred.state.logPosterior >= bestBefore) {
        ++recorded;
        recordedPlain = plain;
      }
      if (t.forming == everyIteration) {
        ASSERT_EQ(deferred.state.information, plain) << "iteration " << iteration;
      } else {
        // NaN marks a sum that has not been formed, so a deferred value cannot be mistaken for a
        // finished one.
        ASSERT_TRUE(std::isnan(deferred.state.information)) << "iteration " << iteration;
      }
      if (t.forming == completedEachTime) completeBestInformation(deferred);
      if (t.forming != completedAtTheEnd) {
        ASSERT_EQ(deferred.best.informationPerParameter, running.best.informationPerParameter) << "iteration " << iteration;
      }
    }
    // For the cases already completed in the loop this is a repeat, and it must leave the value as
    // it was.
    completeBestInformation(deferred);
    EXPECT_EQ(deferred.best.informationPerParameter, running.best.informationPerParameter);
    // Two divisions, not one by (A - 1) * W, since the result must match to the last bit.
    EXPECT_EQ(running.best.informationPerParameter, (recordedPlain / (A - 1)) / W);
    // With several records, later ones have replaced earlier ones, so terms left over from an
    // older best state would show.
    EXPECT_GE(recorded, 3);
    EXPECT_TRUE(deferred.pending.counts.empty());
  }
}
