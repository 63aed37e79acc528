#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::shared_ptr<const DataSet> plantedAt(int W, int iterations) {
  RunParameters parameters = testParameters(4, W, 5, 2);
  parameters.IterationNumber = iterations;
  return std::make_shared<const DataSet>(makeDataSet(parameters, kPlantedTgcaaLines));
}

ChainPlan planOf(int chains, int rungs, int threads) {
  ChainPlan plan;
  plan.search.chains = chains;
  plan.search.rungs = rungs;
  plan.search.threads = threads;
  plan.seed = 21;
  return plan;
}

}  // namespace

// One number two ways: the analysis of a range with its null replicates, every search a job of
// one pool, gives at each width what that width's run and its assessment give alone (the
// significance layer's own pool), whatever the threads; the chosen width is reported with its
// presence test.
TEST(Analysis, EveryWidthIsItsRunAndItsNullAloneWhateverTheThreads) {
  RunOptions options;
  options.widthMin = 3;
  options.widthMax = 6;
  options.nullReplicates = 4;
  for (const int rungs : {1, 2}) {
    const ChainPlan alonePlan = planOf(2, rungs, 1);
    SignificancePlan null;
    null.replicates = 4;
    null.shuffleOrder = 2;
    std::vector<AssessedRun> alone;
    std::vector<std::string> aloneOut;
    for (int W = 3; W <= 6; ++W) {
      std::ostringstream out, err;
      alone.push_back(runWithSignificance(plantedAt(W, 40), alonePlan, null, out, err));
      aloneOut.push_back(out.str());
    }
    std::string firstErr;
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE("rungs " + std::to_string(rungs) + ", threads " + std::to_string(threads));
      std::ostringstream out, err, progress;
      const Analysis analysis = analyseRun(plantedAt(3, 40), planOf(2, rungs, threads), options, out, err, progress);
      ASSERT_EQ(analysis.widths.size(), 4u);
      for (int w = 0; w < 4; ++w) {
        const WidthRow& row = analysis.widths[w];
        const Significance& want = alone[w].significance;
        EXPECT_EQ(row.width, 3 + w);
        EXPECT_EQ(row.score, alone[w].run.best().best.maxLogPosterior) << "width " << row.width;
        EXPECT_EQ(row.pEmpirical, want.pEmpirical);
        EXPECT_TRUE(std::isnan(row.pFit)) << "fewer than 10 replicates fit no tail";
      }
      const int c = analysis.chosen;
      EXPECT_EQ(c, chooseWidth(analysis.widths));
      EXPECT_EQ(analysis.data->W, 3 + c);
      EXPECT_EQ(analysis.run.best().best.bestSegmentStart, alone[c].run.best().best.bestSegmentStart);
      EXPECT_EQ(analysis.significance.scores, alone[c].significance.scores);
      EXPECT_EQ(analysis.significance.presenceP, alone[c].significance.presenceP);
      // The chosen width's progress lines, after the scan's own lines.
      EXPECT_EQ(out.str(), aloneOut[c]);
      EXPECT_EQ(progress.str(),
                "KELVOR: width scan: 1 of 4 widths searched\nKELVOR: width scan: 2 of 4 widths searched\n"
                "KELVOR: width scan: 3 of 4 widths searched\nKELVOR: width scan: 4 of 4 widths searched\n");
      EXPECT_EQ(err.str(), "");
    }
  }
}

// Without a range the analysis is the run and, with --null, its assessment: the same as the
// significance layer's run with its replicates, progress lines and all.
TEST(Analysis, OneWidthIsTheRunWithItsNull) {
  for (const int S : {0, 3}) {
    SCOPED_TRACE("S " + std::to_string(S));
    RunOptions options;
    options.nullReplicates = S;
    options.shuffleOrder = S > 0 ? 1 : 0;
    const ChainPlan plan = planOf(3, 1, 2);
    std::ostringstream out, err, progress;
    const Analysis analysis = analyseRun(plantedAt(5, 30), plan, options, out, err, progress);
    EXPECT_TRUE(analysis.widths.empty());
    EXPECT_EQ(analysis.chosen, -1);
    std::ostringstream aloneOut, aloneErr;
    if (S == 0) {
      const ChainRun run = runChains(plantedAt(5, 30), plan, aloneOut);
      EXPECT_EQ(analysis.run.best().best.maxLogPosterior, run.best().best.maxLogPosterior);
      EXPECT_EQ(analysis.significance.replicates, 0);
    } else {
      SignificancePlan null;
      null.replicates = S;
      null.shuffleOrder = 1;
      const AssessedRun run = runWithSignificance(plantedAt(5, 30), plan, null, aloneOut, aloneErr);
      EXPECT_EQ(analysis.run.best().best.maxLogPosterior, run.run.best().best.maxLogPosterior);
      EXPECT_EQ(analysis.significance.scores, run.significance.scores);
      EXPECT_EQ(analysis.significance.presenceP, run.significance.presenceP);
    }
    EXPECT_EQ(out.str(), aloneOut.str());
    EXPECT_EQ(progress.str(), aloneErr.str());
  }
}

// Widths longer than the shortest sequence are left out, with a line that says so.
TEST(Analysis, LeavesOutWidthsLongerThanTheShortestSequence) {
  RunOptions options;
  options.widthMin = 55;
  options.widthMax = 70;
  std::ostringstream out, err, progress;
  const Analysis analysis = analyseRun(plantedAt(55, 5), planOf(1, 1, 2), options, out, err, progress);
  ASSERT_EQ(analysis.widths.size(), 4u);  // 55 .. 58, the shortest line's length
  EXPECT_EQ(analysis.widths.back().width, 58);
  EXPECT_EQ(err.str(), "KELVOR: widths above 58 (the shortest sequence's length) are left out of the scan\n");
}
