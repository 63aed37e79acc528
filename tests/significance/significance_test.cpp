/*
 * Checks the presence score, the model behind it, the shuffled replicates and the resulting
 * p-values, mostly by computing one number in two ways. The scoring tests build a chain with
 * testChain, copy its best state and pass it through recordBestSegments before presenceModel reads
 * it, since the model is estimated from the segments recorded there. The model then goes both to
 * bestSegmentScore and to a slower reference search. The assessment tests run runChains first and
 * hand its result, with the same plan, to assessSignificance. Seeds are fixed throughout, so
 * scores and p-values of repeated runs can be compared with == rather than within a tolerance.
 */
#include "significance/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "report/report_model.h"
#include "significance/shuffle.h"
#include "test_support.h"

namespace {

// The line depends on the arguments alone, so tests can rebuild it from its seed. Each position
// takes one draw for the outside test, even at rate 0, and a second one only when a letter is
// chosen.
std::string randomLine(int SequenceType, int length, unsigned int seed, double outsideRate = 0.0) {
  std::mt19937 generator(seed);
  std::string line;
  for (int i = 0; i < length; ++i) {
    // The shift leaves 24 bits, and dividing by 2^24 gives a value in [0, 1), so a rate of 0 never
    // adds an N.
    if ((generator() >> 8) / 16777216.0 < outsideRate)
      line += 'N';
    else
      line += letterName(static_cast<int>(generator() % alphabetSize(SequenceType)), SequenceType);
  }
  return line;
}

// The highest score of bestSegmentScore's formula by enumerating every segment: every start,
// every copy count and every gap vector.
double enumeratedBest(const DataSet& data, const std::uint8_t* code, int length, const ModelEstimate& model) {
  // Recursion over the copies with no table: the cost grows exponentially with the number of
  // copies, which is why the lines compared with it are at most 30 letters long.
  const int W = data.W, A = data.A;
  // Log-odds of one copy at s: a letter twice as frequent in its motif column as in the background
  // adds ln 2. Codes of A or more add nothing and must be skipped, because they would index past
  // the letter rows of motifMatrix.
  auto unit = [&](int s) {
    double score = 0.0;
    for (int p = 0; p < W; ++p)
      if (code[s + p] < A) score += std::log(model.motifMatrix[code[s + p] * W + p] / model.background[code[s + p]]);
    // Epsilon_1 enters once per copy, so 0.5 charges each further copy ln 2 while 2.0 rewards it
    // with ln 2. The cases below use values on both sides of 1.
    return score + std::log(data.parameters.Epsilon_1);
  };
  // Stays -infinity when length is below W, as the loop over starts then has nothing to visit.
  double best = -std::numeric_limits<double>::infinity();
  // Extends the segment whose last copy starts at s with `copies` copies and score `score`.
  std::function<void(int, int, double)> extend = [&](int s, int copies, double score) {
    // Recorded before the copy limit is tested and before extending, so a segment that stops early
    // competes with its own longer extensions.
    best = std::max(best, score);
    if (copies == data.M) return;
    // The next copy must fit whole. With W = 3, length 30 and g = 0 it fits from s = 24 (24 + 3 +
    // 3 = 30) but not from s = 25.
    for (int g = 0; g <= data.G; ++g)
      if (s + W + g + W <= length) extend(s + W + g, copies + 1, score + g * std::log(data.parameters.Epsilon_2) + unit(s + W + g));
  };
  for (int s = 0; s + W <= length; ++s) extend(s, 1, unit(s));
  return best;
}

// The best score by copy counts one after the other (c = 1, 2, ... up to M or what fits).
double bestByCopyCounts(const DataSet& data, const std::uint8_t* code, int length, const ModelEstimate& model) {
  // Needs length >= W: otherwise starts is not positive, and the vectors and the maximum taken
  // over them below would have no valid size.
  const int W = data.W, A = data.A, starts = length - W + 1;
  // After the pass for c copies, ending[s] holds the best score of a segment of exactly c copies
  // whose last copy starts at s.
  std::vector<double> unit(starts), ending(starts), next(starts);
  for (int s = 0; s < starts; ++s) {
    double score = 0.0;
    for (int p = 0; p < W; ++p)
      score += code[s + p] < A ? std::log(model.motifMatrix[code[s + p] * W + p] / model.background[code[s + p]]) : 0.0;
    unit[s] = score + std::log(data.parameters.Epsilon_1);
  }
  ending = unit;
  double best = *std::max_element(ending.begin(), ending.end());
  // c copies without gaps need c * W <= length, which is (c - 1) * W < starts. For length 200 and
  // W = 3, starts is 198: c = 66 passes (195 < 198) and c = 67 does not (198).
  for (int c = 2; c <= data.M && (c - 1) * W < starts; ++c) {
    for (int s = 0; s < starts; ++s) {
      // A start with no room for c - 1 copies before it keeps -infinity. That carries through the
      // sums, so an impossible segment never becomes the best.
      double previous = -std::numeric_limits<double>::infinity();
      for (int g = 0; g <= data.G && s - W - g >= 0; ++g)
        previous = std::max(previous, ending[s - W - g] + g * std::log(data.parameters.Epsilon_2));
      // The order of the additions matters: the gap cost is added to the earlier copies' score
      // first, then the new copy's unit. The test compares with ==, and another grouping could
      // round differently.
      next[s] = previous + unit[s];
      best = std::max(best, next[s]);
    }
    // The old scores left in next need no clearing, as the following pass assigns next[s] for each
    // s.
    std::swap(ending, next);
  }
  return best;
}

}  // namespace

// Without a binding bound the best of any number of copies is formed in one pass: exactly the
// bits of the pass over copy counts one after the other.
TEST(BestSegmentScore, WithoutABindingBoundIsTheBestOverCopyCountsBitForBit) {
  for (unsigned int seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::vector<std::string> lines;
    for (int j = 0; j < 3; ++j) lines.push_back(randomLine(0, 200 + 37 * j, seed * 10 + j, 0.05));
    // M = 1000 cannot bind: the longest line has 274 letters, room for 91 copies of width 3.
    const Chain chain = testChain(lines, 3, 1000, 2, 0, seed);
    const DataSet& data = *chain.data;
    BestState best = chain.best;
    recordBestSegments(chain.state, best);
    // The model leaves out sequence 0 but scores all three lines. That is enough here, since both
    // sides of the comparison take the same model.
    const ModelEstimate model = presenceModel(data, best, 0);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(bestSegmentScore(data, data.codes[j].data(), data.sequenceLength[j], model),
                bestByCopyCounts(data, data.codes[j].data(), data.sequenceLength[j], model));
  }
}

TEST(BestSegmentScore, IsTheBestOfEverySegmentEnumerated) {
  // Small lines (outside letters included) under the model of a chain's random segments: the
  // dynamic programme must reach exactly the enumerated maximum (to rounding of the sums'
  // order), and -infinity for a line shorter than W.
  struct Case { int SequenceType, length, W, M, G; double Epsilon_1, Epsilon_2, outsideRate; };
  // M cuts the copy count in the first four cases: 4, 5, 3 and 1 where 10, 13, 8 and 4 would fit.
  // In the last three the line's length is the limit, with room for 4, 13 and 8 copies against M =
  // 4, 100 and 8. G = 0 leaves adjacent copies only.
  for (const Case& t : {Case{0, 30, 3, 4, 2, 0.5, 0.5, 0.0}, Case{0, 26, 2, 5, 3, 2.0, 0.1, 0.1},
                        Case{1, 24, 3, 3, 1, 0.5, 0.9, 0.05}, Case{0, 18, 4, 1, 3, 0.5, 0.5, 0.0},
                        Case{0, 20, 5, 4, 0, 1.5, 0.5, 0.0}, Case{0, 26, 2, 100, 3, 2.0, 0.1, 0.1},
                        Case{1, 24, 3, 8, 1, 0.5, 0.9, 0.05}}) {
    for (unsigned int seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("W " + std::to_string(t.W) + " M " + std::to_string(t.M) + " seed " + std::to_string(seed));
      std::vector<std::string> lines;
      for (int j = 0; j < 3; ++j) lines.push_back(randomLine(t.SequenceType, t.length, seed * 10 + j, t.outsideRate));
      const Chain chain = testChain(lines, t.W, t.M, t.G, t.SequenceType, seed, t.Epsilon_1, t.Epsilon_2);
      const DataSet& data = *chain.data;
      BestState best = chain.best;
      recordBestSegments(chain.state, best);
      const ModelEstimate model = presenceModel(data, best, 0);
      for (int j = 0; j < 3; ++j) {
        const double expected = enumeratedBest(data, data.codes[j].data(), data.sequenceLength[j], model);
        // The tolerance is relative, and the added 1 keeps it from vanishing when the expected
        // score is near zero.
        EXPECT_NEAR(bestSegmentScore(data, data.codes[j].data(), data.sequenceLength[j], model), expected,
                    1e-12 * (1.0 + std::fabs(expected)));
      }
      // The codes are those of the full line; only the length passed is cut to W - 1, so no copy
      // fits.
      EXPECT_EQ(bestSegmentScore(data, data.codes[0].data(), t.W - 1, model), -std::numeric_limits<double>::infinity());
    }
  }
}

TEST(PresenceModel, IsTheModelOfTheOtherSequencesAlone) {
  // One number two ways: the model without sequence i equals the all-sequence model of the
  // data set that never held sequence i, with the same segments for the others.
  const std::vector<std::string> lines = {randomLine(0, 40, 1), randomLine(0, 35, 2, 0.1), randomLine(0, 50, 3),
                                          randomLine(0, 44, 4)};
  Chain chain = testChain(lines, 4, 3, 2, 0, 9);
  // The list holds the gaps between copies, so it is one shorter than the copy count: {1, 2}
  // places three copies, {0} two and {} a single one.
  placeSegment(chain, 0, 3, {1, 2});
  placeSegment(chain, 1, 10, {0});
  placeSegment(chain, 2, 20, {});
  placeSegment(chain, 3, 5, {2, 0});
  BestState best = chain.best;
  // Must follow the placements, or the recorded segments would not be the ones placed above.
  recordBestSegments(chain.state, best);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("without sequence " + std::to_string(i));
    std::vector<std::string> others;
    std::vector<std::vector<int>> segments;
    for (int j = 0; j < 4; ++j)
      if (j != i) {
        others.push_back(lines[j]);
        segments.push_back(segmentOf(chain, j));
      }
    Chain without = testChain(others, 4, 3, 2, 0, 9);
    // segmentOf gives the start, the copy count and then the gaps. For {3, 3, 1, 2} the range from
    // begin + 2 to begin + 4 picks the gaps 1 and 2; for one copy the range is empty.
    for (int j = 0; j < 3; ++j)
      placeSegment(without, j, segments[j][0], std::vector<int>(segments[j].begin() + 2, segments[j].begin() + 1 + segments[j][1]));
    BestState otherBest = without.best;
    recordBestSegments(without.state, otherBest);
    const ModelEstimate expected = estimateBestModel(*without.data, otherBest);
    const ModelEstimate model = presenceModel(*chain.data, best, i);
    // Compared exactly: the same segments in the same sequence order must give the same numbers,
    // whether sequence i is skipped or was never there.
    EXPECT_EQ(model.motifMatrix, expected.motifMatrix);
    EXPECT_EQ(model.background, expected.background);
  }
}

TEST(ReplicateSequences, ShuffleEverySequenceKeepingItsKletsFromTheDerivedSeed) {
  const std::vector<std::string> lines = {randomLine(0, 80, 1, 0.05), randomLine(0, 60, 2), randomLine(0, 90, 3)};
  const Chain chain = testChain(lines, 4, 3, 2, 0, 1);
  for (int k : {1, 2}) {
    SCOPED_TRACE("k " + std::to_string(k));
    const std::vector<std::string> first = replicateSequences(*chain.data, k, 42, 0);
    EXPECT_EQ(replicateSequences(*chain.data, k, 42, 0), first);
    EXPECT_NE(replicateSequences(*chain.data, k, 42, 1), first);
    EXPECT_NE(replicateSequences(*chain.data, k, 43, 0), first);
    // The same as shuffling the lines in order from the one stream the header names.
    RandomStream stream = seedStream(derivedSeed(42, 1, 0));
    // The stream runs on from line to line without reseeding, so line j's shuffle depends on the
    // draws made for the lines before it, and the order of this loop is part of the check.
    for (std::size_t j = 0; j < lines.size(); ++j) EXPECT_EQ(first[j], shuffleSequence(lines[j], 0, k, stream));
  }
}

TEST(DerivedSeed, DiffersAcrossPurposesIndicesAndRunSeeds) {
  std::map<unsigned int, int> seen;
  for (unsigned int seed : {0u, 1u, 2u, 4294967295u})
    for (unsigned int purpose : {1u, 2u, 3u})
      for (unsigned int index = 0; index < 300; ++index) ++seen[derivedSeed(seed, purpose, index)];
  // 3600 values among 2^32: a collision by chance has probability about 0.0015.
  EXPECT_EQ(seen.size(), 3600u);
}

namespace {

// Tests below pass 4 to testParameters as the sequence count along with these lines, so the two
// must change together.
const std::vector<std::string>& kPlanted = kPlantedTgcaaLines;

// Runs the search and then its assessment with one plan, so that only the arguments vary between
// calls. Width 5, at most 4 copies, gaps up to 2 and 60 iterations are fixed here, and the printed
// text is dropped.
Significance assessed(const std::vector<std::string>& lines, int threads, int chains, int S, int k,
                      unsigned int seed = 5) {
  auto data = std::make_shared<const DataSet>(makeDataSet(testParameters(static_cast<int>(lines.size()), 5, 4, 2), lines));
  // The first data set is const, so the iteration number is set on a copy, before runChains reads
  // it.
  auto withIterations = std::make_shared<DataSet>(*data);
  withIterations->parameters.IterationNumber = 60;
  ChainPlan plan;
  plan.search.chains = chains;
  plan.search.threads = threads;
  plan.seed = seed;
  std::ostringstream out, err;
  const ChainRun run = runChains(withIterations, plan, out);
  SignificancePlan null;
  null.replicates = S;
  null.shuffleOrder = k;
  return assessSignificance(withIterations, run, plan, null, err);
}

}  // namespace

TEST(AssessSignificance, DoesNotDependOnTheThreads) {
  for (int chains : {1, 2}) {
    SCOPED_TRACE("chains " + std::to_string(chains));
    const Significance one = assessed(kPlanted, 1, chains, 12, 2);
    const Significance three = assessed(kPlanted, 3, chains, 12, 2);
    EXPECT_EQ(one.scores, three.scores);
    EXPECT_EQ(one.presenceScore, three.presenceScore);
    EXPECT_EQ(one.presenceP, three.presenceP);
    EXPECT_EQ(one.pEmpirical, three.pEmpirical);
    EXPECT_EQ(one.realScore, three.realScore);
    // Without this check, scores that ignored the seed would also pass the comparisons above.
    EXPECT_NE(assessed(kPlanted, 1, chains, 12, 2, 6).scores, one.scores) << "the seed must matter";
  }
}

TEST(AssessSignificance, ScoresEachReplicateByTheRunsOwnSearch) {
  // One number two ways: replicate r's score is the best score of runChains with the run's
  // plan on replicateSequences(r), chain seeds from derivedSeed(seed, 2, r); the p-values
  // follow from the scores by their formulas.
  const Significance result = assessed(kPlanted, 2, 2, 10, 1);
  // Must repeat the settings of assessed, including its 60 iterations and default seed 5, because
  // the replicates built below take these parameters and are compared bit for bit.
  auto data = std::make_shared<DataSet>(makeDataSet(testParameters(4, 5, 4, 2), kPlanted));
  data->parameters.IterationNumber = 60;
  for (int r : {0, 7}) {
    auto replicate = std::make_shared<DataSet>(makeDataSet(data->parameters, replicateSequences(*data, 1, 5, r)));
    ChainPlan plan;
    plan.search.chains = 2;
    // One thread here against two in the assessment: the score must not depend on it.
    plan.search.threads = 1;
    plan.seed = derivedSeed(5, 2, static_cast<unsigned int>(r));
    std::ostringstream out;
    EXPECT_EQ(result.scores[r], runChains(replicate, plan, out).best().best.maxLogPosterior) << "replicate " << r;
  }
  EXPECT_EQ(result.pEmpirical, replicatePValue(result.realScore, result.scores.data(), 10));
  const GumbelFit fit = fitGumbel(result.scores.data(), 10);
  EXPECT_EQ(result.pFit, gumbelUpperTail(result.realScore, fit.mu, fit.beta));
  ASSERT_EQ(result.presenceP.size(), 4u);
  EXPECT_EQ(result.shuffleOrder, 1);
}

// The presence model of a sequence is estimated from the others, so with a single sequence there
// is nothing to estimate it from and presenceP stays empty.
TEST(AssessSignificance, ReportsProgressAndSkipsPresenceForOneSequence) {
  auto data = std::make_shared<DataSet>(makeDataSet(testParameters(1, 5, 4, 2), {kPlanted[0]}));
  data->parameters.IterationNumber = 20;
  ChainPlan plan;
  plan.seed = 1;
  std::ostringstream out, err;
  const ChainRun run = runChains(data, plan, out);
  SignificancePlan null;
  null.replicates = 3;
  const Significance result = assessSignificance(data, run, plan, null, err);
  EXPECT_TRUE(result.presenceP.empty());
  EXPECT_FALSE(result.fit.valid);
  // NaN is unequal even to itself, so an equality check could not test this value.
  EXPECT_TRUE(std::isnan(result.pFit));
  EXPECT_EQ(err.str(),
            "KELVOR: null replicates done 1 of 3\nKELVOR: null replicates done 2 of 3\nKELVOR: null replicates done 3 of 3\n");
}

TEST(AssessSignificance, TheRunAndItsReplicatesOnOnePoolAreTheRunThenItsAssessment) {
  auto data = std::make_shared<DataSet>(makeDataSet(testParameters(4, 5, 4, 2), kPlanted));
  data->parameters.IterationNumber = 60;
  SignificancePlan null;
  null.replicates = 9;
  null.shuffleOrder = 2;
  for (const int chains : {1, 3}) {
    ChainPlan plan;
    plan.search.chains = chains;
    plan.search.threads = 1;
    plan.seed = 11;
    std::ostringstream out, err;
    const ChainRun run = runChains(data, plan, out);
    const Significance alone = assessSignificance(data, run, plan, null, err);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE("chains " + std::to_string(chains) + ", threads " + std::to_string(threads));
      // Only the thread count changes from the plan of the separate run, which was made on one
      // thread. The printed text must match too, so the order of the output may not depend on the
      // threads.
      plan.search.threads = threads;
      std::ostringstream togetherOut, togetherErr;
      const AssessedRun together = runWithSignificance(data, plan, null, togetherOut, togetherErr);
      ASSERT_EQ(together.run.chains.size(), run.chains.size());
      EXPECT_EQ(together.run.reported, run.reported);
      EXPECT_EQ(together.run.best().best.bestSegmentStart, run.best().best.bestSegmentStart);
      EXPECT_EQ(together.run.best().best.maxLogPosterior, run.best().best.maxLogPosterior);
      EXPECT_EQ(together.significance.scores, alone.scores);
      EXPECT_EQ(together.significance.pEmpirical, alone.pEmpirical);
      EXPECT_EQ(together.significance.presenceScore, alone.presenceScore);
      EXPECT_EQ(together.significance.presenceP, alone.presenceP);
      EXPECT_EQ(togetherOut.str(), out.str());
      EXPECT_EQ(togetherErr.str(), err.str());
    }
  }
}

TEST(BestSegmentScore, OnBothStrandsIsTheBetterStrandsBest) {
  // Sequence 0's copies of ACCTG (the others hold them too) read on its reverse strand: with
  // two strands its presence score is the best segment of its reverse complement, above the
  // forward one; with one strand, the forward one.
  const std::string unit = "ACCTG", array = unit + unit + unit + unit;
  const std::vector<std::string> lines{reverseComplementText("TTAGC" + array + "GATCA"), "GG" + array + "TA",
                                       "C" + array + "AAT"};
  Chain chain = onBothStrands(testChain(lines, 5, 6, 1, 0, 3));
  // Start 2 lies just after GG and start 1 just after C. Three zero gaps make four adjacent
  // copies, so both segments cover their whole array and the model learns ACCTG. Sequence 0 needs
  // no placement, as the model leaves it out.
  placeStrandSegment(chain, 1, 0, 2, {0, 0, 0});
  placeStrandSegment(chain, 2, 0, 1, {0, 0, 0});
  BestState best = chain.best;
  recordBestSegments(chain.state, best);
  const DataSet& data = *chain.data;
  const ModelEstimate model = presenceModel(data, best, 0);
  const int L = data.sequenceLength[0];
  const double forward = bestSegmentScore(data, data.codes[0].data(), L, model);
  const double reverse = bestSegmentScore(data, data.reverseCodes[0].data(), L, model);
  // The wide margin makes the next check meaningful: if both strands scored about the same,
  // equality with the reverse score would say little about which strand was chosen.
  EXPECT_GT(reverse, forward + 10.0);
  // The call is handed the forward codes, yet must return the score of the reverse strand.
  EXPECT_EQ(bestSegmentScoreOnStrands(data, data.codes[0].data(), L, model), reverse);
  const Chain oneStrand = testChain(lines, 5, 6, 1, 0, 3);
  EXPECT_EQ(bestSegmentScoreOnStrands(*oneStrand.data, oneStrand.data->codes[0].data(), L, model), forward);
}
