// Segments on either strand (--strands=both): the joint posterior and the leave-one-out model
// against a scorer that reads every copy off the line itself, the symmetries of reading every
// segment from the other strand and of giving a line the other way round, the location
// sampling's draw over both strands, the periodic starts on a reversed array, and the running
// totals through whole iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/periodic_start.h"
#include "model/segment_update.h"
#include "sampler/iteration.h"
#include "sampler/search_method.h"
#include "test_support.h"

namespace {

// The letters of sequence j's copies as read on its strand, and the positions of the line
// (as given) they cover, from the line's text alone.
struct ReadCopies {
  std::vector<std::string> copies;
  std::vector<bool> covered;
};

ReadCopies readCopies(const Chain& chain, int j) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  const std::string& line = data.sequences[j];
  const int L = static_cast<int>(line.size()), W = data.W;
  ReadCopies read{{}, std::vector<bool>(L, false)};
  const std::string text = state.strand[j] == 0 ? line : reverseComplementText(line);
  for (int c = 1; c <= state.copyNumber[j]; ++c) {
    const int at = state.segmentStart[j] + getUnitPosition(gapsOf(data, state, j), c, W);
    read.copies.push_back(text.substr(at, W));
    for (int p = 0; p < W; ++p) read.covered[state.strand[j] == 0 ? at + p : L - 1 - (at + p)] = true;
  }
  return read;
}

// The joint posterior of model/joint_posterior.h with two strands, every count taken from the
// text: column counts of the copies as read; the background of either strand, letter pairs A/T
// and C/G of the lines outside the copies, each letter half its pair's share.
double referenceLogPosterior(const Chain& chain) {
  const DataSet& data = *chain.data;
  const int A = data.A, W = data.W;
  std::vector<int> column(static_cast<std::size_t>(W) * A, 0), background(A, 0);
  int copies = 0, gapLetters = 0;
  for (int j = 0; j < data.N; ++j) {
    const ReadCopies read = readCopies(chain, j);
    for (const std::string& copy : read.copies) {
      ++copies;
      for (int p = 0; p < W; ++p) {
        const int a = letterCode(copy[p], 0);
        if (a < A) ++column[p * A + a];
      }
    }
    for (int x = 0; x < data.sequenceLength[j]; ++x) {
      const int a = letterCode(data.sequences[j][x], 0);
      if (!read.covered[x] && a < A) ++background[a];
    }
    gapLetters += getGapNumber(gapsOf(data, chain.state, j), data.gapCount(j));
  }
  double score = 0.0;
  for (int p = 0; p < W; ++p) {
    for (int a = 0; a < A; ++a) score += std::lgamma(column[p * A + a] + 1.0);
    score -= std::lgamma(copies + A);
  }
  const int outside = data.totalLength - copies * W;
  for (const char* pair : {"AT", "CG"})
    score += std::lgamma(background[letterCode(pair[0], 0)] + background[letterCode(pair[1], 0)] + 1.0);
  score -= std::lgamma(outside + 2.0) + outside * std::log(2.0);
  score += W * std::lgamma(A);
  score += copies * std::log(data.parameters.Epsilon_1) + gapLetters * std::log(data.parameters.Epsilon_2);
  return score + data.N * std::log(0.5);
}

const std::vector<std::string> kLines{"ACGTTGCAAGGCTTGCAATGCAAGTNNACG", "TTGCATTGCAAGGACGTTGCA", "CCGTAGCTTGCAATGCAAC"};

// A random segment on a random strand in every line.
void placeRandomStrandSegments(Chain& chain, std::mt19937& random) {
  const DataSet& data = *chain.data;
  for (int j = 0; j < data.N; ++j) {
    std::vector<int> gaps;
    int extent = data.W;
    while (static_cast<int>(gaps.size()) + 1 < data.M && random() % 2 == 0) {
      const int g = static_cast<int>(random() % (data.G + 1));
      if (extent + g + data.W > data.sequenceLength[j]) break;
      gaps.push_back(g);
      extent += g + data.W;
    }
    const int start = static_cast<int>(random() % (data.sequenceLength[j] - extent + 1));
    placeStrandSegment(chain, j, static_cast<int>(random() % 2), start, gaps);
  }
}

}  // namespace

TEST(BothStrands, TheJointPosteriorReadsEveryCopyOnItsStrand) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 40; ++trial) {
    Chain chain = onBothStrands(testChain(kLines, 4, 3, 2, 0, 1));
    placeRandomStrandSegments(chain, random);
    EXPECT_NEAR(currentLogPosterior(*chain.data, chain.state), referenceLogPosterior(chain), 1e-9)
        << "trial " << trial;
  }
}

TEST(BothStrands, EverySegmentReadFromTheOtherStrandScoresTheSame) {
  // The motif read the other way round is the same model: columns reversed, letters paired.
  std::mt19937 random(8);
  for (int trial = 0; trial < 20; ++trial) {
    Chain chain = onBothStrands(testChain(kLines, 5, 3, 2, 0, 1));
    placeRandomStrandSegments(chain, random);
    scoreJointPosterior(chain);
    recordBestSegments(chain.state, chain.best);
    const BestState other = otherStrandState(*chain.data, chain.best);
    Chain flipped = chain;
    flipped.state.segmentStart = other.bestSegmentStart;
    flipped.state.strand = other.bestStrand;
    flipped.state.gapLengths = other.bestGapLengths;
    recountTotals(flipped);
    EXPECT_EQ(segmentInvariantViolation(flipped), "");
    EXPECT_NEAR(currentLogPosterior(*flipped.data, flipped.state), currentLogPosterior(*chain.data, chain.state),
                1e-9);
    const BestState back = otherStrandState(*chain.data, other);
    EXPECT_EQ(back.bestSegmentStart, chain.best.bestSegmentStart);
    EXPECT_EQ(back.bestGapLengths, chain.best.bestGapLengths);
    EXPECT_EQ(back.bestStrand, chain.best.bestStrand);
  }
}

TEST(BothStrands, ALineGivenTheOtherWayRoundScoresTheSame) {
  // Line 1 given as its reverse complement, its segment read on the other strand: the same
  // state, the same score, whichever way each sequence was given.
  std::mt19937 random(13);
  std::vector<std::string> reversed = kLines;
  reversed[1] = reverseComplementText(kLines[1]);
  for (int trial = 0; trial < 20; ++trial) {
    Chain chain = onBothStrands(testChain(kLines, 4, 3, 2, 0, 1));
    placeRandomStrandSegments(chain, random);
    Chain other = onBothStrands(testChain(reversed, 4, 3, 2, 0, 1));
    for (int j = 0; j < 3; ++j) {
      const int* held = gapsOf(*chain.data, chain.state, j);
      const std::vector<int> gaps(held, held + chain.state.copyNumber[j] - 1);
      placeStrandSegment(other, j, chain.state.strand[j] ^ (j == 1), chain.state.segmentStart[j], gaps);
    }
    EXPECT_NEAR(currentLogPosterior(*other.data, other.state), currentLogPosterior(*chain.data, chain.state), 1e-9);
  }
}

TEST(BothStrands, TheLeaveOneOutBackgroundLosesTheLettersOfTheLine) {
  // Sequence 1's segment on the reverse strand: the model without sequence 0 counts its copies'
  // letters as read in the motif, and takes the line's own letters out of the background (of
  // either strand: A and T alike, C and G alike).
  Chain chain = onBothStrands(testChain(kLines, 4, 3, 2, 0, 1));
  placeStrandSegment(chain, 1, 1, 2, {1});
  placeStrandSegment(chain, 2, 0, 5, {});
  countSegment(*chain.data, chain.state, 0, -1);
  estimateLeaveOneOut(*chain.data, chain.state, 0);
  const ReadCopies reverse = readCopies(chain, 1), forward = readCopies(chain, 2);
  std::vector<int> outside(4, 0);
  int length = 0;
  for (int j = 1; j <= 2; ++j) {
    const std::vector<bool>& covered = (j == 1 ? reverse : forward).covered;
    for (int x = 0; x < chain.data->sequenceLength[j]; ++x) {
      const int a = letterCode(kLines[j][x], 0);
      if (!covered[x] && a < 4) ++outside[a];
    }
    length += chain.data->sequenceLength[j];
  }
  for (int a = 0; a < 4; ++a)
    EXPECT_DOUBLE_EQ(chain.state.model.background[a],
                     (outside[a] + outside[complementCode(a)] + 1.0) / (length - 3 * 4 + 2) * 50.0);
  const std::string read = reverse.copies[0] + reverse.copies[1] + forward.copies[0];
  for (int a = 0; a < 4; ++a) {
    int count = 0;
    for (int c = 0; c < 3; ++c) count += letterCode(read[c * 4 + 1], 0) == a;
    EXPECT_DOUBLE_EQ(chain.state.model.motifMatrix[a * 4 + 1], (count + 1.0) / (3 + 4) * 100.0);
  }
  // The same for a letter and its complement: a copy read either way meets one background.
  for (int a = 0; a < 4; ++a)
    EXPECT_EQ(chain.state.model.background[a], chain.state.model.background[complementCode(a)]);
}

TEST(BothStrands, TheLocationSamplingDrawsStrandAndStartByTheirWeights) {
  // Two copies, gap 1, on a line of 14 letters beside a fixed model: 9 starts on each strand,
  // drawn with probability proportional to the product of motif / background ratios of the
  // copies as read (segmentLogWeight, without its constant prior terms). 20000 draws against
  // the enumeration; the bound is the chi-square quantile at z = 4.75 (upper tail 1e-6).
  Chain chain = onBothStrands(testChain({"ACGGTTACGTAGCA", "GGTACGTCGA", "ACGTTTACGA"}, 4, 3, 1, 0, 5));
  placeStrandSegment(chain, 1, 1, 0, {});
  placeStrandSegment(chain, 2, 0, 2, {});
  placeSegment(chain, 0, 0, {1});
  countSegment(*chain.data, chain.state, 0, -1);
  estimateLeaveOneOut(*chain.data, chain.state, 0);
  fillLookupTables(*chain.data, chain.state.model, chain.work);
  const int starts = 14 - (2 * 4 + 1) + 1;
  std::vector<double> weight;
  double total = 0.0;
  for (int strand = 0; strand < 2; ++strand)
    for (int s = 0; s < starts; ++s) {
      weight.push_back(std::exp(segmentLogWeight(chain, 0, s, {1}, strand)));
      total += weight.back();
    }
  const int draws = 20000;
  std::vector<int> seen(weight.size(), 0);
  for (int n = 0; n < draws; ++n) {
    chain.state.segmentStart[0] = -1;
    sampleLocationOnTables(chain, 0);
    dropPendingLocationTerms(chain);
    if (chain.state.segmentStart[0] >= 0) ++seen[chain.state.strand[0] * starts + chain.state.segmentStart[0]];
  }
  double statistic = 0.0;
  int drawn = 0;
  for (int s : seen) drawn += s;
  for (std::size_t k = 0; k < weight.size(); ++k) {
    const double expected = drawn * weight[k] / total;
    statistic += (seen[k] - expected) * (seen[k] - expected) / expected;
  }
  const int df = static_cast<int>(weight.size()) - 1;
  const double a = 2.0 / (9.0 * df);
  EXPECT_LT(statistic, df * std::pow(1.0 - a + 4.75 * std::sqrt(a), 3.0));
  EXPECT_GT(seen[starts + 3] + seen[3], 0);
}

TEST(BothStrands, APeriodicStartReadsAReversedArrayOnTheReverseStrand) {
  // (ACCGT) x 5 in the first line, its reverse complement (ACGGT) x 5 in the second: the second
  // run is read on the reverse strand, in the reference's phase.
  const std::string array = "ACCGTACCGTACCGTACCGTACCGT";
  const std::vector<std::string> lines{"TTGA" + array + "GATTGCA", "CAG" + reverseComplementText(array) + "TTAGC"};
  Chain chain = onBothStrands(testChain(lines, 5, 6, 0, 0, 2));
  ASSERT_GT(placePeriodicSegments(*chain.data, chain.state), 1);
  EXPECT_EQ(chain.state.strand[0], 0);
  EXPECT_EQ(chain.state.strand[1], 1);
  const ReadCopies first = readCopies(chain, 0), second = readCopies(chain, 1);
  EXPECT_EQ(first.copies.size(), 5u);
  EXPECT_EQ(second.copies, first.copies);
}

TEST(BothStrands, RunningTotalsFollowEveryStepOfBothSearches) {
  std::mt19937 random(21);
  for (const SearchMode search : {SearchMode::plain, SearchMode::thorough})
    for (int trial = 0; trial < 3; ++trial) {
      Chain chain = onBothStrands(withParameters(testChain(kLines, 3 + trial, 5, 2, 0, 30 + trial), [](RunParameters& run) {
        run.Epsilon_1 = 1.0;
        run.Epsilon_2 = 1.0;
      }));
      chain.search = search;
      placeRandomStrandSegments(chain, random);
      int reversed = 0;
      for (chain.state.iteration = 0; chain.state.iteration < 40; ++chain.state.iteration) {
        runIteration(chain);
        const std::vector<int> totals = chain.state.columnTotals;
        recountTotals(chain);
        ASSERT_EQ(totals, chain.state.columnTotals) << "iteration " << chain.state.iteration;
        ASSERT_EQ(segmentInvariantViolation(chain), "");
        EXPECT_NEAR(currentLogPosterior(*chain.data, chain.state), referenceLogPosterior(chain), 1e-9);
        for (int j = 0; j < chain.data->N; ++j) reversed += chain.state.strand[j];
      }
      EXPECT_GT(reversed, 0) << "the reverse strand is visited";
    }
}
