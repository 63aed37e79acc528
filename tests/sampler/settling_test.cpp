/*
 * Checks how an automatic search decides to stop: its rounds double the iteration count until the
 * chains' best scores lie close together or a cap is reached. The first test feeds scripted scores
 * to startSettling and nextRoundEnd, so the rule is tried without a search. The others run real
 * searches on small seeded data sets and compare them with fixed runs, other thread counts, the
 * expected progress text and runs on a shared pool. The outcomes listed in kSearches hang on the
 * seeds and parameters, so a change to either can alter the rounds a search takes.
 */
#include "sampler/settling.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>

#include "moves/move_fixtures.h"
#include "sampler/chains.h"
#include "sampler/search_pool.h"
#include "test_support.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Four random DNA lines of 40 to 69 letters, TGCAA x 3 planted in each or not; the first
// round `first` iterations.
std::shared_ptr<const DataSet> smallSet(unsigned int seed, bool planted, int first) {
  // Letters, lengths and positions come from one seeded engine, so the order of the draws is part
  // of the fixture: an extra draw shifts what comes after it.
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (int j = 0; j < 4; ++j) {
    std::string line = randomDna(random, 40 + random() % 30);
    // The position is 10 to 29 and a line has at least 40 letters, so the insertion point lies
    // inside it. The 15 planted letters come on top: a line of 40 becomes one of 55.
    if (planted) line.insert(10 + random() % 20, "TGCAATGCAATGCAA");
    lines.push_back(line);
  }
  RunParameters parameters = testParameters(4, 5, 6, 1);
  parameters.IterationNumber = first;
  return std::make_shared<const DataSet>(makeDataSet(parameters, lines));
}

// The same lines with IterationNumber changed.
std::shared_ptr<const DataSet> withIterations(const DataSet& data, int iterations) {
  // The data set is shared as const, so the count is changed in a copy of the parameters and the
  // set is built anew from the same sequences.
  RunParameters parameters = data.parameters;
  parameters.IterationNumber = iterations;
  return std::make_shared<const DataSet>(makeDataSet(parameters, data.sequences));
}

// An automatic search of the small sets: its seed, whether the repeat is planted, its chains
// or ladders, its method, and what the fixture was chosen for.
struct Search {
  const char* what;
  unsigned int seed;
  bool planted;
  int chains, rungs;
  SearchMode method;
  bool settles;  // before the cap
};

ChainPlan automaticPlan(const Search& t, int threads) {
  ChainPlan plan;
  plan.search.chains = t.chains;
  plan.search.rungs = t.rungs;
  plan.search.heat = 0.5;
  plan.search.method = t.method;
  plan.search.settle = true;
  plan.search.threads = threads;
  plan.seed = t.seed;
  plan.recordTrace = t.seed % 2 == 0;
  return plan;
}

// First rounds of 10 iterations: each of these needs more than one round, and ends as `settles`.
const Search kSearches[] = {
    {"three chains settle after three rounds", 4, true, 3, 1, SearchMode::plain, true},
    {"three chains reach the cap of 160", 1, true, 3, 1, SearchMode::plain, false},
    {"the thorough search settles in the fifth round", 2, false, 3, 1, SearchMode::thorough, true},
    {"two ladders settle after four rounds", 1, true, 2, 2, SearchMode::plain, true},
    {"two ladders reach the cap", 6, true, 2, 2, SearchMode::plain, false},
};

}  // namespace

TEST(Settling, TheRuleOnScriptedChainScores) {
  // Round r's best scores are scores[r] (the last again once the script runs out).
  struct Case {
    const char* what;
    bool automatic;
    int first;
    std::vector<std::vector<double>> scores;
    std::vector<int> rounds;
    bool settled;
  };
  // Four doublings from 1000 reach the cap of 16 times the first count.
  const std::vector<int> toTheCap = {1000, 2000, 4000, 8000, 16000};
  for (const Case& t : {
           Case{"agree at once", true, 1000, {{-10.0, -11.0, -12.5}}, {1000}, true},
           Case{"agree after a round", true, 1000, {{-10.0, -20.0, -11.0}, {-10.0, -12.0, -11.0}}, {1000, 2000}, true},
           Case{"agree in the last round", true, 1000, {{0.0, -9.0}, {0.0, -9.0}, {0.0, -9.0}, {0.0, -9.0}, {0.0, -1.0}},
                toTheCap, true},
           Case{"never: the cap", true, 1000, {{0.0, -5.0}}, toTheCap, false},
           Case{"a spread of exactly 3 nats settles", true, 1000, {{0.0, -3.0}}, {1000}, true},
           Case{"one just over 3 waits for a round", true, 1000, {{0.0, -3.0000001}, {0.0, -2.0}}, {1000, 2000}, true},
           Case{"one chain agrees with itself", true, 1000, {{-7.0}}, {1000}, true},
           Case{"a score that is not a number never settles", true, 1000, {{kNan, 0.0}}, toTheCap, false},
           Case{"equal infinities agree", true, 1000, {{-kInf, -kInf}}, {1000}, true},
           Case{"a chain at -inf never agrees", true, 1000, {{0.0, -kInf}}, toTheCap, false},
           Case{"doubling stops before the largest int", true, 1 << 29, {{0.0, -9.0}}, {1 << 29, 1 << 30}, false},
           Case{"a fixed count is one round", false, 1000, {{0.0, -9.0}}, {1000}, false},
       }) {
    SCOPED_TRACE(t.what);
    Settling settling = startSettling(t.automatic, t.first);
    std::vector<int> rounds;
    // Plays the search's part: end is the total reached so far, and a return that is not positive
    // ends the loop. For "agree after a round", the scores -10, -20, -11 lie 10 nats apart and
    // give 2000; then -10, -12, -11 lie 2 apart and stop it.
    for (int end = t.first, r = 0; end > 0; ++r) {
      ASSERT_LT(r, 10) << "the rounds do not stop";
      rounds.push_back(end);
      const std::vector<double>& scores = t.scores[std::min<std::size_t>(r, t.scores.size() - 1)];
      const int next = nextRoundEnd(settling, end, scores);
      if (next > 0) {
        EXPECT_EQ(next, 2 * end);
      }
      end = next;
    }
    EXPECT_EQ(rounds, t.rounds);
    EXPECT_EQ(settling.settled, t.settled);
    EXPECT_EQ(settling.iterations(), t.rounds.back());
    ASSERT_EQ(settling.rounds.size(), t.rounds.size());
    for (std::size_t r = 0; r < t.rounds.size(); ++r) {
      const std::vector<double>& scores = t.scores[std::min(r, t.scores.size() - 1)];
      EXPECT_EQ(settling.rounds[r].iterations, t.rounds[r]);
      const double spread = settling.rounds[r].spread;
      // A NaN spread is unequal to itself, so the case with a score that is not a number needs the
      // isnan branch.
      EXPECT_TRUE(spread == bestScoreSpread(scores) || (std::isnan(spread) && std::isnan(bestScoreSpread(scores))));
    }
  }
  EXPECT_EQ(startSettling(true, 1000).cap, 16000);
  // Sixteen times 2^29 does not fit an int. The cap is the last doubling that does, 2^30, since
  // 2^31 is one more than the largest 32-bit int.
  EXPECT_EQ(startSettling(true, 1 << 29).cap, 1 << 30);
  EXPECT_EQ(startSettling(false, 1000).cap, 1000);
  EXPECT_EQ(bestScoreSpread({-4.0, -1.5, -2.0}), 2.5);
  EXPECT_EQ(bestScoreSpread({}), 0.0);
}

TEST(Settling, AnAutomaticRunIsTheFixedRunOfItsCountWhateverTheThreads) {
  for (const Search& t : kSearches) {
    SCOPED_TRACE(t.what);
    const auto data = smallSet(t.seed, t.planted, 10);
    std::ostringstream progress;
    const ChainRun automatic = runChains(data, automaticPlan(t, 1), progress);
    const Settling& settling = automatic.settling;
    ASSERT_TRUE(settling.automatic);
    ASSERT_GT(settling.rounds.size(), 1u) << "the fixture should need more than one round";
    EXPECT_EQ(settling.settled, t.settles);
    EXPECT_EQ(settling.cap, 160);
    // Checked one way only: a search that settles may end at 160 too, as the thorough fixture does
    // when its fifth round (10, 20, 40, 80, 160) agrees.
    if (!t.settles) {
      EXPECT_EQ(settling.iterations(), 160);
    }
    // The search stops where the best scores agree, and only there.
    std::vector<double> best;
    for (const ChainResult& chain : automatic.chains) best.push_back(chain.best.maxLogPosterior);
    EXPECT_EQ(settling.rounds.back().spread, bestScoreSpread(best));
    // The rounds before the last must have been too far apart, or the search went on without need.
    // Writing r + 1 < size leaves the last round out without subtracting from an unsigned size.
    for (std::size_t r = 0; r + 1 < settling.rounds.size(); ++r) EXPECT_GT(settling.rounds[r].spread, kSettledSpread);

    // The run of the count it ended with, fixed, leaves every result the same.
    ChainPlan fixed = automaticPlan(t, 1);
    // The seed and the other settings stay as they were; just the rounds go. The comparison shows
    // that pausing to judge the scores and then going on leaves no mark on the chains.
    fixed.search.settle = false;
    std::ostringstream ignored;
    const ChainRun same = runChains(withIterations(*data, settling.iterations()), fixed, ignored);
    expectSameChains(automatic, same);
    EXPECT_FALSE(same.settling.automatic);
    for (const ChainResult& chain : automatic.chains) EXPECT_EQ(chain.scores.iterations, settling.iterations());

    for (const int threads : {3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      std::ostringstream lines;
      const ChainRun parallel = runChains(data, automaticPlan(t, threads), lines);
      expectSameChains(parallel, automatic);
      EXPECT_EQ(parallel.settling.rounds.size(), settling.rounds.size());
      EXPECT_EQ(lines.str(), progress.str());
    }
  }
}

TEST(Settling, EachRoundPrintsItsProgressAfterTheLineThatAnnouncesIt) {
  // Three chains of 40 iterations in the first round: 120 iterations make every percent a
  // line; a later round goes on from the half the round before did.
  const Search t = kSearches[1];
  std::ostringstream out;
  const ChainRun run = runChains(smallSet(t.seed, t.planted, 40), automaticPlan(t, 2), out);
  ASSERT_GT(run.settling.rounds.size(), 1u);
  std::ostringstream want;
  // Rebuilds the expected text from the recorded rounds. When the second round goes from 40 to 80
  // iterations, three chains have 120 of 240 iterations behind them, so its percentages start at
  // 50; 100 is not printed.
  for (std::size_t r = 0; r < run.settling.rounds.size(); ++r) {
    if (r > 0) {
      const SettleRound& before = run.settling.rounds[r - 1];
      char spread[32];
      std::snprintf(spread, sizeof spread, "%.1f", before.spread);
      want << "the chains' best scores lie " << spread << " nats apart after " << before.iterations
           << " iterations: continuing to " << run.settling.rounds[r].iterations << "\n";
    }
    for (int percent = r == 0 ? 0 : 50; percent < 100; ++percent) want << percent << "% has finished\n";
  }
  EXPECT_EQ(out.str(), want.str());
}

TEST(Settling, AutomaticSearchesShareThePoolWithFixedOnes) {
  // Every search of kSearches among fixed ones on one pool: each gives what it gives alone,
  // whatever the threads, and its data set is let go before it is finished.
  std::vector<SearchPlan> searches;
  std::vector<std::shared_ptr<const DataSet>> sets;
  std::vector<ChainRun> alone;
  for (const Search& t : kSearches) {
    for (const bool automatic : {true, false}) {
      SearchPlan search;
      search.plan = automaticPlan(t, 1);
      search.plan.search.settle = automatic;
      // Costs cycle through 1, 2 and 3, so the pool gets searches of unequal cost; the results
      // must not depend on it.
      search.chainCost = 1.0 + static_cast<double>(searches.size() % 3);
      sets.push_back(smallSet(t.seed, t.planted, 10));
      std::ostringstream ignored;
      alone.push_back(runChains(sets.back(), search.plan, ignored));
      searches.push_back(search);
    }
  }
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::mutex mutex;
    std::vector<ChainRun> runs(searches.size());
    // Weak pointers watch the data sets without keeping them alive, which an owning pointer here
    // would do.
    std::vector<std::weak_ptr<const DataSet>> made(searches.size());
    runSearches(
        searches, threads,
        [&](int s) {
          // A fresh copy for the pool to own. Handing out sets[s] itself would defeat the expiry
          // check, because the vector holds a reference for the whole test.
          auto data = std::make_shared<const DataSet>(*sets[s]);
          // The mutex guards made and runs in case the callbacks come from different threads.
          std::lock_guard<std::mutex> lock(mutex);
          made[s] = data;
          return std::shared_ptr<const DataSet>(data);
        },
        [&](int s, ChainRun&& run) {
          std::lock_guard<std::mutex> lock(mutex);
          // Expired means that the last shared pointer to this search's data is gone by the time
          // its result is delivered.
          EXPECT_TRUE(made[s].expired()) << "search " << s;
          runs[s] = std::move(run);
        });
    for (std::size_t s = 0; s < searches.size(); ++s) {
      SCOPED_TRACE("search " + std::to_string(s));
      expectSameChains(runs[s], alone[s]);
      EXPECT_EQ(runs[s].settling.automatic, alone[s].settling.automatic);
      EXPECT_EQ(runs[s].settling.iterations(), alone[s].settling.iterations());
    }
  }
}
