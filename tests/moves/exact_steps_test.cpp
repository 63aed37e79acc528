// The thorough search's exact steps: the joint posterior they judge by, and the
// whole-segment step's stationary distribution against the enumeration of every segment.
#include "moves/exact_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/column_prior.h"
#include "data/segment.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "moves/move_step.h"
#include "test_support.h"

namespace {

// Every segment of sequence i that fits its line (1 .. min(M, gap entries + 1) copies, gaps 0 .. G).
std::vector<SegmentValue> everySegment(const Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const int K = std::min(data.M, data.gapCount(i) + 1), L = data.sequenceLength[i], W = data.W;
  std::vector<SegmentValue> all;
  SegmentValue segment;
  const auto extend = [&](const auto& self, int last) -> void {
    all.push_back(segment);
    if (segment.copies == K) return;
    for (int g = 0; g <= data.G && last + 2 * W + g <= L; ++g) {
      segment.gaps.push_back(g);
      ++segment.copies;
      self(self, last + W + g);
      --segment.copies;
      segment.gaps.pop_back();
    }
  };
  for (int strand = 0; strand < data.strands; ++strand)
    for (int start = 0; start + W <= L; ++start) {
      segment = {start, 1, {}, strand};
      extend(extend, start);
    }
  return all;
}

std::vector<int> keyOf(const SegmentValue& segment) {
  std::vector<int> key{segment.strand, segment.start};
  key.insert(key.end(), segment.gaps.begin(), segment.gaps.end());
  return key;
}

// One step of sequence i as the iteration makes it: letters out, model without i, the step,
// letters back in, the totals brought up to date.
template <typename Step>
void stepSequence(Chain& chain, int i, Step&& step) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  const int copiesBefore = state.copyNumber[i];
  const int gapsBefore = getGapNumber(gapsOf(data, state, i), data.gapCount(i));
  countSegment(data, state, i, -1);
  estimateLeaveOneOut(data, state, i);
  fillLookupTables(data, state.model, chain.work);
  prepareExactStep(chain);
  step(chain, i, copiesBefore, gapsBefore);
  countSegment(data, state, i, +1);
  state.totalCopies += state.copyNumber[i] - copiesBefore;
  state.totalGaps += getGapNumber(gapsOf(data, state, i), data.gapCount(i)) - gapsBefore;
}

// The chain on protein lines with the substitution (or the mixed) prior of the motif columns.
Chain withSubstitutionPrior(Chain chain, bool mixed = false) {
  auto data = std::make_shared<DataSet>(*chain.data);
  data->parameters.motifPrior = mixed ? MotifPrior::mixed : MotifPrior::substitution;
  data->columnPrior = mixed ? &mixedPrior() : &substitutionPrior();
  chain.data = data;
  return chain;
}

double chiSquareQuantile(int df, double z) {
  const double a = 2.0 / (9.0 * df);
  return df * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

}  // namespace

TEST(ExactSteps, JudgeByTheJointPosteriorOfTheWholeState) {
  // Random segments of three lines: with sequence i's letters out of the totals, the posterior
  // with its segment put back is the joint posterior of the state, for each i; with another
  // segment in its place it is the joint posterior of that state.
  std::mt19937 generator(5);
  for (int trial = 0; trial < 50; ++trial) {
    Chain chain = testChain({"ACGTTGCAAGGCTTGCAATGCAAGT", "TGCAATGCATTGCAAGGA", "CCGTAGCTTGCAATGCAA"}, 5, 4, 2, 0,
                            static_cast<unsigned int>(trial + 1));
    for (int j = 0; j < 3; ++j) {
      const int L = chain.data->sequenceLength[j];
      std::vector<int> gaps;
      int end = 5 + static_cast<int>(generator() % 3);
      while (gaps.size() < 2 && generator() % 2 == 0 && end + 2 + 5 <= L) {
        gaps.push_back(static_cast<int>(generator() % 3));
        end += 5 + gaps.back();
      }
      placeSegment(chain, j, static_cast<int>(generator() % (L - end + 1)), gaps);
    }
    const double whole = currentLogPosterior(*chain.data, chain.state);
    for (int i = 0; i < 3; ++i) {
      Chain copy = chain;
      const SegmentValue own = segmentValueOf(copy, i);
      const int gapsBefore = getGapNumber(gapsOf(*copy.data, copy.state, i), copy.data->gapCount(i));
      countSegment(*copy.data, copy.state, i, -1);
      EXPECT_NEAR(logPosteriorWith(copy, i, own, own.copies, gapsBefore), whole, 1e-9);
      const SegmentValue other{0, 1, {}};
      Chain moved = chain;
      placeSegment(moved, i, 0, {});
      EXPECT_NEAR(logPosteriorWith(copy, i, other, own.copies, gapsBefore), currentLogPosterior(*moved.data, moved.state),
                  1e-9);
    }
  }
}

struct StationaryCase {
  const char* name;
  double temperature;
  int sequences;  // 1: the line alone (the leave-one-out weights are flat); 2: beside a line of copies
  bool substitution = false;  // protein lines (like residues in turn) with the substitution prior
  bool bothStrands = false;   // segments on either strand (the other line's on the reverse one)
};

void PrintTo(const StationaryCase& c, std::ostream* out) { *out << c.name; }

class ExactWholeSegment : public ::testing::TestWithParam<StationaryCase> {};

// The step repeated leaves sequence 0's segment distributed as pi^(1/T) over every segment
// (the others fixed): 400000 steps, every 10th kept (an independence sampler forgets its state
// quickly), against the enumeration; cells below 5 pooled; the bound at z = 4.75 (upper tail
// 1e-6). The line repeats its 2-letter unit, so the posterior is far from the proposal's
// leave-one-out weights and only a correct acceptance gets it right.
TEST_P(ExactWholeSegment, LeavesTheJointPosteriorInvariant) {
  const StationaryCase& c = GetParam();
  std::vector<std::string> lines = {c.substitution ? "ILVMIVKRWG" : "ACACACGTTA"};
  if (c.sequences == 2) lines.push_back(c.substitution ? "GWILVLIVAE" : "TTACACACAG");
  Chain chain = withParameters(testChain(lines, 2, 4, 1, c.substitution ? 1 : 0, 3),
                               [&](RunParameters& run) { run.temperature = c.temperature; });
  if (c.substitution) chain = withSubstitutionPrior(chain);
  if (c.bothStrands) chain = onBothStrands(chain);
  if (c.sequences == 2) placeStrandSegment(chain, 1, c.bothStrands ? 1 : 0, 2, {0, 0});
  std::vector<SegmentValue> all = everySegment(chain, 0);
  std::vector<double> weight;
  double top = -INFINITY;
  for (const SegmentValue& segment : all) {
    Chain probe = chain;
    writeSegmentValue(probe, 0, segment);
    recountTotals(probe);
    weight.push_back(currentLogPosterior(*probe.data, probe.state) / c.temperature);
    top = std::max(top, weight.back());
  }
  double total = 0.0;
  for (double& w : weight) total += (w = std::exp(w - top));
  std::map<std::vector<int>, int> index;
  for (std::size_t k = 0; k < all.size(); ++k) index[keyOf(all[k])] = static_cast<int>(k);

  const int kept = 40000, thinning = 10;
  std::vector<int> seen(all.size(), 0);
  for (int n = 0; n < kept * thinning; ++n) {
    stepSequence(chain, 0, exactWholeSegmentStep);
    if (n % thinning == thinning - 1) ++seen[index.at(keyOf(segmentValueOf(chain, 0)))];
  }
  ASSERT_EQ(segmentInvariantViolation(chain), "");
  double statistic = 0.0, pooledExpected = 0.0, pooledSeen = 0.0;
  int cells = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const double expected = kept * weight[k] / total;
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
  ASSERT_GE(cells, 10);
  EXPECT_LT(statistic, chiSquareQuantile(cells - 1, 4.75)) << all.size() << " segments, " << cells << " cells";
}

INSTANTIATE_TEST_SUITE_P(Lines, ExactWholeSegment,
                         ::testing::Values(StationaryCase{"alone", 1.0, 1}, StationaryCase{"alone, tempered", 2.5, 1},
                                           StationaryCase{"beside another", 1.0, 2},
                                           StationaryCase{"substitution prior, alone", 1.0, 1, true},
                                           StationaryCase{"substitution prior, beside another", 1.0, 2, true},
                                           StationaryCase{"both strands, alone", 1.0, 1, false, true},
                                           StationaryCase{"both strands, beside another", 1.0, 2, false, true},
                                           StationaryCase{"both strands, tempered", 2.5, 2, false, true}));

TEST(ExactSteps, AMoveIsJudgedByThePosteriorNotByTheOtherSequences) {
  // One line holding (ACG) x 3, one copy at 0: adding the copy behind it (the only place, gap 0,
  // q = P(remove last) / P(add at end) x 1 = 1) raises the joint posterior, since the copies
  // agree, so the exact step takes it every time it is chosen; the plain move, judging by the
  // leave-one-out model of no other sequence, takes it with E1 = 0.5.
  Chain chain = testChain({"ACGACGACGTTGCA"}, 3, 4, 0, 0, 11);
  placeSegment(chain, 0, 0, {});
  Chain grown = chain;
  placeSegment(grown, 0, 0, {0});
  ASSERT_GT(currentLogPosterior(*grown.data, grown.state), currentLogPosterior(*chain.data, chain.state));
  int chosen = 0, plainChosen = 0, plainTaken = 0;
  for (unsigned int seed = 1; seed <= 400; ++seed) {
    Chain exact = chain, plain = chain;
    exact.state.stream = plain.state.stream = seedStream(seed);
    stepSequence(exact, 0, exactMoveStep);
    if (exact.state.moveTried[0] == 1) {
      ++chosen;
      EXPECT_EQ(exact.state.moveAccepted[0], 1);
      EXPECT_EQ(segmentOf(exact, 0)[1], 2);
    }
    stepSequence(plain, 0, [](Chain& c, int i, int, int) { moveStepOnTables(c, i); });
    plainChosen += plain.state.moveTried[0];
    plainTaken += plain.state.moveAccepted[0];
  }
  EXPECT_GT(chosen, 40);
  // Binomial(plainChosen, 0.5): within 4.75 standard deviations of half.
  EXPECT_NEAR(plainTaken, plainChosen / 2.0, 4.75 * std::sqrt(plainChosen / 4.0));
}

TEST(ExactSteps, TheGainOfASegmentIsItsShareOfTheJointPosterior) {
  // The sparse gain and the full posterior differ by the same constant for every segment of a
  // sequence: compare the differences between random segments, and with one sequence too.
  // The same with the substitution prior on protein lines, and with the mixed one ("mixed").
  std::mt19937 generator(17);
  for (std::vector<std::string> lines :
       {std::vector<std::string>{"ACGTTGCAAGGCTTGCAATGCAAGTNNAC", "TGCAATGCATTGCAAGGA"}, {"ACACACGTTATGCATGCATT"},
        {"ILVKDERLIVKDEKWXGLMVRDE", "KLIVREDGGWKLIVREDA"}, {"MILVKREDILVKRQDW"},
        {"ILVKDERLIVKDEKWXGLMVRDE", "KLIVREDGGWKLIVREDA", "mixed"}, {"MILVKREDILVKRQDW", "mixed"},
        {"ACGTTGCAAGGCTTGCAATGCAAGTNNAC", "both"}, {"GTTGCAATCCTTGCAAGTTGCA", "both"}}) {
    const bool protein = lines[0].find_first_of("ILVKDE") != std::string::npos;
    const bool mixed = lines.back() == "mixed";
    if (mixed) lines.pop_back();
    // "both": the first line on either strand, beside a line whose segment is on the reverse one.
    const bool both = lines.back() == "both";
    Chain chain = testChain(both ? std::vector<std::string>{lines[0], "GGTTGCAATTGCAAGCA"} : lines, 4, 5, 2,
                            protein ? 1 : 0, 9);
    if (protein) chain = withSubstitutionPrior(chain, mixed);
    if (both) chain = onBothStrands(chain);
    if (lines.size() > 1) placeStrandSegment(chain, 1, both ? 1 : 0, 2, {0, 1});
    const int copiesBefore = chain.state.copyNumber[0];
    const int gapsBefore = getGapNumber(gapsOf(*chain.data, chain.state, 0), chain.data->gapCount(0));
    countSegment(*chain.data, chain.state, 0, -1);
    prepareExactStep(chain);
    const std::vector<SegmentValue> all = everySegment(chain, 0);
    const SegmentValue& first = all.front();
    const double gain0 = segmentGain(chain, 0, first, copiesBefore, gapsBefore);
    const double full0 = logPosteriorWith(chain, 0, first, copiesBefore, gapsBefore);
    for (int trial = 0; trial < 40; ++trial) {
      const SegmentValue& other = all[generator() % all.size()];
      EXPECT_NEAR(segmentGain(chain, 0, other, copiesBefore, gapsBefore) - gain0,
                  logPosteriorWith(chain, 0, other, copiesBefore, gapsBefore) - full0, 1e-9);
    }
  }
}

TEST(ExactSteps, TheCombinedStepIsTheTwoStepsInTurn) {
  // exactSteps takes the move's starting gain from the update (and skips weighing a proposal
  // equal to the segment in place): the same states and the same stream as the two calls, over
  // many steps of lines with and without a repeat, one strand and two.
  for (const bool both : {false, true}) {
    Chain chain = testChain({"ACGTTGCAATGCAATGCAAGGCTAGC", "TTGCAATGCATTGCAAGGA", "CCGTAGCTTACGATCGA"}, 5, 4, 2, 0, 7);
    if (both) chain = onBothStrands(chain);
    Chain twice = chain;
    for (int n = 0; n < 300; ++n) {
      const int i = n % 3;
      stepSequence(chain, i, exactSteps);
      stepSequence(twice, i, [](Chain& c, int j, int copies, int gaps) {
        exactWholeSegmentStep(c, j, copies, gaps);
        exactMoveStep(c, j, copies, gaps);
      });
      ASSERT_EQ(segmentOf(chain, i), segmentOf(twice, i)) << "step " << n;
      ASSERT_EQ(chain.state.strand, twice.state.strand);
      ASSERT_TRUE(sameStream(chain.state.stream, twice.state.stream)) << "step " << n;
    }
  }
}
