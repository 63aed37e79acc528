/*
 * Scores segment placements with scoreJointPosterior and checks the log posterior, the model
 * estimate and the best-state record it leaves in the chain. A two-column example has values
 * simple enough to derive on paper, and random states are compared with a log-gamma formula built
 * from letters recounted off the lines. The record's information can be formed during scoring or
 * later by completeBestInformation, so several tests run both ways and demand identical doubles.
 * Segments are placed before scoring, because the score reads the chain's running totals.
 */
#include "model/joint_posterior.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "test_support.h"

namespace {

// DNA, W = 2, the line ACGT, one copy at `start`: the state scored by hand below.
Chain workedExample(int start, double Epsilon_1) {
  Chain chain = testChain({"ACGT"}, 2, 3, 1, 0, 1, Epsilon_1, 0.5);
  placeSegment(chain, 0, start, {});
  // Iteration 0 makes the first scoring record its state as the best whatever the stored maximum,
  // so one call is enough to fill chain.best.
  chain.state.iteration = 0;
  chain.state.information = 0.0;
  return chain;
}

std::string randomLine(std::mt19937& random, int length, const std::string& letters) {
  std::string line;
  for (int x = 0; x < length; ++x) line += letters[random() % letters.size()];
  return line;
}

// A random state: random lines (a few characters outside the alphabet) and random
// segments that satisfy the invariants.
Chain randomState(unsigned int seed, int SequenceType) {
  std::mt19937 random(seed);
  const std::string letters = SequenceType == 1 ? "ACDEFGHIKLMNPQRSTVWYX" : "ATCGATCGATCGN";
  // The ranges are 2 to 5 lines, width 1 to 6, 1 to 5 copies and gaps of 0 to 3. The draws come in
  // a fixed order, so a seed reproduces its state.
  const int N = 2 + random() % 4, W = 1 + random() % 6, M = 1 + random() % 5, G = random() % 4;
  std::vector<std::string> lines;
  // The shortest possible line still holds M copies with M - 1 gaps of full length G. With W = 3,
  // M = 2, G = 1 that is 7 characters, exactly the largest extent, so the modulus that picks the
  // start below is at least 1.
  for (int j = 0; j < N; ++j) lines.push_back(randomLine(random, M * W + (M - 1) * G + random() % 40, letters));
  Chain chain = testChain(lines, W, M, G, SequenceType, seed, 0.3 + (random() % 100) / 50.0, 0.7);
  for (int j = 0; j < N; ++j) {
    // One gap fewer than copies: a size of 0 to M - 1 gives 1 to M copies, and an empty vector
    // means a single copy.
    std::vector<int> gaps(random() % M);
    for (int& g : gaps) g = random() % (G + 1);
    int extent = W * static_cast<int>(gaps.size() + 1);
    for (int g : gaps) extent += g;
    placeSegment(chain, j, random() % (chain.data->sequenceLength[j] - extent + 1), gaps);
  }
  return chain;
}

}  // namespace

TEST(JointPosterior, ScoresTheWorkedExample) {
  for (const double Epsilon_1 : {0.5, 1.0, 3.0}) {
    Chain chain = workedExample(0, Epsilon_1);
    chain.informationEveryIteration = true;
    // With one count added per letter, each column has counts 2, 1, 1, 1 and contributes -log 24,
    // the background with counts 1, 2, 1, 2 contributes -log 120, and the three normalisers
    // contribute 3 log 6. Together that is 216 / (576 * 120) = 1 / 320, times Epsilon_1 for the
    // one copy.
    scoreJointPosterior(chain);
    // About fifteen additions of terms below 6 to partial sums below 16: each rounds by at
    // most 1.8e-15, and each log is good to half an ulp, so the error stays below 1e-13.
    EXPECT_NEAR(chain.state.logPosterior, std::log(Epsilon_1) - std::log(320.0), 1e-13);
    // Percentages from those counts: the letter seen in a column gets 2 / 5, the others 1 / 5. The
    // matrix is stored letter by letter with W = 2 entries each, hence a * 2 + column; A is letter
    // 0 and C is letter 2.
    const double column0[] = {40, 20, 20, 20}, column1[] = {20, 20, 40, 20};
    const double background[] = {100.0 / 6, 200.0 / 6, 100.0 / 6, 200.0 / 6};
    for (int a = 0; a < 4; ++a) {
      EXPECT_DOUBLE_EQ(chain.state.model.motifMatrix[a * 2 + 0], column0[a]) << "letter " << a;
      EXPECT_DOUBLE_EQ(chain.state.model.motifMatrix[a * 2 + 1], column1[a]) << "letter " << a;
      EXPECT_DOUBLE_EQ(chain.state.model.background[a], background[a]) << "letter " << a;
    }
    // Each column sums count * log(motif / background) = 2 log 2.4 + 2 log 0.6 + log 1.2 = 5 log
    // 1.2, and there are two columns. Dividing by A - 1 = 3 and W = 2 gives the value per
    // parameter.
    EXPECT_NEAR(chain.state.information, 10 * std::log(1.2), 1e-13);
    EXPECT_NEAR(chain.best.informationPerParameter, 0.303869, 5e-7);
    EXPECT_NEAR(chain.best.informationPerParameter, 10 * std::log(1.2) / 3 / 2, 1e-14);
    // Formed when asked for, the record's information is the same double.
    Chain deferred = workedExample(0, Epsilon_1);
    scoreJointPosterior(deferred);
    // The state began with information 0.0, so NaN shows that scoring marked it as not computed
    // instead of leaving a stale number.
    EXPECT_TRUE(std::isnan(deferred.state.information));
    EXPECT_EQ(deferred.best.informationPerParameter, 0.0);
    completeBestInformation(deferred);
    EXPECT_EQ(deferred.best.informationPerParameter, chain.best.informationPerParameter);
  }
}

TEST(JointPosterior, EveryPlacementOfTheWorkedExampleScoresTheSame) {
  Chain first = workedExample(0, 0.5);
  scoreJointPosterior(first);
  // Starts 0 to 2 are all that fit a width of 2 in four characters. Every start covers two
  // different letters once each, so the counts are only permuted among the letters and the score
  // cannot change.
  for (int start = 1; start <= 2; ++start) {
    Chain chain = workedExample(start, 0.5);
    scoreJointPosterior(chain);
    EXPECT_DOUBLE_EQ(chain.state.logPosterior, first.state.logPosterior) << "start " << start;
  }
}

TEST(JointPosterior, ScoreMatchesTheFormulaWithLogGamma) {
  for (const int SequenceType : {0, 1})
    for (unsigned int seed = 1; seed <= 40; ++seed) {
      Chain chain = randomState(seed, SequenceType);
      // The added count of 1 per letter is built into both tables from the start. k is laid out by
      // position and then letter, unlike motifMatrix, so that each column is a contiguous block
      // for adder.
      const int A = chain.data->A, W = chain.data->W, N = chain.data->N;
      // Counts from the lines themselves, not from the running totals.
      std::vector<int> k(W * A, 1), outside(A, 1);
      int C = 0, G = 0, L = 0;
      for (int j = 0; j < N; ++j) {
        const std::string& line = chain.data->sequences[j];
        L += chain.data->sequenceLength[j];
        for (char x : line) adder(outside.data(), x, SequenceType);
        C += chain.state.copyNumber[j];
        G += getGapNumber(gapsOf(*chain.data, chain.state, j), chain.data->gapCount(j));
        for (int c = 1; c <= chain.state.copyNumber[j]; ++c)
          for (int p = 0; p < W; ++p) {
            // Copies are numbered from 1 in getUnitPosition, whose result is an offset from the
            // segment start.
            const char x = line[chain.state.segmentStart[j] + getUnitPosition(gapsOf(*chain.data, chain.state, j), c, W) + p];
            adder(k.data() + p * A, x, SequenceType);
          }
      }
      std::vector<double> terms;
      for (int p = 0; p < W; ++p) {
        for (int a = 0; a < A; ++a) terms.push_back(std::lgamma(k[p * A + a]));
        terms.push_back(-std::lgamma(C + A));
      }
      for (int a = 0; a < A; ++a) {
        int inCopies = 0;
        // The - 1 takes the added count back out, so outside[a] - inCopies below is the letters
        // outside the copies plus a single added count, and the argument of lgamma stays at least
        // 1.
        for (int p = 0; p < W; ++p) inCopies += k[p * A + a] - 1;
        terms.push_back(std::lgamma(outside[a] - inCopies));
      }
      terms.push_back(-std::lgamma(L - C * W + A));
      // Normaliser of the uniform priors, one lgamma(A) for each of the W columns and one for the
      // background.
      terms.push_back((W + 1) * std::lgamma(A));
      terms.push_back(C * std::log(chain.data->parameters.Epsilon_1));
      terms.push_back(G * std::log(chain.data->parameters.Epsilon_2));
      double direct = 0.0, magnitude = 0.0;
      for (double term : terms) {
        // The terms have both signs and partly cancel, so the rounding bound must scale with the
        // sum of their absolute values and not with the result.
        direct += term;
        magnitude += std::fabs(term);
      }
      // The running sum behind logfactorial(x) makes x - 1 roundings of at most half an ulp of
      // its final value; lgamma is good to a few ulps; adding T terms costs T more roundings.
      // So |error| <= eps * magnitude * (largest argument + T + 4).
      const double tolerance = DBL_EPSILON * magnitude * (L + A + terms.size() + 4);
      const double score =
          scoreColumnCounts(*chain.data, chain.state.columnTotals.data(), chain.state.totalCopies, chain.state.totalGaps,
                            chain.state.model.motifLetterTotal.data());
      EXPECT_NEAR(score, direct, tolerance) << "seed " << seed << " type " << SequenceType;
    }
}

TEST(JointPosterior, BestStateFollowsTiesAndNeverALowerScore) {
  Chain chain = randomState(11, 0);
  chain.state.iteration = 0;
  scoreJointPosterior(chain);
  const double score = chain.state.logPosterior;
  const std::vector<int> starts = chain.state.segmentStart, copies = chain.state.copyNumber, gaps = chain.state.gapLengths;

  // The third case sets the best one representable step above the score, the smallest lead that
  // must still block recording.
  struct Case { const char* what; int iteration; double best; bool records; };
  for (const Case& t : {Case{"iteration 0 records whatever the best so far", 0, score + 1e6, true},
                        Case{"an equal score records", 5, score, true},
                        Case{"a lower score leaves the best state", 5, std::nextafter(score, 1e300), false}}) {
    SCOPED_TRACE(t.what);
    // No start, copy number or gap length can be -7, so any entry still holding it was not written
    // by the scoring.
    std::fill(chain.best.bestSegmentStart.begin(), chain.best.bestSegmentStart.end(), -7);
    std::fill(chain.best.bestCopyNumber.begin(), chain.best.bestCopyNumber.end(), -7);
    std::fill(chain.best.bestGapLengths.begin(), chain.best.bestGapLengths.end(), -7);
    chain.best.informationPerParameter = -7.0;
    chain.best.maxLogPosterior = t.best;
    chain.state.iteration = t.iteration;
    chain.state.information = 0.0;
    chain.informationEveryIteration = true;
    // Copied after the sentinels are set, so both chains start equal and differ only in when the
    // information is formed.
    Chain deferred = chain;
    deferred.informationEveryIteration = false;
    scoreJointPosterior(chain);
    scoreJointPosterior(deferred);
    completeBestInformation(deferred);
    // In the case that records nothing, this also requires completeBestInformation to leave the -7
    // alone.
    EXPECT_EQ(deferred.best.informationPerParameter, chain.best.informationPerParameter);
    EXPECT_EQ(deferred.best.bestSegmentStart, chain.best.bestSegmentStart);
    EXPECT_EQ(chain.state.logPosterior, score);
    if (t.records) {
      EXPECT_EQ(chain.best.maxLogPosterior, score);
      EXPECT_EQ(chain.best.bestSegmentStart, starts);
      EXPECT_EQ(chain.best.bestCopyNumber, copies);
      EXPECT_EQ(chain.best.bestGapLengths, gaps);
      // Exact equality depends on dividing by A - 1 first and W second; dividing by the product
      // could round differently.
      EXPECT_EQ(chain.best.informationPerParameter, (chain.state.information / (chain.data->A - 1)) / chain.data->W);
    } else {
      EXPECT_EQ(chain.best.maxLogPosterior, t.best);
      EXPECT_EQ(chain.best.bestSegmentStart, std::vector<int>(chain.data->N, -7));
      EXPECT_EQ(chain.best.bestCopyNumber, std::vector<int>(chain.data->N, -7));
      EXPECT_EQ(chain.best.informationPerParameter, -7.0);
      // The model is still the all-sequence estimate of the current state.
      EXPECT_NE(chain.state.model.motifMatrix[0], 0.0);
    }
  }
}
