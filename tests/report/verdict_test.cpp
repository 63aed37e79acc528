/*
 * Builds small reports with chosen segments and p values, then checks the verdict drawn from them,
 * its wording and the hint that may go with it. A table row becomes a report, verdictOf derives
 * the kind and the flags per sequence, and the text functions take that report and verdict
 * together. The p values are written in by hand, so a case can sit right at a limit.
 */
#include "report/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Two DNA lines whose best segments are as given (start, gaps), with --null's figures: the
// shared-motif p, the tandem p of the set, and per sequence its tandem p and the segment its
// own search found (start, copies).
struct Case {
  const char* name;
  // Gaps lie between copies, so the list is one shorter than the number of copies: {0, {0, 0}} is
  // three copies from position 0, {4, {}} a single one.
  std::vector<std::pair<int, std::vector<int>>> best;
  // 0 stands for a run without --null, where a segment with several copies gives untested.
  int replicates;
  double pEmpirical, pSet;
  std::vector<double> p;
  std::vector<std::pair<int, int>> found;
  VerdictKind expected;
  std::vector<bool> holds;
};

// The segments go into the chain before the report is made from it; the test figures are set on
// the report afterwards. Both tests carry a replicate count, so it is written twice.
ReportModel reportFor(const Case& row) {
  Chain chain = testChain({"ACGTACGTACGTACGTTTGCA", "TTTTACGTACGTAAAACCCCG"}, 4, 5, 1);
  setBestSegments(chain, row.best);
  ReportModel report = reportOf(chain);
  Significance& significance = report.significance;
  significance.replicates = row.replicates;
  significance.pEmpirical = row.pEmpirical;
  TandemTest& tandem = significance.tandem;
  tandem.replicates = row.replicates;
  tandem.pSet = row.pSet;
  tandem.p = row.p;
  // Found segments have no gaps between copies. The count must be at least 1, since 0 would turn
  // the size -1 into a huge unsigned number.
  for (const auto& [start, copies] : row.found) tandem.found.push_back({start, copies, std::vector<int>(copies - 1, 0)});
  return report;
}

}  // namespace

TEST(Verdict, FromTheTestsAndTheSegments) {
  // At width 4 the best segment {0, {0, 0}} covers positions 0 to 11. A found segment of two
  // copies from 9 covers 9 to 16 and shares three positions with it, less than one unit, so the
  // first sequence does not hold the repeat and the shared p of 0.05 leaves sharedMotif.
  const std::vector<Case> rows = {
      {"one copy everywhere, untested", {{0, {}}, {4, {}}}, 0, 1, 1, {}, {}, VerdictKind::none, {false, false}},
      {"one copy everywhere, whatever the tests say", {{0, {}}, {4, {}}}, 19, 0.05, 0.01, {0.01, 0.01},
       {{0, 3}, {4, 2}}, VerdictKind::none, {false, false}},
      {"copies but no --null", {{0, {0, 0}}, {4, {}}}, 0, 1, 1, {}, {}, VerdictKind::untested, {false, false}},
      {"a tandem repeat in the first sequence", {{0, {0, 0}}, {4, {}}}, 19, 0.05, 0.05, {0.05, 0.5},
       {{0, 3}, {4, 1}}, VerdictKind::tandemRepeat, {true, false}},
      {"its own search found it elsewhere", {{0, {0, 0}}, {4, {}}}, 19, 0.05, 0.05, {0.05, 0.5},
       {{13, 2}, {4, 1}}, VerdictKind::sharedMotif, {false, false}},
      {"overlap of less than one unit", {{0, {0, 0}}, {4, {}}}, 19, 0.05, 0.05, {0.05, 0.5},
       {{9, 2}, {4, 1}}, VerdictKind::sharedMotif, {false, false}},
      {"the set's tandem p too high", {{0, {0, 0}}, {4, {0}}}, 19, 0.05, 0.1, {0.05, 0.1},
       {{0, 3}, {4, 2}}, VerdictKind::sharedMotif, {false, false}},
      {"nothing significant", {{0, {0, 0}}, {4, {0}}}, 19, 0.2, 0.1, {0.05, 0.1}, {{0, 3}, {4, 2}},
       VerdictKind::none, {false, false}},
  };
  for (const Case& row : rows) {
    const Verdict verdict = verdictOf(reportFor(row));
    EXPECT_EQ(verdict.kind, row.expected) << row.name;
    EXPECT_EQ(verdict.holds, row.holds) << row.name;
  }
}

// A pEmpirical of 0.05 gives sharedMotif for two sequences, but one sequence alone has nothing to
// share a motif with, so the tandem test decides.
TEST(Verdict, OneSequenceWithoutRepetitionInRegisterHoldsNoRepeatWhateverItsScore) {
  Chain chain = testChain({"ACGTACGTACGTACGTTTGCA"}, 4, 5, 1);
  setBestSegments(chain, {{0, {0, 0}}});
  ReportModel report = reportOf(chain);
  report.significance.replicates = 19;
  report.significance.pEmpirical = 0.05;
  TandemTest& tandem = report.significance.tandem;
  tandem.replicates = 19;
  tandem.pSet = 0.5;
  tandem.p = {0.5};
  // The same segment as the best one, so only the p values stand against a repeat.
  tandem.found = {{0, 3, {0, 0}}};
  const Verdict verdict = verdictOf(report);
  EXPECT_EQ(verdict.kind, VerdictKind::none);
  EXPECT_EQ(verdictWords(report, verdict),
            "no tandem repeat found (the copies resemble each other in register no more than in shuffles of the "
            "sequence)");
  // tandem refers into the report, so these changes reach the next verdictOf.
  tandem.pSet = 0.05;
  tandem.p = {0.05};
  EXPECT_EQ(verdictOf(report).kind, VerdictKind::tandemRepeat);
}

TEST(Verdict, SaysTheUnitAndHowManyHoldIt) {
  const Case row = {"", {{0, {0, 0}}, {4, {}}}, 19, 0.05, 0.05, {0.05, 0.5}, {{0, 3}, {4, 1}},
                    VerdictKind::tandemRepeat, {true, false}};
  const ReportModel report = reportFor(row);
  const std::string line = verdictLine(report, verdictOf(report));
  EXPECT_EQ(line.rfind("verdict: a tandem repeat of ", 0), 0u) << line;
  EXPECT_NE(line.find("(width 4) in 1 of 2 sequences"), std::string::npos) << line;
  EXPECT_STREQ(verdictName(VerdictKind::sharedMotif), "shared-motif");
}

TEST(Verdict, NoRepeatInAProteinPointsToTheMixedPrior) {
  // Only for protein, only under the uniform column prior, only when nothing was found.
  const Case nothing = {"nothing", {{0, {}}, {4, {}}}, 19, 0.5, 0.5, {1, 1}, {{0, 1}, {4, 1}}, VerdictKind::none, {}};
  ReportModel report = reportFor(nothing);
  const Verdict verdict = verdictOf(report);
  ASSERT_EQ(verdict.kind, VerdictKind::none);
  EXPECT_EQ(divergentRepeatHint(report, verdict), "");  // DNA
  report.parameters.SequenceType = 1;
  EXPECT_NE(divergentRepeatHint(report, verdict).find("try --motif-prior=mixed"), std::string::npos);
  for (MotifPrior prior : {MotifPrior::substitution, MotifPrior::mixed}) {
    report.parameters.motifPrior = prior;
    EXPECT_EQ(divergentRepeatHint(report, verdict), "");  // a short unit under a column prior
  }
  // Back to the prior that gives the hint, so that only the kind can silence it.
  report.parameters.motifPrior = MotifPrior::uniform;
  for (VerdictKind kind : {VerdictKind::tandemRepeat, VerdictKind::sharedMotif, VerdictKind::untested})
    EXPECT_EQ(divergentRepeatHint(report, Verdict{kind, {false, false}, 0}), "");
}

TEST(Verdict, TheHintAddsALongerGapForLongDomains) {
  // Units of 40 residues or more (the width, or the top of a scan) with gaps shorter than 10.
  const Case nothing = {"nothing", {{0, {}}, {4, {}}}, 19, 0.5, 0.5, {1, 1}, {{0, 1}, {4, 1}}, VerdictKind::none, {}};
  ReportModel report = reportFor(nothing);
  report.parameters.SequenceType = 1;
  const Verdict verdict = verdictOf(report);
  struct Row {
    int width, widthMax, gap;
    bool gapNamed;
  };
  // Width 39 against 40 and gap 9 against 10 stand on either side of the limits. The scan from 30
  // to 45 counts by its top, though its starting width is below 40.
  for (const Row& row : {Row{39, 0, 2, false}, Row{40, 0, 2, true}, Row{40, 0, 9, true}, Row{40, 0, 10, false},
                         Row{30, 45, 2, true}, Row{30, 39, 2, false}}) {
    report.parameters.PatterWidth = row.width;
    // The rows share one report: without this, the 45 of the fifth row would stay in the scan and
    // make the sixth name the gap.
    report.widthScan.clear();
    if (row.widthMax > 0)
      for (int width = row.width; width <= row.widthMax; ++width) report.widthScan.push_back(WidthRow{width});
    report.parameters.MaximumGapLength = row.gap;
    // The row before left the mixed prior behind.
    report.parameters.motifPrior = MotifPrior::uniform;
    const std::string hint = divergentRepeatHint(report, verdict);
    EXPECT_NE(hint.find("try --motif-prior=mixed"), std::string::npos);
    EXPECT_EQ(hint.find("--gap=10") != std::string::npos, row.gapNamed)
        << "width " << row.width << ", scan to " << row.widthMax << ", gap " << row.gap;
    // Under a column prior (the named form's for one protein) the gap alone, where it is named.
    report.parameters.motifPrior = MotifPrior::mixed;
    const std::string gapOnly = divergentRepeatHint(report, verdict);
    EXPECT_EQ(gapOnly.find("--motif-prior"), std::string::npos) << gapOnly;
    EXPECT_EQ(gapOnly.empty(), !row.gapNamed) << gapOnly;
    EXPECT_EQ(gapOnly.find("try --gap=10") != std::string::npos, row.gapNamed) << gapOnly;
  }
}
