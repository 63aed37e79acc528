#include "sampler/chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <thread>

#include "report/outputs.h"
#include "test_support.h"

namespace {

std::string withoutRuntime(const std::string& text) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("The total runtime is ", 0) != 0) kept += line + "\n";
  return kept;
}

// The progress lines of a single run of `iterations` iterations: after iteration t, the
// percent floor(100 t / iterations) when it equals the lines printed so far; those after
// iteration `from` - 1 only.
std::string singleRunLines(int iterations, int from = 0) {
  std::ostringstream out, before;
  long long printed = 0;
  for (long long t = 0; t < iterations; ++t)
    if (100 * t / iterations == printed) (t < from ? before : out) << printed++ << "% has finished\n";
  return out.str();
}

// The lines of a job of `chains` chains of `iterations` each, every chain on its own thread;
// with `from`, the job of a round after one that ran each chain that far.
std::string jobLines(int chains, int iterations, int from = 0) {
  std::ostringstream out;
  JobProgress progress(static_cast<long long>(chains) * iterations, out, static_cast<long long>(chains) * from);
  std::vector<std::thread> threads;
  for (int k = 0; k < chains; ++k)
    threads.emplace_back([&] {
      for (int t = from; t < iterations; ++t) countIteration(progress);
    });
  for (std::thread& thread : threads) thread.join();
  return out.str();
}

// A run of the example input in a fresh directory; returns what it printed and wrote.
struct ChainsRun {
  ProcessResult result;
  std::string report;
  std::vector<std::string> traces;  // trace.0.tsv, ... or trace.tsv alone
};

ChainsRun runExample(std::vector<std::string> options, int traceFiles) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", readFile(std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt"));
  for (const char* argument : {"in.txt", "report.txt", "0", "6", "5", "6", "3", "0.5", "0.5", "200", "2"})
    options.push_back(argument);
  ChainsRun run{runKelvor(options, dir), readFile(dir + "/report.txt"), {}};
  if (traceFiles == 1) run.traces.push_back(readFile(dir + "/trace.tsv"));
  for (int k = 0; k < traceFiles && traceFiles > 1; ++k)
    run.traces.push_back(readFile(dir + "/trace." + std::to_string(k) + ".tsv"));
  return run;
}

}  // namespace

TEST(Chains, TheHighestScoreIsReportedAndATieGoesToTheLowerChain) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case { std::vector<double> scores; int reported; };
  for (const Case& t : {Case{{-5.0}, 0}, Case{{-5.0, -5.0}, 0}, Case{{-5.0, -5.0, -5.0}, 0}, Case{{-7.0, -5.0, -5.0}, 1},
                        Case{{-5.0, -7.0, -5.0}, 0}, Case{{-7.0, -5.0, -6.0, -5.0}, 1}, Case{{-7.0, -6.0, -5.0}, 2},
                        Case{{-inf, -inf}, 0}, Case{{-inf, -1e300}, 1},
                        // A score that is not a number loses to every number, ties with another.
                        Case{{nan, -5.0, -5.0}, 1}, Case{{-5.0, nan, -5.0}, 0}, Case{{nan, nan}, 0}, Case{{nan, -inf}, 1}}) {
    std::ostringstream scores;
    for (double score : t.scores) scores << score << " ";
    EXPECT_EQ(reportedChain(t.scores), t.reported) << scores.str();
  }
  // The order between two chains does not depend on which is asked first.
  for (const double score : {-5.0, -inf, nan}) {
    EXPECT_TRUE(reportedBefore(score, 0, score, 1)) << score;
    EXPECT_FALSE(reportedBefore(score, 1, score, 0)) << score;
  }
}

TEST(Chains, ChainsThatTieReportTheFirstOfThem) {
  // Lines exactly W long with M = 1 allow one state only, so every chain reaches the same
  // best score; the report still differs by seed (its random units continue the stream).
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", "ATCGA\nATCCA\nATGGA\n");
  auto run = [&](const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    for (const char* argument : {"in.txt", "report.txt", "0", "3", "5", "1", "0", "0.5", "0.5", "30", "0"})
      arguments.push_back(argument);
    const ProcessResult result = runKelvor(arguments, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    return std::make_pair(result.err, withoutRuntime(readFile(dir + "/report.txt")));
  };
  const auto [err, report] = run({"--seed=5", "--chains=3"});
  EXPECT_NE(err.find("chain 0: seed 5, best score -19.2553 (reported)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("chain 2: seed 7, best score -19.2553\n"), std::string::npos) << err;
  EXPECT_EQ(report, run({"--seed=5"}).second);
  EXPECT_NE(report, run({"--seed=6"}).second);
  EXPECT_NE(report, run({"--seed=7"}).second);

  // The same through runChains.
  RunParameters parameters = testParameters(3, 5, 1, 0);
  parameters.IterationNumber = 30;
  const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, {"ATCGA", "ATCCA", "ATGGA"}));
  ChainPlan plan;
  plan.search.chains = 3;
  plan.search.threads = 3;
  plan.seed = 5;
  std::ostringstream progress;
  const ChainRun chains = runChains(data, plan, progress);
  ASSERT_EQ(chains.chains.size(), 3u);
  for (const ChainResult& chain : chains.chains) EXPECT_EQ(chain.best.maxLogPosterior, chains.chains[0].best.maxLogPosterior);
  EXPECT_EQ(chains.reported, 0);
  EXPECT_EQ(chains.best().seed, 5u);
}

TEST(Chains, TraceFileNamesCarryTheChainBeforeTheExtension) {
  struct Case { const char* path; const char* named; };
  for (const Case& t : {Case{"trace.tsv", "trace.3.tsv"}, Case{"trace", "trace.3"}, Case{"out/a.b.tsv", "out/a.b.3.tsv"},
                        Case{"run.d/trace", "run.d/trace.3"}, Case{".trace", ".trace.3"}, Case{"d/.t", "d/.t.3"}})
    EXPECT_EQ(chainTracePath(t.path, 3), t.named) << t.path;
}

TEST(Chains, JobProgressFollowsTheSingleRunRuleWhateverTheThreads) {
  // One chain is exactly a single run; several count as one run of all their iterations,
  // including totals under 100, where the single-run rule stops early.
  for (int iterations : {1, 7, 50, 99, 100, 150, 1003}) EXPECT_EQ(jobLines(1, iterations), singleRunLines(iterations));
  for (int iterations : {1, 13, 25, 40, 250, 2000})
    for (int repeat = 0; repeat < 3; ++repeat)
      EXPECT_EQ(jobLines(4, iterations), singleRunLines(4 * iterations)) << "4 chains of " << iterations;
  // A later round prints what the single run of its count prints after the iterations before it.
  for (int iterations : {2, 14, 100, 150, 2000, 2006})
    EXPECT_EQ(jobLines(1, iterations, iterations / 2), singleRunLines(iterations, iterations / 2)) << iterations;
  EXPECT_EQ(jobLines(4, 2000, 1000), singleRunLines(8000, 4000));
}

TEST(Chains, OneChainIsExactlyTheRunWithoutTheOption) {
  const ChainsRun plain = runExample({"--seed=3", "--trace=trace.tsv"}, 1);
  const ChainsRun one = runExample({"--seed=3", "--trace=trace.tsv", "--chains=1", "--threads=4"}, 1);
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  // No chain lines (a search warning may stand there, the same for both).
  EXPECT_EQ(plain.result.err.find("KELVOR: chain"), std::string::npos) << plain.result.err;
  EXPECT_EQ(one.result.err, plain.result.err);
  EXPECT_EQ(withoutRuntime(one.result.out), withoutRuntime(plain.result.out));
  EXPECT_EQ(withoutRuntime(one.report), withoutRuntime(plain.report));
  EXPECT_EQ(one.traces, plain.traces);
}

TEST(Chains, BestChainIsTheSingleRunOfItsSeedWhateverTheThreads) {
  // With 200 iterations and no start sampling these six chains end in different optima and
  // the best is not chain 0, so the choice shows.
  const ChainsRun serial = runExample({"--seed=3", "--chains=6", "--threads=1", "--trace=trace.tsv"}, 6);
  const ChainsRun parallel = runExample({"--seed=3", "--chains=6", "--threads=4", "--trace=trace.tsv"}, 6);
  ASSERT_EQ(serial.result.status, 0) << serial.result.err;
  EXPECT_EQ(parallel.result.err, serial.result.err);
  EXPECT_EQ(withoutRuntime(parallel.result.out), withoutRuntime(serial.result.out));
  EXPECT_EQ(withoutRuntime(parallel.report), withoutRuntime(serial.report));
  EXPECT_EQ(parallel.traces, serial.traces);

  // One line per chain in order, then the convergence line.
  const std::regex chainLine(R"(KELVOR: chain (\d+): seed (\d+), best score (\S+)( \(reported\))?)");
  std::istringstream err(serial.result.err);
  std::string line;
  int reported = -1;
  double best = -1e300, reportedScore = 0.0;
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(std::getline(err, line));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, chainLine)) << line;
    EXPECT_EQ(std::stoi(match[1]), k);
    EXPECT_EQ(std::stoul(match[2]), 3u + k);
    const double score = std::stod(match[3]);
    best = std::max(best, score);
    if (match[4].matched) reported = k, reportedScore = score;
  }
  ASSERT_TRUE(std::getline(err, line));
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(KELVOR: logPosterior over iterations 100 to 199: split R-hat \d+\.\d{3}, )"
                                                R"(bulk ESS \d+ of 600 draws; [1-6] of 6 chains reached the best score)")))
      << line;
  // Then only warnings; the chains end in different optima, so one says the search has not
  // settled.
  bool unsettled = false;
  while (std::getline(err, line)) {
    EXPECT_EQ(line.rfind("KELVOR: warning: ", 0), 0u) << line;
    unsettled |= std::regex_match(line, std::regex(R"(KELVOR: warning: the chains' best scores differ by up to \d+\.\d nats )"
                                                   R"(\(1 of 6 reached the best, no other within 3\.0 nats )"
                                                   R"(of it\): the search has not settled; )"
                                                   R"(try --search=thorough or more iterations)"));
  }
  EXPECT_TRUE(unsettled) << serial.result.err;
  ASSERT_GT(reported, 0) << "the fixture's best chain should not be chain 0";
  EXPECT_EQ(reportedScore, best);

  const ChainsRun single = runExample({"--seed=" + std::to_string(3 + reported), "--trace=trace.tsv"}, 1);
  EXPECT_EQ(withoutRuntime(serial.result.out), withoutRuntime(single.result.out));
  EXPECT_EQ(withoutRuntime(serial.report), withoutRuntime(single.report));
  EXPECT_EQ(serial.traces[reported], single.traces[0]);
  EXPECT_NE(serial.traces[0], single.traces[0]);
}

TEST(Chains, SeedsWrapAroundAndShortRunsSayWhyThereIsNoRhat) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", readFile(std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt"));
  const ProcessResult run = runKelvor(
      {"--seed=4294967295", "--chains=2", "in.txt", "report.txt", "0", "6", "5", "6", "3", "0.5", "0.5", "23", "0"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("chain 0: seed 4294967295, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("chain 1: seed 0, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("split R-hat and bulk ESS need at least 24 iterations; "), std::string::npos) << run.err;
}
