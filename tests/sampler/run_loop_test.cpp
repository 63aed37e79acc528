#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/segment.h"
#include "sampler/run_loop.h"
#include "test_support.h"

namespace {

std::vector<std::string> randomLines(unsigned int seed, int N, int shortest, int spread) {
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (int j = 0; j < N; ++j) {
    std::string line;
    const int length = shortest + random() % spread;
    for (int x = 0; x < length; ++x) line += "ATCG"[random() % 4];
    lines.push_back(line);
  }
  return lines;
}

Chain runFor(Chain chain, int IterationNumber, int RunningMode, std::string* out = nullptr) {
  chain = withParameters(std::move(chain), [&](RunParameters& run) {
    run.IterationNumber = IterationNumber;
    run.RunningMode = RunningMode;
  });
  std::ostringstream text;
  JobProgress progress(IterationNumber, text);
  RunObservers observers;
  observers.progress = &progress;
  runChain(chain, observers);
  if (out != nullptr) *out = text.str();
  return chain;
}

bool sampledIn(int RunningMode, int iteration) {
  return RunningMode == 0 || (RunningMode == 1 && iteration % 10 == 0);
}

}  // namespace

TEST(RunLoop, RunningModeGatesTheLocationSampling) {
  // W = 1 and M = 1: no move can change a segment and no phase shift can be proposed,
  // so each move step draws once (its selection) and each location sampling twice;
  // only the location sampling moves a start.
  const int N = 3, iterations = 25;
  const Chain start = testChain(randomLines(3, N, 15, 10), 1, 1, 2, 0, 21);
  for (const int RunningMode : {0, 1, 2, -1}) {
    SCOPED_TRACE("RunningMode " + std::to_string(RunningMode));
    int sampled = 0;
    for (int t = 0; t < iterations; ++t) sampled += sampledIn(RunningMode, t);
    const Chain done = runFor(start, iterations, RunningMode);
    EXPECT_TRUE(sameStream(advancedStream(start.state.stream, N * iterations + 2 * N * sampled), done.state.stream));
    // Iteration by iteration: the run of t + 1 iterations continues the run of t.
    std::vector<int> starts = start.state.segmentStart;
    int changed = 0;
    for (int t = 0; t < iterations; ++t) {
      const Chain after = runFor(start, t + 1, RunningMode);
      if (!sampledIn(RunningMode, t)) {
        EXPECT_EQ(after.state.segmentStart, starts) << "iteration " << t;
      }
      changed += after.state.segmentStart != starts;
      starts = after.state.segmentStart;
    }
    if (RunningMode == 1) {
      EXPECT_GT(changed, 0);
    }
    EXPECT_EQ(done.state.moveTried[0] + done.state.moveTried[1] + done.state.moveTried[2] + done.state.moveTried[3] + done.state.moveTried[4],
              N * iterations);
  }
}

TEST(RunLoop, EverySequenceMovesOnceAndThePhaseShiftComesEveryTenthIteration) {
  const Chain start = testChain(randomLines(4, 4, 30, 20), 3, 4, 2, 0, 5, 1.0, 1.0);
  for (const int RunningMode : {0, 1, 2, -1})
    for (const int iterations : {1, 10, 11, 25}) {
      const Chain done = runFor(start, iterations, RunningMode);
      int tried = 0;
      for (int k = 0; k < 5; ++k) tried += done.state.moveTried[k];
      EXPECT_EQ(tried, start.data->N * iterations) << "RunningMode " << RunningMode << ", " << iterations;
      EXPECT_EQ(done.state.moveTried[5], (iterations + 9) / 10) << "RunningMode " << RunningMode << ", " << iterations;
      EXPECT_EQ(segmentInvariantViolation(done), "");
    }
  // W = 1: no room to shift, ever.
  const Chain narrow = runFor(testChain(randomLines(6, 3, 20, 5), 1, 3, 1), 35, 0);
  EXPECT_EQ(narrow.state.moveTried[5], 4);
  EXPECT_EQ(narrow.state.moveAccepted[5], 0);
}

TEST(RunLoop, ProgressLinesFollowThePercentOfIterationsDone) {
  auto lines = [](int from, int to) {
    std::string text;
    for (int k = from; k <= to; ++k) text += std::to_string(k) + "% has finished\n";
    return text;
  };
  const Chain start = testChain(randomLines(8, 2, 12, 4), 2, 2, 1);
  struct Case { int iterations; std::string expected; };
  for (const Case& t : {Case{1, lines(0, 0)}, Case{50, lines(0, 0)}, Case{99, lines(0, 98)},
                        Case{100, lines(0, 99)}, Case{150, lines(0, 99)}, Case{0, ""}}) {
    std::string out;
    runFor(start, t.iterations, 0, &out);
    EXPECT_EQ(out, t.expected) << t.iterations << " iterations";
  }
  // Far beyond 21474836 iterations 100 x iteration no longer fits an int: the percent after
  // iteration t (t + 1 done) is floor(100 t / IterationNumber) all the same.
  struct Big { long long iteration, IterationNumber, percent; };
  for (const Big& t : {Big{INT_MAX - 1, INT_MAX, 99}, Big{1073741823, INT_MAX, 49}, Big{1073741824, INT_MAX, 50},
                       Big{21474837, 42949674, 50}, Big{2LL * INT_MAX - 1, 2LL * INT_MAX, 99}})
    EXPECT_EQ(jobPercent(t.iteration + 1, t.IterationNumber), t.percent)
        << "iteration " << t.iteration << " of " << t.IterationNumber;
}

namespace {

// A tandem repeat planted in random background: per sequence, the copy number and the
// line positions of its copies.
struct PlantedRepeat {
  std::vector<std::string> lines;
  std::vector<std::vector<int>> copies;
};

PlantedRepeat plantRepeat(unsigned int seed, const std::string& unit, int N) {
  std::mt19937 random(seed);
  const std::string letters = "ATCG";
  auto randomText = [&](int length) {
    std::string text;
    for (int x = 0; x < length; ++x) text += letters[random() % 4];
    return text;
  };
  PlantedRepeat planted;
  for (int j = 0; j < N; ++j) {
    const int copies = 3 + random() % 3;
    std::string line = randomText(20 + random() % 40);
    std::vector<int> positions;
    for (int c = 0; c < copies; ++c) {
      if (c > 0) line += randomText(random() % 3);  // gap of 0 to 2 letters
      positions.push_back(static_cast<int>(line.size()));
      line += unit;
    }
    // Two point mutations in different copies, never to the same letter.
    for (int m = 0; m < 2; ++m) {
      const int at = positions[(m * 2) % copies] + random() % unit.size();
      line[at] = letters[(letters.find(line[at]) + 1 + random() % 3) % 4];
    }
    line += randomText(20 + random() % 40);
    planted.lines.push_back(line);
    planted.copies.push_back(positions);
  }
  return planted;
}

}  // namespace

TEST(RunLoop, APlantedTandemRepeatIsRecovered) {
  // Planted truth (fixed seed 2718): six DNA lines of 20 to 59 random letters, then 3 to 5
  // copies of GATTACAC separated by 0 to 2 random letters, two point mutations in different
  // copies, then 20 to 59 random letters. Copy positions, 0-based:
  //   53 61 70 80 | 39 48 58 67 77 | 30 38 47 | 53 63 72 | 55 65 73 81 | 33 41 51 59
  // Tolerance: every planted copy is found at exactly its position, and at most one
  // sequence has one copy more, where random background beside the repeat can match the
  // unit in 6 of 8 letters (other planting seeds show it; this one does not). Three
  // sampler seeds, 1500 iterations each, W = 8, M = 6, G = 3, Epsilon 0.5.
  const std::string unit = "GATTACAC";
  const PlantedRepeat planted = plantRepeat(2718, unit, 6);
  ASSERT_EQ(planted.copies[1], (std::vector<int>{39, 48, 58, 67, 77}));
  for (const unsigned int seed : {1234u, 1u, 2u}) {
    Chain chain = testChain(planted.lines, static_cast<int>(unit.size()), 6, 3, 0, seed, 0.5, 0.5);
    chain = runFor(chain, 1500, 0);
    int extra = 0;
    for (int j = 0; j < chain.data->N; ++j) {
      std::set<int> found;
      for (int c = 1; c <= chain.best.bestCopyNumber[j]; ++c)
        found.insert(chain.best.bestSegmentStart[j] + getUnitPosition(bestGapsOf(*chain.data, chain.best, j), c, chain.data->W));
      std::ostringstream message;
      message << "seed " << seed << ", sequence " << j << ": found";
      for (int position : found) message << ' ' << position;
      for (int position : planted.copies[j]) EXPECT_EQ(found.count(position), 1u) << message.str() << "; planted " << position;
      const int more = static_cast<int>(found.size() - planted.copies[j].size());
      EXPECT_LE(more, 1) << message.str();
      extra += more;
    }
    EXPECT_LE(extra, 1) << "seed " << seed;
  }
}

// The convergence statistics' scores: the second half of the iterations, every step-th of
// it past the bound, so that no iteration count makes the history longer than the bound.
TEST(RunLoop, TheScoreHistoryKeepsTheSecondHalfWithinABound) {
  struct Case { int iterations, most, first, step, kept; };
  for (const Case& t : {Case{150, 1000, 75, 1, 75}, Case{151, 1000, 76, 1, 75}, Case{1, 1000, 1, 1, 0},
                        Case{2000, 1000, 1000, 1, 1000}, Case{2002, 1000, 1001, 2, 501},
                        Case{10000000, 1000, 5000000, 5000, 1000}, Case{10000001, 3, 5000001, 1666667, 3}}) {
    SCOPED_TRACE(testing::Message() << t.iterations << " iterations, at most " << t.most);
    ScoreHistory history = makeScoreHistory(t.iterations, t.most);
    EXPECT_EQ(history.first, t.first);
    EXPECT_EQ(history.step, t.step);
    Chain chain = testChain({"ACGTACGT"}, 2, 2, 0);
    RunObservers observers;
    observers.scores = &history;
    for (int it = 0; it < t.iterations; ++it) {
      chain.state.iteration = it;
      chain.state.logPosterior = it;
      observeIteration(observers, chain);
    }
    ASSERT_EQ(static_cast<int>(history.kept.size()), t.kept);
    for (int k = 0; k < t.kept; ++k) ASSERT_EQ(history.kept[k], t.first + static_cast<double>(k) * t.step);
  }
}
