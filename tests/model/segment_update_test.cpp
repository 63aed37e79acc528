// The whole-segment update against the plain enumeration of every segment of a short line.
#include "model/segment_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/segment.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "test_support.h"

namespace {

struct Candidate {
  int start;
  std::vector<int> gaps;
  int strand = 0;
};

// Every segment of sequence i that fits its line: 1 .. K copies (K = min(M, gap entries +
// 1)), gaps 0 .. G.
std::vector<Candidate> everySegment(const Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const int K = std::min(data.M, data.gapCount(i) + 1), L = data.sequenceLength[i], W = data.W;
  std::vector<Candidate> all;
  std::vector<int> gaps;
  // From the copy at `last`, with `copies` copies so far.
  const auto extend = [&](const auto& self, int start, int last, int copies) -> void {
    all.push_back({start, gaps});
    if (copies == K) return;
    for (int g = 0; g <= data.G && last + 2 * W + g <= L; ++g) {
      gaps.push_back(g);
      self(self, start, last + W + g, copies + 1);
      gaps.pop_back();
    }
  };
  for (int start = 0; start + W <= L; ++start) extend(extend, start, start, 1);
  if (data.strands == 2) {
    const std::size_t forward = all.size();
    for (std::size_t k = 0; k < forward; ++k) all.push_back({all[k].start, all[k].gaps, 1});
  }
  return all;
}

// The chain with sequence i's letters left out and the tables filled from the model
// estimated without it, as the iteration prepares a sequence's steps.
void prepare(Chain& chain, int i) {
  countSegment(*chain.data, chain.state, i, -1);
  estimateLeaveOneOut(*chain.data, chain.state, i);
  fillLookupTables(*chain.data, chain.state.model, chain.work);
}

// Wilson-Hilferty approximation of the chi-square quantile of df degrees of freedom at the
// standard normal quantile z.
double chiSquareQuantile(int df, double z) {
  const double a = 2.0 / (9.0 * df);
  return df * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

struct ExactCase {
  const char* name;
  std::vector<std::string> lines;
  int W, M, G;
  double temperature = 1.0;
  int blockLength = 0;     // > 0: the line cut into blocks of that many positions
  char hugeLetter = 0;     // a letter whose motif/background ratio is set to hugeRatio in every column
  double hugeRatio = 1.0;
  int leastCells = 20;     // the spread the case must have
  int strands = 1;         // 2: segments on either strand, the second line's on the reverse one
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

class WholeSegment : public ::testing::TestWithParam<ExactCase> {};

// Draws 40000 segments and compares their frequencies with the enumerated probabilities.
// Cells expected below 5 are pooled. The bound is the chi-square quantile at z = 4.75 (an
// upper tail of 1e-6): a correct sampler fails it once in a million seeds, a wrong weight
// for any segment that carries 1% of the mass shifts the statistic by about 40000 * 0.01 *
// (relative error)^2, far beyond it for errors of 30% or more.
TEST_P(WholeSegment, DrawsEverySegmentWithItsConditionalProbability) {
  const ExactCase& c = GetParam();
  Chain chain = withParameters(testChain(c.lines, c.W, c.M, c.G, 0, 7),
                               [&](RunParameters& run) { run.temperature = c.temperature; });
  if (c.strands == 2) chain = onBothStrands(chain);
  chain.work.segment.blockLength = c.blockLength;
  placeStrandSegment(chain, 1, c.strands - 1, 1, {0});
  // Two copies in the third line, as far apart as G and the line allow.
  const int room = static_cast<int>(c.lines[2].size()) - 2 * c.W;
  placeSegment(chain, 2, 0, room >= 0 ? std::vector<int>(1, std::min(c.G, room)) : std::vector<int>{});
  prepare(chain, 0);
  if (c.hugeLetter != 0) {
    const int stride = chain.data->A + 1, a = letterTable(0)[static_cast<unsigned char>(c.hugeLetter)];
    for (int p = 0; p < c.W; ++p) chain.work.motifColumns[p * stride + a] = c.hugeRatio * chain.work.backgroundTable[a];
  }
  const std::vector<Candidate> all = everySegment(chain, 0);
  std::vector<double> logWeight;
  double top = -INFINITY;
  for (const Candidate& candidate : all) {
    logWeight.push_back(segmentLogWeight(chain, 0, candidate.start, candidate.gaps, candidate.strand));
    top = std::max(top, logWeight.back());
  }
  double total = 0.0;
  for (double& w : logWeight) total += (w = std::exp(w - top));
  std::map<std::vector<int>, int> index;
  for (std::size_t k = 0; k < all.size(); ++k) {
    std::vector<int> key{all[k].strand, all[k].start};
    key.insert(key.end(), all[k].gaps.begin(), all[k].gaps.end());
    index[key] = static_cast<int>(k);
  }

  const int draws = 40000;
  std::vector<int> seen(all.size(), 0);
  DrawnSegment drawn;
  for (int n = 0; n < draws; ++n) {
    ASSERT_TRUE(drawWholeSegment(chain, 0, drawn));
    std::vector<int> key{drawn.strand, drawn.start};
    key.insert(key.end(), drawn.gaps.begin(), drawn.gaps.end());
    const auto found = index.find(key);
    ASSERT_NE(found, index.end()) << "a segment that does not fit was drawn";
    ++seen[found->second];
  }
  double statistic = 0.0, pooledExpected = 0.0, pooledSeen = 0.0;
  int cells = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const double expected = draws * logWeight[k] / total;
    if (expected < 5.0) {
      pooledExpected += expected;
      pooledSeen += seen[k];
      continue;
    }
    statistic += (seen[k] - expected) * (seen[k] - expected) / expected;
    ++cells;
  }
  if (pooledExpected > 0.0) {
    statistic += (pooledSeen - pooledExpected) * (pooledSeen - pooledExpected) / std::max(pooledExpected, 1.0);
    ++cells;
  }
  ASSERT_GE(cells, c.leastCells) << "the case should spread over many segments";
  EXPECT_LT(statistic, chiSquareQuantile(cells - 1, 4.75)) << all.size() << " segments, " << cells << " cells";
}

const std::vector<std::string> kGapLines{"ACGACGTTACG", "TACGAACGT", "ACGACGAC"};

INSTANTIATE_TEST_SUITE_P(
    SmallLines, WholeSegment,
    ::testing::Values(ExactCase{"gaps", kGapLines, 3, 3, 1},
                      ExactCase{"tight", {"ATATATCGAT", "GATATTAT", "CATATAG"}, 2, 4, 0},
                      ExactCase{"tempered", kGapLines, 3, 3, 1, 3.0},
                      ExactCase{"widerGaps", {"ACGTACGATCA", "CCACGTTTACG", "GACGTAAC"}, 2, 3, 2},
                      // A bound of 3 copies where the weights favour arrays of 6: most draws
                      // of every segment that fits exceed it, and the budget's layers redraw.
                      ExactCase{"boundBinds", {"ATATATATATAT", "ATATAT", "TATATAT"}, 2, 3, 1},
                      ExactCase{"noBound", {"ATATATATATAT", "ATATAT", "TATATAT"}, 2, 7, 1},
                      // Gaps past kDirectGapLimit: the blocked sums, with and without a bound.
                      ExactCase{"longGaps", {"ACGTTACGAAGTCA", "ACGAACGT", "TACGACG"}, 2, 8, 9},
                      ExactCase{"longGapsBound", {"ACGTTACGAAGTCACG", "ACGAACGT", "TACGACG"}, 2, 3, 11},
                      ExactCase{"outsideLetters", {"ACNNACGTnACGA", "ACG-ACGA", "NACGTACG"}, 3, 3, 1},
                      // Lines cut into blocks of a few positions: heads and sums again.
                      ExactCase{"blocks", kGapLines, 3, 3, 1, 1.0, 2},
                      ExactCase{"blocksBound", {"ATATATATATAT", "ATATAT", "TATATAT"}, 2, 3, 1, 1.0, 3},
                      ExactCase{"blocksLongGaps", {"ACGTTACGAAGTCA", "ACGAACGT", "TACGACG"}, 2, 8, 9, 1.0, 4},
                      // One copy 1e300 times any other, then two (1e600: past the doubles).
                      ExactCase{"hugeCopy", {"ACATGGGTACTACATCA", "ACATACA", "TACATAC"}, 3, 4, 1, 1.0, 0, 'G', 1e100, 10},
                      ExactCase{"twoHugeCopies", {"ACGGGTAGGGACTACA", "ACATACA", "TACATAC"}, 3, 4, 2, 1.0, 0, 'G', 1e100, 10},
                      ExactCase{"tinyCopies", {"ACATGGGTACTACATCA", "ACATACA", "TACATAC"}, 3, 4, 1, 1.0, 0, 'G', 1e-100, 10},
                      // Either strand: a pass per strand and the strand drawn by their totals,
                      // the reverse one read on its own background table; with a bound whose
                      // layers redraw, with blocks, heated.
                      ExactCase{"bothStrands", kGapLines, 3, 3, 1, 1.0, 0, 0, 1.0, 20, 2},
                      ExactCase{"bothStrandsBound", {"ATATATATATAT", "ATATAT", "TATATAT"}, 2, 3, 1, 1.0, 0, 0, 1.0, 20, 2},
                      ExactCase{"bothStrandsBlocksTempered", {"ACGTTACGAAGTCA", "ACGAACGT", "TACGACG"}, 2, 8, 9, 2.0, 4, 0,
                                1.0, 20, 2}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// Hundreds of copies: the sums neither overflow nor underflow, and the draw takes (nearly)
// the whole array the model favours.
TEST(WholeSegment, LongArraysStayFinite) {
  std::string array;
  for (int k = 0; k < 300; ++k) array += "ACGTTG";
  const std::vector<std::string> lines{"GGA" + array + "TCA", array, "T" + array};
  Chain chain = testChain(lines, 6, 400, 2, 0, 3);
  for (int j = 1; j < 3; ++j) placeSegment(chain, j, j == 2 ? 1 : 0, std::vector<int>(299, 0));
  prepare(chain, 0);
  DrawnSegment drawn;
  ASSERT_TRUE(drawWholeSegment(chain, 0, drawn));
  EXPECT_GE(static_cast<int>(drawn.gaps.size()) + 1, 295);
  for (int g : drawn.gaps) EXPECT_EQ(g, 0);
  updateWholeSegment(chain, 0);
  countSegment(*chain.data, chain.state, 0, +1);
  recountTotals(chain);
  EXPECT_EQ(segmentInvariantViolation(chain), "");
}

}  // namespace

namespace {

// A random line of `length` letters with `copies` copies of unit from `at` (one letter in ten
// of them changed).
std::string plantedLine(int length, const std::string& unit, int copies, int at, unsigned seed) {
  std::mt19937 rng(seed);
  std::string line(length, 'A');
  for (char& c : line) c = "ACGT"[rng() % 4];
  for (int c = 0; c < copies; ++c)
    for (std::size_t p = 0; p < unit.size(); ++p)
      line[at + c * unit.size() + p] = rng() % 10 == 0 ? "ACGT"[rng() % 4] : unit[p];
  return line;
}

// A line of 400,000 letters (its layers a budget of 50 copies would make 2 10^7 cells, past
// the cell limit the update once had, under which it did nothing there): the update draws
// the planted array of 40 copies.
TEST(WholeSegment, DrawsTheArrayOfALineOf400000Letters) {
  const std::string unit = "ACGTTGCAGGTCATGA";
  const std::vector<std::string> lines{plantedLine(400000, unit, 40, 123457, 1), std::string(unit) + unit + unit,
                                       unit + unit};
  Chain chain = testChain(lines, 16, 50, 2, 0, 5);
  placeSegment(chain, 1, 0, {0, 0});
  placeSegment(chain, 2, 0, {0});
  prepare(chain, 0);
  const SegmentLayout layout = segmentLayout(*chain.data, 0, true);
  ASSERT_GT(layout.blocks, 1) << "the line is cut into blocks";
  DrawnSegment drawn;
  ASSERT_TRUE(drawWholeSegment(chain, 0, drawn));
  EXPECT_NEAR(drawn.start, 123457, 16);
  EXPECT_GE(static_cast<int>(drawn.gaps.size()) + 1, 38);
}

// With one sequence the tables are the same from draw to draw, and a draw takes the pass the
// scratch holds: the same draws, one after the other, as a pass summed afresh each time, with
// and without a binding bound (whose layered redraw forgets the pass), long gaps, lines cut
// into blocks, both strands; a change of temperature halfway changes the tables.
TEST(WholeSegment, OneSequenceDrawsAsFromAFreshPass) {
  struct Case {
    const char* what;
    int M, G, blockLength;
    bool bothStrands;
  };
  const std::string line = plantedLine(3000, "ACGTTG", 60, 700, 3);
  for (const Case& t : {Case{"no bound", 1000, 2, 0, false}, Case{"a bound", 8, 3, 0, false},
                        Case{"long gaps", 1000, 40, 0, false}, Case{"blocks", 30, 2, 97, false},
                        Case{"both strands", 1000, 2, 0, true}}) {
    SCOPED_TRACE(t.what);
    std::vector<std::vector<int>> drawn[2];
    double next[2];
    for (int fresh = 0; fresh < 2; ++fresh) {
      Chain chain = testChain({line}, 6, t.M, t.G, 0, 11);
      if (t.bothStrands) chain = onBothStrands(chain);
      chain.work.segment.blockLength = t.blockLength;
      chain.work.reverseSegment.blockLength = t.blockLength;
      prepare(chain, 0);
      DrawnSegment segment;
      for (int n = 0; n < 200; ++n) {
        if (n == 100) chain.state.temperature = 1.7;
        if (fresh) chain.work.segment.kept.valid = chain.work.reverseSegment.kept.valid = false;
        ASSERT_TRUE(drawWholeSegment(chain, 0, segment));
        std::vector<int> key{segment.start, segment.strand};
        key.insert(key.end(), segment.gaps.begin(), segment.gaps.end());
        drawn[fresh].push_back(key);
        if (!fresh && t.M == 1000 && n == 0) {
          EXPECT_TRUE(chain.work.segment.kept.valid) << "the pass is kept";
        }
      }
      next[fresh] = uniformDraw(chain.state.stream);
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(next[0], next[1]) << "the streams drew as often";
  }
}

TEST(WholeSegment, WithOneSequenceTheSegmentStaysAsItIs) {
  Chain chain = testChain({"ACGTACGTACGTTTGACA"}, 4, 5, 1);
  placeSegment(chain, 0, 2, {0, 1});
  const std::vector<int> before = segmentOf(chain, 0);
  prepare(chain, 0);
  updateWholeSegment(chain, 0);
  EXPECT_EQ(segmentOf(chain, 0), before);
}

// What a thorough run says before it starts: nothing for one sequence (its steps judge by the
// joint posterior, moves/exact_steps.h); a bound that binds where its layers make a long
// redraw; a bound whose layers would not fit in memory (refused).
TEST(WholeSegment, RunsAreToldWhatTheUpdateCannotDo) {
  struct Case {
    const char* what;
    int N, length, W, M;
    const char* note;     // in the notes, or "" for none
    const char* refusal;  // in the refusal, or "" for none
  };
  for (const Case& t : {Case{"one sequence", 1, 200, 4, 100, "", ""},
                        Case{"no bound", 3, 200000, 10, 20000, "", ""},
                        Case{"a bound that binds on short lines", 3, 1000, 6, 8, "", ""},
                        Case{"a long redraw", 2, 1000000, 10, 100, "below the copies that fit 2 of 2", ""},
                        Case{"layers past memory", 2, 1000000, 10, 7000, "", "would hold"}}) {
    SCOPED_TRACE(t.what);
    std::vector<std::string> lines;
    for (int j = 0; j < t.N; ++j) lines.push_back(plantedLine(t.length, "ACGTTG", 3, 10, 7 + j));
    const DataSet data = makeDataSet(testParameters(t.N, t.W, t.M, 2), lines);
    const WholeSegmentCheck check = checkWholeSegment(data);
    std::string notes;
    for (const std::string& note : check.notes) notes += note + "\n";
    if (*t.note == '\0')
      EXPECT_EQ(notes, "");
    else
      EXPECT_NE(notes.find(t.note), std::string::npos) << notes;
    if (*t.refusal == '\0')
      EXPECT_EQ(check.refusal, "");
    else
      EXPECT_NE(check.refusal.find(t.refusal), std::string::npos) << check.refusal;
  }
}

}  // namespace

namespace {

// The vector kernels give the plain kernels' bits, so from one stream both draw the same
// segments, one draw after the other: lines with and without a binding bound, long gaps,
// lines cut into blocks, a heated chain.
TEST(WholeSegment, BothKernelsDrawTheSameSegments) {
  if (fastestStartKernel() != StartKernel::avx2) GTEST_SKIP() << "no AVX2 on this CPU";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int W, M, G, blockLength;
    double temperature;
  };
  const std::string unit = "ACGTTG";
  const std::string array = plantedLine(3000, unit, 60, 700, 3);
  for (const Case& t : {Case{"no bound", {array, unit + unit, unit}, 6, 1000, 2, 0, 1.0},
                        Case{"a bound", {array, unit + unit, unit}, 6, 20, 3, 0, 1.0},
                        Case{"long gaps", {array, unit + unit, unit}, 6, 1000, 40, 0, 1.0},
                        Case{"blocks", {array, unit + unit, unit}, 6, 30, 2, 97, 1.0},
                        Case{"width 4, heated", {array, "ACGTACGT", "ACGT"}, 4, 1000, 5, 0, 2.5}}) {
    SCOPED_TRACE(t.what);
    std::vector<std::vector<int>> drawn[2];
    for (const StartKernel kernel : {StartKernel::scalar, StartKernel::avx2}) {
      Chain chain = withParameters(testChain(t.lines, t.W, t.M, t.G, 0, 11),
                                   [&](RunParameters& run) { run.temperature = t.temperature; });
      chain.work.kernel = kernel;
      chain.work.segment.blockLength = t.blockLength;
      placeSegment(chain, 1, 0, {0});
      placeSegment(chain, 2, 0, {});
      prepare(chain, 0);
      DrawnSegment segment;
      for (int n = 0; n < 200; ++n) {
        ASSERT_TRUE(drawWholeSegment(chain, 0, segment));
        std::vector<int> key{segment.start};
        key.insert(key.end(), segment.gaps.begin(), segment.gaps.end());
        drawn[kernel == StartKernel::avx2].push_back(key);
      }
    }
    EXPECT_EQ(drawn[0], drawn[1]);
  }
}

}  // namespace
