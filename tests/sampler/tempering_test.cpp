/*
 * Checks the swaps between the rungs of a tempering ladder, from the arithmetic up to whole
 * program runs. The first tests pin swapAcceptance and swapUniform to exact values; the next
 * drives proposeSwap with scripted draws on hand-placed states and separates what a swap moves
 * from what stays with the rung. A run through runChains then ties each ladder's summary to its
 * rungs and compares thread counts. The last tests start the program through runExample and
 * compare or parse its report, JSON, traces and messages.
 */
#include "sampler/tempering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "model/joint_posterior.h"
#include "sampler/search_method.h"
#include "sampler/chains.h"
#include "test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The two stream values whose swapUniform is bits / 2^53 (bits below 2^53).
std::vector<int> uniformValues(long long bits) {
  // Undoes the packing of swapUniform: the upper 31 bits go in the first value and the lower 22 in
  // the second, moved up by 9 because swapUniform drops that value's low 9 bits. So bits = 1 gives
  // 0 and 512, and bits = 2^52 gives 2^30 and 0, a uniform of 0.5.
  return {static_cast<int>(bits >> 22), static_cast<int>((bits & ((1LL << 22) - 1)) << 9)};
}

// The unit ACGT sits at offset 6 of every line: segments there score well above segments one
// letter early.
const std::vector<std::string> kLines = {"GGCTTTACGTGA", "CATGCCACGTAT", "TTGAGGACGTCC"};

Chain rungAt(int start, double temperature, unsigned int seed) {
  Chain chain = testChain(kLines, 4, 3, 2, 0, seed);
  for (int j = 0; j < 3; ++j) placeSegment(chain, j, start, {});
  chain.state.temperature = temperature;
  chain.state.logPosterior = currentLogPosterior(*chain.data, chain.state);
  // Marks derived from the seed, not real results: they let a test tell whose best score and move
  // count it is looking at after a swap. Seed 2 gives -1002 and 2.
  chain.best.maxLogPosterior = -1000.0 - seed;
  chain.state.moveTried[0] = static_cast<int>(seed);
  return chain;
}

// The part of a chain that a swap is expected to move, copied because the chains themselves
// change.
struct Snapshot {
  std::vector<std::vector<int>> segments;
  std::vector<int> totals;
  double logPosterior;
};

Snapshot snapshot(const Chain& chain) {
  Snapshot s{{}, chain.state.columnTotals, chain.state.logPosterior};
  for (int j = 0; j < chain.data->N; ++j) s.segments.push_back(segmentOf(chain, j));
  return s;
}

void expectHolds(const Chain& chain, const Snapshot& s, const char* what) {
  SCOPED_TRACE(what);
  for (int j = 0; j < chain.data->N; ++j) EXPECT_EQ(segmentOf(chain, j), s.segments[j]);
  EXPECT_EQ(chain.state.columnTotals, s.totals);
  EXPECT_EQ(chain.state.logPosterior, s.logPosterior);
  EXPECT_EQ(segmentInvariantViolation(chain), "");
}

}  // namespace

TEST(Tempering, SwapAcceptanceOnUntemperedScores) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected value is exp((1/Ta - 1/Tb) * (lpB - lpA)), held at 1. In the first row the
  // exponent is (1 - 1/2) * 20 = 10, so the swap is certain. With both scores at -inf, or one of
  // them NaN, the difference is no number, and the answer has to be 0 and not NaN.
  struct Case { const char* what; double Ta, lpA, Tb, lpB, expected; };
  for (const Case& t : {
           Case{"the hotter rung holds the better state: always", 1.0, -120.0, 2.0, -100.0, 1.0},
           Case{"equal scores: always", 1.0, -100.0, 3.0, -100.0, 1.0},
           Case{"equal temperatures: always", 1.5, -100.0, 1.5, -130.0, 1.0},
           Case{"the colder holds the better: exp((1 - 1/2) * -10)", 1.0, -100.0, 2.0, -110.0, std::exp(-5.0)},
           Case{"between two heated rungs", 1.5, -100.0, 2.0, -103.0, std::exp((1.0 / 1.5 - 0.5) * -3.0)},
           Case{"the order of the pair is the formula's, not the scores'", 2.0, -110.0, 1.0, -100.0, std::exp(-5.0)},
           Case{"far apart underflows to 0", 1.0, 0.0, 2.0, -1e6, 0.0},
           Case{"far apart the other way is 1, not infinity", 1.0, -1e6, 2.0, 0.0, 1.0},
           Case{"a state scoring -inf never goes to the colder rung", 1.0, -100.0, 2.0, -kInf, 0.0},
           Case{"a state scoring -inf always leaves it", 1.0, -kInf, 2.0, -100.0, 1.0},
           Case{"both -inf: rejected", 1.0, -kInf, 2.0, -kInf, 0.0},
           Case{"a score that is not a number: rejected", 1.0, nan, 2.0, -100.0, 0.0},
       }) {
    EXPECT_EQ(swapAcceptance(t.Ta, t.lpA, t.Tb, t.lpB), t.expected) << t.what;
  }
}

TEST(Tempering, SwapUniformCoversZeroToJustBelowOne) {
  EXPECT_EQ(swapUniformFromValues(0, 0), 0.0);
  EXPECT_EQ(swapUniformFromValues(0, 511), 0.0);                  // the low 9 bits are dropped
  EXPECT_EQ(swapUniformFromValues(0, 512), std::ldexp(1.0, -53));  // the smallest step
  EXPECT_EQ(swapUniformFromValues(1 << 30, 0), 0.5);
  EXPECT_EQ(swapUniformFromValues(1 << 29, 0), 0.25);
  // With both values at the largest 31-bit number, the 53 bits kept are all ones: (2^53 - 1) /
  // 2^53. A result of 1 would break the rule u < p, which must accept at p = 1.
  const double top = swapUniformFromValues(2147483647, 2147483647);
  EXPECT_LT(top, 1.0);
  EXPECT_EQ(top, 1.0 - std::ldexp(1.0, -53));
  const long long bits = 1234567890123456LL;
  const std::vector<int> values = uniformValues(bits);
  RandomStream stream = scriptedStream(values);
  EXPECT_EQ(swapUniform(stream), static_cast<double>(bits) * std::ldexp(1.0, -53));
}

TEST(Tempering, ASwapExchangesTheStatesOfTheDrawnPairOnly) {
  // Rungs 1 and 2 hold the aligned (better) state and the shifted one; the temperature of rung
  // 2 is set so that moving the better state up is accepted with probability about 0.6.
  Chain probe = rungAt(6, 1.0, 1), shiftedProbe = rungAt(5, 1.0, 1);
  const double high = probe.state.logPosterior, low = shiftedProbe.state.logPosterior;
  // Keeps T2 meaningful: ln(1 / 0.6) is about 0.51, and with a gap above 1 nat, taking 0.51 / gap
  // from 1 / 1.5 = 0.67 leaves a positive number, so T2 is positive and hotter than T1.
  ASSERT_GT(high - low, 1.0);
  const double T1 = 1.5;
  // Solves exp((1/T1 - 1/T2) * (low - high)) = 0.6 for T2.
  const double T2 = 1.0 / (1.0 / T1 - std::log(1.0 / 0.6) / (high - low));
  const double p = swapAcceptance(T1, high, T2, low);
  ASSERT_NEAR(p, 0.6, 1e-12);
  // Doubles in [1/2, 1) are 2^-53 apart, so p times 2^53 is a whole number and the cases can set u
  // to exactly p or to one step below it.
  const long long pBits = static_cast<long long>(std::floor(std::ldexp(p, 53)));
  ASSERT_EQ(std::ldexp(static_cast<double>(pBits), -53), p) << "p >= 1/2 is a multiple of 2^-53";

  struct Case {
    const char* what;
    // Its parity picks the pair: an odd value proposes rungs 1 and 2, an even one rungs 0 and 1.
    // The largest int is odd, hence pair 1.
    int pairValue;     // the first value of the swap stream
    int lowStart, highStart;  // the states of rungs 1 and 2 (rung 0 at 5)
    long long uBits;
    int accepted;      // the lower rung of the exchanged pair, or -1
  };
  for (const Case& t : {
           Case{"u just below p: accepted", 1, 6, 5, pBits - 1, 1},
           Case{"u = p: rejected (u < p accepts)", 1, 6, 5, pBits, -1},
           Case{"u above p: rejected", 1, 6, 5, pBits + 12345, -1},
           Case{"u = 0 accepts any p above 0", 2147483647, 6, 5, 0, 1},
           Case{"the better state going down: accepted at any u", 3, 5, 6, (1LL << 53) - 1, 1},
           Case{"pair 0: rung 0 at 5 and rung 1 at 6, always", 0, 6, 5, (1LL << 53) - 1, 0},
           Case{"pair 0 with equal states: always", 2, 5, 6, (1LL << 53) - 1, 0},
       }) {
    SCOPED_TRACE(t.what);
    Chain r0 = rungAt(5, 1.0, 1), r1 = rungAt(t.lowStart, T1, 2), r2 = rungAt(t.highStart, T2, 3);
    // Stale scores on the states: the rule must score the current segments itself.
    r1.state.logPosterior = 0.0;
    // Were the stored scores used, 0 for rung 1 and -1e9 for rung 2 would push p to 0, and the
    // first row could not be accepted.
    r2.state.logPosterior = -1e9;
    std::vector<Chain*> ladder = {&r0, &r1, &r2};
    // Taken after the stale scores are set, so the checks below also demand that a stored score
    // moves with its state unchanged.
    const std::vector<Snapshot> before = {snapshot(r0), snapshot(r1), snapshot(r2)};
    std::vector<int> values = {t.pairValue};
    for (int v : uniformValues(t.uBits)) values.push_back(v);
    RandomStream stream = scriptedStream(values);
    // One draw picks the pair and two make the uniform, even when the swap is certain. A fixed
    // number keeps the stream in step from one proposal to the next.
    const RandomStream after = advancedStream(stream, 3);
    const std::vector<RandomStream> rungStreams = {r0.state.stream, r1.state.stream, r2.state.stream};
    std::vector<SwapCount> counts(2);
    // Starting pair 1 from 10 and 4 shows that proposeSwap adds to the counts and does not
    // overwrite them.
    counts[1].proposed = 10;
    counts[1].accepted = 4;

    EXPECT_EQ(proposeSwap(ladder, stream, counts), t.accepted);
    EXPECT_TRUE(sameStream(stream, after)) << "three draws, whatever the outcome";
    const int pair = t.pairValue % 2;
    EXPECT_EQ(counts[pair].proposed, pair == 1 ? 11 : 1);
    EXPECT_EQ(counts[pair].accepted, (pair == 1 ? 4 : 0) + (t.accepted >= 0 ? 1 : 0));
    EXPECT_EQ(counts[1 - pair].proposed, pair == 1 ? 0 : 10);
    for (int r = 0; r < 3; ++r) {
      const bool moved = t.accepted >= 0 && (r == t.accepted || r == t.accepted + 1);
      // After an exchange of pair 1, rung 1 holds what rung 2 had and the reverse, while rung 0
      // keeps its own.
      const int from = moved ? (r == t.accepted ? r + 1 : r - 1) : r;
      expectHolds(*ladder[r], before[from], moved ? "exchanged" : "kept");
      // What stays with the rung.
      EXPECT_TRUE(sameStream(ladder[r]->state.stream, rungStreams[r]));
      EXPECT_EQ(ladder[r]->state.temperature, (r == 0 ? 1.0 : r == 1 ? T1 : T2));
      EXPECT_EQ(ladder[r]->state.moveTried[0], r + 1);
      EXPECT_EQ(ladder[r]->best.maxLogPosterior, -1001.0 - r);
    }
  }
}

TEST(Tempering, RungsRunAtTheirTemperaturesAndTheBestRungIsReported) {
  RunParameters parameters = testParameters(6, 5, 6, 3);
  parameters.IterationNumber = 150;
  std::vector<std::string> lines;
  std::istringstream example(readFile(std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt"));
  for (std::string line; std::getline(example, line);)
    if (!line.empty() && line[0] != '>') lines.push_back(line);
  const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, lines));
  for (const SearchMode search : {SearchMode::plain, SearchMode::thorough}) {
    SCOPED_TRACE(searchMethod(search).name);
    ChainPlan plan;
    plan.search.chains = 2;
    plan.search.rungs = 3;
    plan.search.heat = 0.75;
    plan.seed = 4294967294u;  // the rung seeds wrap
    plan.search.method = search;
    plan.recordTrace = true;
    std::ostringstream progress;
    plan.search.threads = 1;
    const ChainRun serial = runChains(data, plan, progress);
    // Progress lines as one job of all rungs' iterations.
    std::ostringstream single;
    // Two ladders of three rungs at 150 iterations make 900 steps. A line is due at the first step
    // that reaches a new percent: 0 at t = 0, 1 at t = 9.
    for (long long t = 0, printed = 0; t < 900; ++t)
      if (100 * t / 900 == printed) single << printed++ << "% has finished\n";
    EXPECT_EQ(progress.str(), single.str());
    plan.search.threads = 4;
    std::ostringstream quiet;
    const ChainRun parallel = runChains(data, plan, quiet);

    ASSERT_EQ(serial.chains.size(), 2u);
    double best = -kInf;
    for (int k = 0; k < 2; ++k) {
      const ChainResult& ladder = serial.chains[k];
      ASSERT_EQ(ladder.rungs.size(), 3u);
      ASSERT_EQ(ladder.swaps.size(), 2u);
      long long proposed = 0;
      for (const SwapCount& pair : ladder.swaps) {
        proposed += pair.proposed;
        EXPECT_LE(pair.accepted, pair.proposed);
      }
      // One swap is proposed per iteration and falls on one of the two pairs, so the pairs' counts
      // add up to the 150 iterations.
      EXPECT_EQ(proposed, 150);
      double top = -kInf;
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(ladder.rungs[r].temperature, 1.0 + 0.75 * r);
        // Unsigned arithmetic wraps at 2^32: ladder 0 has the seeds 4294967294, 0 and 2, ladder 1
        // has 4294967295, 1 and 3.
        EXPECT_EQ(ladder.rungs[r].seed, plan.seed + static_cast<unsigned int>(k + 2 * r));
        top = std::max(top, ladder.rungs[r].maxLogPosterior);
      }
      EXPECT_EQ(ladder.best.maxLogPosterior, top);
      EXPECT_EQ(ladder.rungs[ladder.rung].maxLogPosterior, top);
      for (int r = 0; r < ladder.rung; ++r) EXPECT_LT(ladder.rungs[r].maxLogPosterior, top) << "ties go to the colder";
      EXPECT_EQ(ladder.seed, ladder.rungs[ladder.rung].seed);
      // The cold rung's history: its score history is the second half of its trace.
      ASSERT_EQ(ladder.trace.size(), 150u);
      ASSERT_EQ(ladder.scores.kept.size(), 75u);
      for (int t = 0; t < 75; ++t) EXPECT_EQ(ladder.trace[75 + t].logPosterior, ladder.scores.kept[t]);
      // Compared with rung 0 and not with ladder.best, because the trace follows the cold rung
      // even when a hotter one found the reported score.
      EXPECT_LE(ladder.trace.back().maxLogPosterior, ladder.rungs[0].maxLogPosterior);
      best = std::max(best, top);

      // Nothing depends on the threads.
      const ChainResult& other = parallel.chains[k];
      EXPECT_EQ(other.best.bestSegmentStart, ladder.best.bestSegmentStart);
      EXPECT_EQ(other.best.bestCopyNumber, ladder.best.bestCopyNumber);
      EXPECT_EQ(other.best.bestGapLengths, ladder.best.bestGapLengths);
      EXPECT_EQ(other.scores.kept, ladder.scores.kept);
      EXPECT_TRUE(sameStream(other.stream, ladder.stream));
      for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(other.swaps[r].proposed, ladder.swaps[r].proposed);
        EXPECT_EQ(other.swaps[r].accepted, ladder.swaps[r].accepted);
      }
      for (int r = 0; r < 3; ++r) EXPECT_EQ(other.rungs[r].maxLogPosterior, ladder.rungs[r].maxLogPosterior);
    }
    EXPECT_EQ(serial.best().best.maxLogPosterior, best);
    EXPECT_EQ(parallel.reported, serial.reported);
  }
}

namespace {

struct ExampleRun {
  ProcessResult result;
  std::string report, json;
  std::vector<std::string> traces;
};

// Drops whole lines with the word runtime, since elapsed times differ between otherwise equal
// runs. Each line kept gets a newline, even a last one that had none.
std::string withoutRuntimeLines(const std::string& text) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find("runtime") == std::string::npos) kept += line + "\n";
  return kept;
}

// Runs the program in a temporary folder of its own on a copy of the example and collects what it
// wrote. The traces argument must match the number of chains or ladders, because it decides which
// trace files are read.
ExampleRun runExample(std::vector<std::string> options, int traces, const char* iterations = "200") {
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", readFile(std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt"));
  options.push_back("--json=run.json");
  options.push_back("--trace=trace.tsv");
  for (const char* argument : {"in.txt", "report.txt", "0", "6", "5", "6", "3", "0.5", "0.5", iterations, "2"})
    options.push_back(argument);
  ExampleRun run{runKelvor(options, folder.path), "", "", {}};
  run.report = withoutRuntimeLines(readFile(folder / "report.txt"));
  run.result.out = withoutRuntimeLines(run.result.out);
  // Without the "run" object: it records the command line as typed, and the date.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(readFile(folder / "run.json"));
  document.erase("run");
  // Indented output puts the members on lines of their own, so the line filter works on it too. A
  // later test parses this text again, so a removed line must not be the last in its object: the
  // comma left before it would make the JSON invalid.
  run.json = withoutRuntimeLines(document.dump(2));
  // A single trace keeps the plain name; with more, a number goes before the extension:
  // trace.0.tsv, trace.1.tsv.
  if (traces == 1) run.traces.push_back(readFile(folder / "trace.tsv"));
  for (int k = 0; k < traces && traces > 1; ++k) run.traces.push_back(readFile(folder / ("trace." + std::to_string(k) + ".tsv")));
  return run;
}

void expectSameRun(const ExampleRun& a, const ExampleRun& b) {
  // Two runs that fail in the same way could compare equal, so the first must have succeeded.
  ASSERT_EQ(a.result.status, 0) << a.result.err;
  EXPECT_EQ(a.result.status, b.result.status);
  EXPECT_EQ(a.result.err, b.result.err);
  EXPECT_EQ(a.result.out, b.result.out);
  EXPECT_EQ(a.report, b.report);
  EXPECT_EQ(a.json, b.json);
  EXPECT_EQ(a.traces, b.traces);
}

}  // namespace

TEST(Tempering, OneRungIsExactlyTheRunWithoutLadders) {
  expectSameRun(runExample({"--seed=3", "--chains=3"}, 3), runExample({"--seed=3", "--chains=3", "--rungs=1"}, 3));
  expectSameRun(runExample({"--seed=3"}, 1), runExample({"--seed=3", "--rungs=1"}, 1));
}

TEST(Tempering, LaddersAreTheSameOnOneThreadAndOnFour) {
  for (const char* search : {"--search=plain", "--search=thorough"}) {
    SCOPED_TRACE(search);
    const ExampleRun serial = runExample({"--seed=11", "--chains=2", "--rungs=4", search, "--threads=1"}, 2);
    const ExampleRun parallel = runExample({"--seed=11", "--chains=2", "--rungs=4", search, "--threads=4"}, 2);
    expectSameRun(serial, parallel);
    // A single ladder too (its rungs alone share the threads).
    expectSameRun(runExample({"--seed=12", "--rungs=3", search, "--threads=1"}, 1),
                  runExample({"--seed=12", "--rungs=3", search, "--threads=3"}, 1));
  }
}

TEST(Tempering, LadderLinesAndTheJsonNameTheRungAndTheSwapRates) {
  const ExampleRun run = runExample({"--seed=5", "--chains=2", "--rungs=3", "--heat=0.25"}, 2);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const nlohmann::json json = nlohmann::json::parse(run.json);
  const nlohmann::json& tempering = json.at("tempering");
  EXPECT_EQ(tempering.at("rungs"), 3);
  EXPECT_EQ(tempering.at("heat"), 0.25);
  const int reportedLadder = tempering.at("reportedLadder"), reportedRung = tempering.at("reportedRung");
  double best = -kInf;
  for (int k = 0; k < 2; ++k) {
    const nlohmann::json& ladder = tempering.at("ladders").at(k);
    EXPECT_EQ(ladder.at("ladder"), k);
    std::ostringstream line;
    // Built from the JSON, so the message and the document have to agree. The stream's default six
    // significant digits are part of what is compared.
    line << "KELVOR: ladder " << k << ": best score " << ladder.at("maxLogPosterior").get<double>() << " from rung "
         << ladder.at("bestRung").get<int>() << " (temperature "
         << ladder.at("rungs").at(ladder.at("bestRung").get<int>()).at("temperature").get<double>() << ", seed "
         << ladder.at("rungs").at(ladder.at("bestRung").get<int>()).at("seed").get<unsigned>() << "); swaps accepted";
    for (int r = 0; r < 3; ++r) {
      const nlohmann::json& rung = ladder.at("rungs").at(r);
      EXPECT_EQ(rung.at("temperature"), 1.0 + 0.25 * r);
      EXPECT_EQ(rung.at("seed"), 5 + k + 2 * r);
      best = std::max(best, rung.at("maxLogPosterior").get<double>());
    }
    long long proposed = 0;
    for (int r = 0; r < 2; ++r) {
      const nlohmann::json& pair = ladder.at("swaps").at(r);
      EXPECT_EQ(pair.at("rungs"), nlohmann::json({r, r + 1}));
      proposed += pair.at("proposed").get<long long>();
      char rate[32];
      std::snprintf(rate, sizeof rate, "%.1f", 100.0 * pair.at("acceptanceRate").get<double>());
      line << (r == 0 ? " " : ", ") << r << "-" << r + 1 << " " << rate << "%";
    }
    EXPECT_EQ(proposed, 200);
    if (k == reportedLadder) line << " (reported)";
    // Searching with the newline also shows that a ladder that was not reported lacks the
    // "(reported)" ending.
    EXPECT_NE(run.result.err.find(line.str() + "\n"), std::string::npos) << line.str() << "\n" << run.result.err;
  }
  const nlohmann::json& reported = tempering.at("ladders").at(reportedLadder).at("rungs").at(reportedRung);
  EXPECT_EQ(json.at("statistics").at("maxLogPosterior"), best);
  EXPECT_EQ(reported.at("maxLogPosterior"), best);
  // The document names the seed of the rung that found the best score, which need not be the 5
  // given on the command line.
  EXPECT_EQ(json.at("parameters").at("seed"), reported.at("seed"));
  // The second half of the 200 iterations counts, 100 to 199, and two cold chains of 100 give the
  // 200 draws.
  EXPECT_TRUE(std::regex_search(run.result.err, std::regex(R"(KELVOR: the cold chains' logPosterior over iterations 100 to 199: )"
                                                           R"(split R-hat \d+\.\d{3}, bulk ESS \d+ of 200 draws; [12] of 2 ladders )"
                                                           R"(reached the best score\n)")))
      << run.result.err;
  // A spread of the ladders' best scores is warned of as the ladders'.
  double lowest = best;
  for (const nlohmann::json& ladder : tempering.at("ladders")) lowest = std::min(lowest, ladder.at("maxLogPosterior").get<double>());
  // Both sides are truth values: the warning must appear when the spread is above 3 nats and be
  // missing at 3 or below. Whichever happens with this seed, the check holds it to the rule.
  EXPECT_EQ(run.result.err.find("KELVOR: warning: the ladders' best scores differ by up to ") != std::string::npos,
            best - lowest > 3.0)
      << run.result.err;
  EXPECT_EQ(run.result.err.find("the chains' best scores"), std::string::npos);
  // Without the rungs option the document has no tempering object at all.
  EXPECT_EQ(runExample({"--seed=5", "--chains=2"}, 2).json.find("tempering"), std::string::npos);
}
