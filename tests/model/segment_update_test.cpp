// The whole-segment update against the plain enumeration of every segment of a short line.
#include "model/segment_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "data/segment.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "test_support.h"

namespace {

struct Candidate {
  int start;
  std::vector<int> gaps;
};

// Every segment of sequence i: 1 .. K copies (K = min(M, gap entries + 1)), gaps 0 .. G.
std::vector<Candidate> everySegment(const Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const int K = std::min(data.M, data.gapCount(i) + 1), L = data.sequenceLength[i];
  std::vector<Candidate> all;
  std::vector<std::vector<int>> structures{{}};
  for (std::size_t s = 0; s < structures.size(); ++s) {
    if (static_cast<int>(structures[s].size()) + 1 >= K) continue;
    for (int g = 0; g <= data.G; ++g) {
      std::vector<int> longer = structures[s];
      longer.push_back(g);
      structures.push_back(longer);
    }
  }
  for (const std::vector<int>& gaps : structures) {
    int extent = data.W * static_cast<int>(gaps.size() + 1);
    for (int g : gaps) extent += g;
    for (int start = 0; start + extent <= L; ++start) all.push_back({start, gaps});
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
  double temperature;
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
  placeSegment(chain, 1, 1, {0});
  placeSegment(chain, 2, 0, std::vector<int>(1, c.G));
  prepare(chain, 0);
  const std::vector<Candidate> all = everySegment(chain, 0);
  std::vector<double> logWeight;
  double top = -INFINITY;
  for (const Candidate& candidate : all) {
    logWeight.push_back(segmentLogWeight(chain, 0, candidate.start, candidate.gaps));
    top = std::max(top, logWeight.back());
  }
  double total = 0.0;
  for (double& w : logWeight) total += (w = std::exp(w - top));
  std::map<std::vector<int>, int> index;
  for (std::size_t k = 0; k < all.size(); ++k) {
    std::vector<int> key{all[k].start};
    key.insert(key.end(), all[k].gaps.begin(), all[k].gaps.end());
    index[key] = static_cast<int>(k);
  }

  const int draws = 40000;
  std::vector<int> seen(all.size(), 0);
  DrawnSegment drawn;
  for (int n = 0; n < draws; ++n) {
    ASSERT_TRUE(drawWholeSegment(chain, 0, drawn));
    std::vector<int> key{drawn.start};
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
  ASSERT_GE(cells, 20) << "the case should spread over many segments";
  EXPECT_LT(statistic, chiSquareQuantile(cells - 1, 4.75)) << all.size() << " segments, " << cells << " cells";
}

INSTANTIATE_TEST_SUITE_P(
    SmallLines, WholeSegment,
    ::testing::Values(ExactCase{"gaps", {"ACGACGTTACG", "TACGAACGT", "ACGACGAC"}, 3, 3, 1, 1.0},
                      ExactCase{"tight", {"ATATATCGAT", "GATATTAT", "CATATAG"}, 2, 4, 0, 1.0},
                      ExactCase{"tempered", {"ACGACGTTACG", "TACGAACGT", "ACGACGAC"}, 3, 3, 1, 3.0},
                      ExactCase{"widerGaps", {"ACGTACGATCA", "CCACGTTTACG", "GACGTAAC"}, 2, 3, 2, 1.0}),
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
