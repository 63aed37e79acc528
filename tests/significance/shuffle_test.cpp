#include "significance/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/alphabet.h"
#include "test_support.h"

namespace {

// Counts of every window of k bytes, outside bytes included.
std::map<std::string, int> kletCounts(const std::string& sequence, int k) {
  std::map<std::string, int> counts;
  for (int i = 0; i + k <= static_cast<int>(sequence.size()); ++i) ++counts[sequence.substr(i, k)];
  return counts;
}

// Every arrangement of the letters of `word` (all inside the alphabet) with its first k - 1
// letters and its k-let counts, by enumerating the distinct permutations.
std::vector<std::string> arrangementsOf(const std::string& word, int k) {
  const std::map<std::string, int> counts = kletCounts(word, k);
  std::string letters = word;
  std::sort(letters.begin(), letters.end());
  std::vector<std::string> found;
  do {
    if (letters.compare(0, k - 1, word, 0, k - 1) == 0 && kletCounts(letters, k) == counts)
      found.push_back(letters);
  } while (std::next_permutation(letters.begin(), letters.end()));
  return found;
}

// Pearson's statistic of counts against count * probability[i].
double chiSquare(const std::vector<int>& counts, const std::vector<double>& probability, int total) {
  double statistic = 0.0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double e = total * probability[i];
    statistic += (counts[i] - e) * (counts[i] - e) / e;
  }
  return statistic;
}

// A random sequence: letters of the alphabet, and with probability outsideRate one byte of
// `outside`, drawn by a generator seeded with `seed`.
std::string randomSequence(int SequenceType, int length, double outsideRate, const std::string& outside,
                           unsigned int seed) {
  std::mt19937 generator(seed);
  std::string sequence;
  for (int i = 0; i < length; ++i) {
    const double u = (generator() >> 8) / 16777216.0;
    if (u < outsideRate)
      sequence += outside[generator() % outside.size()];
    else
      sequence += letterName(static_cast<int>(generator() % alphabetSize(SequenceType)), SequenceType);
  }
  return sequence;
}

}  // namespace

TEST(UniformIndex, RejectsTheValuesAboveTheLastWholeCycle) {
  // 2^31 mod 3 = 2: the two top values are rejected. 2^31 mod 2^30 = 0: none is.
  // n = 2^31 - 1 rejects only 2^31 - 1. n = 1 makes no draw.
  struct Case { int n; std::vector<int> values; int index, draws; };
  for (const Case& t : {Case{3, {2147483647, 2147483646, 2147483645}, 2, 3}, Case{3, {7}, 1, 1},
                        Case{1 << 30, {2147483647}, (1 << 30) - 1, 1},
                        Case{2147483647, {2147483647, 2147483646}, 2147483646, 2},
                        Case{10, {2147483647, 2147483640, 2147483639}, 9, 3}, Case{1, {5}, 0, 0}}) {
    SCOPED_TRACE("n " + std::to_string(t.n));
    const RandomStream start = scriptedStream(t.values);
    RandomStream stream = start;
    EXPECT_EQ(uniformIndex(stream, t.n), t.index);
    EXPECT_TRUE(sameStream(stream, advancedStream(start, t.draws)));
  }
}

TEST(ShuffleSequence, MakesTheDocumentedDrawsInOrder) {
  // Worked by hand from the header's description.
  // "ACGT", k = 1: i = 3 takes 5 mod 4 = 1 (ATGC), i = 2 takes 1 mod 3 = 1 (AGTC), i = 1 takes 0 (GATC).
  // "ACnGT", k = 1: the run AC keeps 1 mod 2 = 1, the run GT swaps on 0.
  // "ACAGA", k = 2: vertices A C G; C and G have one out-edge each (no draws); the final
  //   vertex A lists AC then AG, and one draw permutes them: 0 swaps (AG first), 1 keeps.
  // "CACAT", k = 2: vertices C A T, t = T; C lists CA (at 0), CA (at 2); A lists AC, AT.
  //   Wilson from C: 0 takes CA at 0, 0 at A takes AC back to C, 1 takes CA at 2, 1 at A
  //   takes AT into the tree: four draws; from the values 1, 1 the first walk reaches T at
  //   once: two draws. The one arrangement either way.
  struct Case { std::string sequence; int k; std::vector<int> values; std::string shuffled; int draws; };
  for (const Case& t : {Case{"ACGT", 1, {5, 1, 0}, "GATC", 3}, Case{"ACnGT", 1, {1, 0}, "ACnTG", 2},
                        Case{"ACAGA", 2, {0}, "AGACA", 1}, Case{"ACAGA", 2, {1}, "ACAGA", 1},
                        Case{"CACAT", 2, {0, 0, 1, 1}, "CACAT", 4}, Case{"CACAT", 2, {1, 1}, "CACAT", 2}}) {
    SCOPED_TRACE(t.sequence + " k " + std::to_string(t.k));
    const RandomStream start = scriptedStream(t.values);
    RandomStream stream = start;
    EXPECT_EQ(shuffleSequence(t.sequence, 0, t.k, stream), t.shuffled);
    EXPECT_TRUE(sameStream(stream, advancedStream(start, t.draws)));
  }
}

TEST(ShuffleSequence, KeepsTheKletCountsAndTheOutsideBytes) {
  // Random inputs of both alphabets, with bytes outside the alphabet (lower case, N, X, gaps)
  // scattered or absent. The k-let counts of the whole sequence are compared, windows over
  // outside bytes included; for k >= 2 the (k-1)-let counts must follow, and a long run
  // must actually change.
  struct Case { int SequenceType; int length; double outsideRate; std::string outside; int k; };
  const std::vector<Case> cases = {
      {0, 300, 0.0, "N", 1},     {0, 300, 0.05, "Nn-", 1},   {1, 300, 0.05, "XBZ*x", 1},
      {0, 300, 0.0, "N", 2},     {0, 300, 0.05, "Nacgt", 2}, {1, 300, 0.03, "XBJ", 2},
      {0, 300, 0.0, "N", 3},     {0, 300, 0.04, "N-", 3},    {1, 400, 0.02, "X*", 3},
      {0, 500, 0.02, "Nn", 5},   {1, 200, 0.01, "X", 4},     {0, 60, 0.3, "N", 2}};
  for (const Case& t : cases)
    for (unsigned int seed : {1u, 2u, 3u}) {
      const std::string input = randomSequence(t.SequenceType, t.length, t.outsideRate, t.outside, seed);
      SCOPED_TRACE("k " + std::to_string(t.k) + " type " + std::to_string(t.SequenceType) + " seed " +
                   std::to_string(seed) + ": " + input);
      RandomStream stream = seedStream(seed);
      const std::string shuffled = shuffleSequence(input, t.SequenceType, t.k, stream);
      ASSERT_EQ(shuffled.size(), input.size());
      for (std::size_t i = 0; i < input.size(); ++i) {
        if (letterCode(input[i], t.SequenceType) == alphabetSize(t.SequenceType)) {
          ASSERT_EQ(shuffled[i], input[i]) << "outside byte moved at " << i;
        }
      }
      EXPECT_EQ(kletCounts(shuffled, t.k), kletCounts(input, t.k));
      if (t.k >= 2) {
        EXPECT_EQ(kletCounts(shuffled, t.k - 1), kletCounts(input, t.k - 1));
      }
      if (t.outsideRate == 0.0) {
        EXPECT_NE(shuffled, input);
      }
    }
}

TEST(ShuffleSequence, LeavesRunsShorterThanKAndOutsideBytesAlone) {
  struct Case { std::string sequence; int SequenceType; int k; };
  for (const Case& t : {Case{"ACGnnAC", 0, 4}, Case{"ACGT", 0, 5}, Case{"acgtacgt", 0, 1},
                        Case{"NNNN", 0, 2}, Case{"A", 0, 1}, Case{"", 0, 2}, Case{"MKVnLL", 1, 4},
                        Case{"BJOUXZ", 1, 1}}) {
    SCOPED_TRACE(t.sequence + " k " + std::to_string(t.k));
    const RandomStream start = seedStream(11);
    RandomStream stream = start;
    EXPECT_EQ(shuffleSequence(t.sequence, t.SequenceType, t.k, stream), t.sequence);
    EXPECT_TRUE(sameStream(stream, start)) << "a draw was made";
  }
}

TEST(ShuffleSequence, IsUniformOverTheArrangementsWithTheSameKletCounts) {
  // Small words whose arrangements (same first k - 1 letters, same k-let counts) are
  // enumerated; 1000 shuffles per arrangement, so every expected count is 1000. Every
  // arrangement must be reached, none outside them, and Pearson's statistic (K - 1 degrees
  // of freedom) must stay below its upper 1e-4 point, fixed in advance:
  // chi-square 0.9999 quantiles, 59 df 108.16, 11 df 37.37, 9 df 33.72, 5 df 25.74.
  // The k >= 2 words have self-loops and parallel edges (AACATAAT) and arrangements with 4 to
  // 6 different trees of last exits, unevenly shared (CTATATCCA: 2, 4 and 4 arrangements), so
  // keeping the input's own last exits, or drawing trees without their edge multiplicities,
  // misses arrangements or weights them unevenly.
  // The same statistic must reject the expectation tilted linearly by +-20 % across the
  // arrangements (for K = 6 its mean is about 1000 K 0.4^2 / 12 = 80 > 25.74).
  struct Case { std::string word; int SequenceType; int k; int arrangements; double critical; };
  for (const Case& t : {Case{"AACGT", 0, 1, 60, 108.16}, Case{"AACATAAT", 0, 2, 12, 37.37},
                        Case{"ATGATAGT", 0, 2, 10, 33.72}, Case{"CTATATCCA", 0, 2, 10, 33.72},
                        Case{"MKMLKMLM", 1, 2, 6, 25.74}, Case{"TAATATTAT", 0, 3, 6, 25.74}}) {
    const unsigned int seed = 2024;
    SCOPED_TRACE(t.word + " k " + std::to_string(t.k) + " seed " + std::to_string(seed));
    const std::vector<std::string> all = arrangementsOf(t.word, t.k);
    ASSERT_EQ(static_cast<int>(all.size()), t.arrangements);
    std::map<std::string, int> seen;
    const int total = 1000 * t.arrangements;
    RandomStream stream = seedStream(seed);
    for (int r = 0; r < total; ++r) ++seen[shuffleSequence(t.word, t.SequenceType, t.k, stream)];
    std::vector<int> counts;
    for (const std::string& a : all) {
      EXPECT_GT(seen[a], 0) << a << " never reached";
      counts.push_back(seen[a]);
    }
    ASSERT_EQ(seen.size(), all.size()) << "a shuffle outside the arrangements";
    const int K = t.arrangements;
    EXPECT_LT(chiSquare(counts, std::vector<double>(K, 1.0 / K), total), t.critical);
    std::vector<double> tilted(K);
    for (int i = 0; i < K; ++i) tilted[i] = (1.0 + 0.4 * (static_cast<double>(i) / (K - 1) - 0.5)) / K;
    EXPECT_GT(chiSquare(counts, tilted, total), t.critical);
  }
}

TEST(ShuffleSequence, TheUniformityStatisticCatchesTheSwapWithAnyPosition) {
  // The classic wrong Fisher-Yates (swap position i with any of the m positions) gives some
  // arrangements of "AACGT" more often than others; the test above must see it.
  const std::string word = "AACGT";
  const std::vector<std::string> all = arrangementsOf(word, 1);
  std::map<std::string, int> seen;
  const int total = 60000;
  RandomStream stream = seedStream(2024);
  for (int r = 0; r < total; ++r) {
    std::string s = word;
    for (int i = 4; i >= 1; --i) std::swap(s[i], s[uniformIndex(stream, 5)]);
    ++seen[s];
  }
  std::vector<int> counts;
  for (const std::string& a : all) counts.push_back(seen[a]);
  EXPECT_GT(chiSquare(counts, std::vector<double>(60, 1.0 / 60), total), 108.16);
}

TEST(ShuffleSequence, IsReproducibleFromTheStreamState) {
  const std::string input = randomSequence(0, 400, 0.02, "N", 5);
  for (int k : {1, 2, 3}) {
    SCOPED_TRACE("k " + std::to_string(k));
    RandomStream first = seedStream(77), second = seedStream(77), other = seedStream(78);
    const std::string a = shuffleSequence(input, 0, k, first);
    EXPECT_EQ(shuffleSequence(input, 0, k, second), a);
    EXPECT_TRUE(sameStream(first, second));
    EXPECT_NE(shuffleSequence(input, 0, k, other), a);
  }
}
