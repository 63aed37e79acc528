/*
 * Builds small chains whose best state is set by hand, turns them into a ReportModel and compares
 * the text that writeReport sends to the file and to standard output, down to the spaces. Most
 * reports come from reportOf, which estimates the model, scores the copies and draws random units
 * for the p-values; flatReport fills in a plain model instead. Some tests overwrite scores or
 * shares in the ReportModel before writing it, to reach values a chain would hardly give. Several
 * checks pick a line by its fixed index, so a line added to the layout moves them.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The two texts of one report: they share their head but differ in how the repeat-unit listing
// prints scores.
struct Written {
  std::string file, out;
};

Written written(const ReportModel& report) {
  std::ostringstream file, out;
  writeReport(report, file, out);
  return {file.str(), out.str()};
}

// The report of the chain's best state with a flat model and no copies, for best states
// whose segments lie outside their lines.
ReportModel flatReport(const Chain& chain) {
  const DataSet& data = *chain.data;
  ReportModel report;
  report.parameters = data.parameters;
  report.N = data.N;
  report.W = data.W;
  report.A = data.A;
  report.bestSegmentStart = chain.best.bestSegmentStart;
  report.bestCopyNumber = chain.best.bestCopyNumber;
  // The best gaps are read through a pointer to line j's entries, gapCount(j) of them. Unused
  // entries, marked -1, are copied too, so the writer has to leave them out itself.
  for (int j = 0; j < data.N; ++j) {
    const int* gaps = bestGapsOf(data, chain.best, j);
    report.bestGapLengths.emplace_back(gaps, gaps + data.gapCount(j));
  }
  // Shares are percentages, stored with one row of W columns per letter: for DNA each entry is 25.
  report.motifMatrix.assign(static_cast<std::size_t>(data.A) * data.W, 100.0 / data.A);
  report.background.assign(data.A, 100.0 / data.A);
  report.consensus.assign(data.W, 0);
  return report;
}

// The first line of text that begins with head, or "" when there is none.
std::string lineStarting(const std::string& text, const std::string& head) {
  for (const std::string& line : linesOf(text))
    if (line.compare(0, head.size(), head) == 0) return line;
  return "";
}

// The first line of the repeat-unit listing that begins with head.
std::string unitLine(const std::string& text, const std::string& head) {
  // The segment lines near the top begin with the same sequence number, so the search starts at
  // the listing's own header. Without that header find gives npos and substr throws, which fails
  // the test.
  return lineStarting(text.substr(text.find("(Seq #, #, Starting")), head);
}

// DNA, W = 2, one sequence ACGT, best state one copy at offset 0, while the chain ended
// elsewhere and left another model behind.
Chain acgtState() {
  Chain chain = testChain({"ACGT"}, 2, 2, 1);
  // Offset 2 and the matrices of ones differ from the best state on purpose: a report that read
  // the chain's last state instead would show GT and a wrong model.
  chain.state.segmentStart[0] = 2;
  chain.state.model.motifMatrix.assign(chain.state.model.motifMatrix.size(), 1.0);
  chain.state.model.background.assign(chain.state.model.background.size(), 1.0);
  chain.best.bestSegmentStart = {0};
  chain.best.bestCopyNumber = {1};
  chain.best.bestGapLengths = {-1};
  chain.best.maxLogPosterior = -1234.5678;
  chain.best.informationPerParameter = 1.5;
  // The fourth move was never tried, so its rate is 0 / 0 and the expected text holds -nan%; the
  // third gives 2 / 3, printed as 66.6667%.
  const int tried[6] = {1, 4, 3, 0, 7, 2}, accepted[6] = {1, 0, 2, 0, 7, 1};
  for (int m = 0; m < 6; ++m) {
    chain.state.moveTried[m] = tried[m];
    chain.state.moveAccepted[m] = accepted[m];
  }
  return chain;
}

}  // namespace

TEST(Report, WorkedExampleWholeTextOnBothDestinations) {
  Chain chain = acgtState();
  ReportModel report = reportOf(chain, 0.25);
  ASSERT_EQ(report.copies.size(), 1u);
  // The computed p-value depends on random draws, so a fixed one keeps the expected text
  // independent of them.
  report.copies[0].pValue = 0.001;
  const Written w = written(report);

  const std::string head =
      "\n"
      "The estimate set of segment locations and the set of segment structures are: \n"
      "(Seq #, Locations, Copy #: Structures)\n"
      "  1,   1,  1:\n"
      "\n"
      "\n"
      "The estimate motif matrix is: \n"
      "    1   2  \n"
      " A  40  20  \n"
      " T  20  20  \n"
      " C  20  40  \n"
      " G  20  20  \n"
      "The corresponding sequence motif is: \n"
      " A   C  \n"
      "\n"
      "\n"
      "The estimate background distribution is: \n"
      "17  33  17  33  \n"
      "\n"
      "\n"
      "The total runtime is 0.25s\n"
      "The maximum unnormalized joint posterior probability is -1234.57\n"
      "The maximum information per parameter is 1.5\n"
      "The acceptance rates of each move and phase shifts are "
      "   100%        0%   66.6667%     -nan%      100%       50%   \n";
  // The file keeps six significant digits of the likelihood, 2 ln(40 / 16.667) = 1.75094, while
  // standard output rounds it to 2 and leaves out the listing's title.
  EXPECT_EQ(w.file, head +
                        "\n"
                        "\n"
                        "The estimate repeat units are: \n"
                        "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)\n"
                        "  1,  1,     1, AC     2,   1.75094,     0.001%\n"
                        "\n"
                        "\n");
  EXPECT_EQ(w.out, head +
                       "\n"
                       "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)\n"
                       "  1,  1,     1, AC     2,  2,     0.001%\n"
                       "\n"
                       "\n");
}

TEST(Report, ModelIsReestimatedFromTheBestState) {
  const Chain chain = acgtState();
  const ReportModel report = reportOf(chain, 0.25);
  // Each column holds one observed letter plus a pseudocount of 1 for each of the four: the letter
  // seen gets 2 / 5 = 40 percent, the others 1 / 5 = 20.
  const std::vector<double> motif = {40, 20, 20, 20, 20, 40, 20, 20};  // rows A T C G, columns 1 2
  for (std::size_t k = 0; k < motif.size(); ++k) EXPECT_DOUBLE_EQ(report.motifMatrix[k], motif[k]) << k;
  // G and T are left outside the copy. With the pseudocounts the total is 6, so each of them gets
  // 2 / 6 and A and C get 1 / 6.
  const std::vector<double> background = {100.0 / 6, 200.0 / 6, 100.0 / 6, 200.0 / 6};
  for (int a = 0; a < 4; ++a) EXPECT_DOUBLE_EQ(report.background[a], background[a]) << a;
  const ModelEstimate best = estimateBestModel(*chain.data, chain.best);
  EXPECT_EQ(best.motifLetterTotal, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(best.motifMatrix, report.motifMatrix);
  EXPECT_EQ(best.background, report.background);
  // The chain keeps the model it ended with.
  EXPECT_EQ(chain.state.model.motifMatrix, std::vector<double>(8, 1.0));

  // The copy is scored against that model and its p-value taken from the random units
  // drawn from the run's stream where the chain left it.
  ASSERT_EQ(report.copies.size(), 1u);
  EXPECT_DOUBLE_EQ(report.copies[0].score, 2 * std::log(40.0 / (100.0 / 6)));
  // A copy of the stream is replayed because randomUnitScores moves its stream on and the chain is
  // const here. The p-value matches only if the report started drawing from this same position.
  RandomStream stream = chain.state.stream;
  EXPECT_EQ(report.copies[0].pValue,
            empiricalPValue(randomUnitScores(best, 4, 2, stream), report.copies[0].score));
}

TEST(Report, SegmentLineOfThreeCopiesAndItsCopies) {
  // Sequence 1, best offset 14, three copies with gaps 2 and 0.
  Chain chain = testChain({"GGGGGGGGGGGGGGACTTACACGGGG"}, 2, 4, 3);
  chain.best.bestSegmentStart = {14};
  chain.best.bestCopyNumber = {3};
  // Each copy starts W plus the gap after the one before: 14 + 2 + 2 = 18, then 18 + 2 + 0 = 20.
  // The last entry is unused and must not be printed.
  chain.best.bestGapLengths = {2, 0, -1};
  const Written w = written(reportOf(chain));
  const std::string line = linesOf(w.file)[3];
  EXPECT_EQ(line, "  1,  15,  3: 2  0 ");
  EXPECT_EQ(line.size(), 19u);
  EXPECT_EQ(linesOf(w.out)[3], line);
  // Copies at offsets 14, 18 and 20; positions are 1-based, the end is the last letter.
  EXPECT_EQ(unitLine(w.file, "  1,  1,").substr(0, 25), "  1,  1,    15, AC    16,");
  EXPECT_EQ(unitLine(w.file, "  1,  2,").substr(0, 25), "  1,  2,    19, AC    20,");
  EXPECT_EQ(unitLine(w.file, "  1,  3,").substr(0, 25), "  1,  3,    21, AC    22,");
}

TEST(Report, SegmentLinesWidenForLongValues) {
  struct Case { int start, copies; std::vector<int> gaps; std::string line; };
  Chain chain = testChain({"ACGTACGT"}, 2, 5, 200);
  // Numbers wider than their column push the rest of the line along instead of being cut: start
  // 9998 prints as 9999 and still fits four places, 9999 prints as 10000 and takes five. An entry
  // of -1 is skipped wherever it stands, so {-1, 5} prints only the 5.
  for (const Case& t : {Case{0, 1, {-1, -1, -1, -1}, "  1,   1,  1:"},
                        Case{0, 4, {0, 0, 0, -1}, "  1,   1,  4: 0  0  0 "},
                        Case{9998, 2, {7, -1, -1, -1}, "  1,9999,  2: 7 "},
                        Case{9999, 1, {-1, -1, -1, -1}, "  1,10000,  1:"},
                        Case{12344, 3, {100, 5, -1, -1}, "  1,12345,  3:100  5 "},
                        Case{0, 2, {-1, 5, -1, -1}, "  1,   1,  2: 5 "}}) {
    SCOPED_TRACE(t.line);
    chain.best.bestSegmentStart = {t.start};
    chain.best.bestCopyNumber = {t.copies};
    chain.best.bestGapLengths = t.gaps;
    const Written w = written(flatReport(chain));
    EXPECT_EQ(linesOf(w.file)[3], t.line);
    EXPECT_EQ(linesOf(w.out)[3], t.line);
  }
}

TEST(Report, PrintedRoundedTruncatesTowardZeroAfterAddingAHalf) {
  // For example -2.7 + 0.5 = -2.2 is cut to -2, and -0.6 + 0.5 = -0.1 to 0, where rounding to the
  // nearest would give -3 and -1.
  struct Case { double value; long long printed; };
  for (const Case& t : {Case{-2.7, -2}, Case{-1.5, -1}, Case{-0.6, 0}, Case{-0.4, 0}, Case{0.49, 0},
                        Case{2.5, 3}, Case{6.17481, 6}, Case{99.4999, 99}, Case{99.5, 100}}) {
    EXPECT_EQ(printedRounded(t.value), t.printed) << t.value;
  }
}

TEST(Report, MatrixAndBackgroundEntriesOfHundredShiftTheirLine) {
  Chain chain = testChain({"ACGT"}, 2, 2, 1);
  chain.best.bestCopyNumber = {1};
  ReportModel report = flatReport(chain);
  // Entries take two places and two spaces after them, so 99.5, rounded to 100, moves what follows
  // by one place while 99.4999 stays at 99. The values need not come from a real estimate, since
  // only the printing is tested.
  report.motifMatrix = {99.5, 99.4999, 0.2, 0.49, 0.2, 0.01, 0.1, 0.0001};
  report.background = {99.5, 0.4, 0.05, 0.05};
  const std::vector<std::string> lines = linesOf(written(report).file);
  EXPECT_EQ(lines[8], " A  100  99  ");
  EXPECT_EQ(lines[9], " T   0   0  ");
  EXPECT_EQ(lines[16], "The estimate background distribution is: ");
  EXPECT_EQ(lines[17], "100   0   0   0  ");
}

TEST(Report, ProteinRowsFollowTheAlphabetOrder) {
  Chain chain = testChain({"ACDEFGHIKLMNPQRSTVWY"}, 1, 2, 1, 1);
  // The copy is the single letter D at offset 2, which leaves the 19 other letters once each for
  // the background.
  chain.best.bestSegmentStart = {2};
  chain.best.bestCopyNumber = {1};
  chain.best.bestGapLengths = {-1};
  const std::vector<std::string> lines = linesOf(written(reportOf(chain)).file);
  const std::string order = "ACDEFGHIKLMNPQRSTVWY";
  EXPECT_EQ(lines[7], "    1  ");
  // That is 9.52 percent, printed as 10, against 4.76, printed as 5.
  for (int a = 0; a < 20; ++a)  // D: 2 of 21, every other letter 1 of 21
    EXPECT_EQ(lines[8 + a], std::string(" ") + order[a] + (order[a] == 'D' ? "  10  " : "   5  "));
  EXPECT_EQ(lines[28], "The corresponding sequence motif is: ");
  EXPECT_EQ(lines[29], " D  ");
  // Background: D 1 of 39 characters left over (with its pseudocount), every other letter 2 of 39.
  std::string background;
  for (char letter : order) background += letter == 'D' ? " 3  " : " 5  ";
  EXPECT_EQ(lines[33], background);
}

TEST(Report, ConsensusTiesGoToTheEarlierLetter) {
  struct Case { std::vector<double> column; int A, letter; };
  // 40.4 and 40.45 both print as 40, yet the second must win: the comparison uses the unrounded
  // shares, and only exact ties go to the earlier letter.
  for (const Case& t : {Case{{30, 30, 20, 20}, 4, 0}, Case{{10, 40, 40, 10}, 4, 1},
                        Case{{10, 20, 30, 40}, 4, 3}, Case{{40.4, 40.45, 10, 9.15}, 4, 1},
                        Case{{25, 25, 25, 25}, 4, 0},
                        Case{{10, 10, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0}, 20, 0}}) {
    SCOPED_TRACE(testing::PrintToString(t.column));
    EXPECT_EQ(consensusLetters(t.column, t.A, 1), std::vector<int>{t.letter});
  }
  // Columns are read down the matrix, not along a row: A x W with rows per letter.
  EXPECT_EQ(consensusLetters({10, 50, 20, 10, 30, 20, 40, 20}, 4, 2), (std::vector<int>{3, 0}));
}

TEST(Report, AcceptanceRateLineKeepsItsWidths) {
  Chain chain = acgtState();
  // A rate takes six places, then a percent sign and three spaces. 66.6667 needs seven and widens
  // its column, and 1 in 1000000 gives 0.0001%, which just fits.
  const int tried[6] = {3, 0, 1000000, 8, 1, 2}, accepted[6] = {2, 0, 1, 8, 0, 2};
  for (int m = 0; m < 6; ++m) {
    chain.state.moveTried[m] = tried[m];
    chain.state.moveAccepted[m] = accepted[m];
  }
  const Written w = written(reportOf(chain, 1e6));
  EXPECT_EQ(lineStarting(w.file, "The acceptance rates"),
            "The acceptance rates of each move and phase shifts are "
            "66.6667%     -nan%   0.0001%      100%        0%      100%   ");
  EXPECT_EQ(lineStarting(w.file, "The total runtime"), "The total runtime is 1e+06s");
  EXPECT_EQ(lineStarting(w.out, "The acceptance rates"), lineStarting(w.file, "The acceptance rates"));
}

TEST(Report, RepeatUnitLinesOnFileAndStandardOutput) {
  // W = 5, the first copy of sequence 2 at offset 9 reading ACGTA.
  Chain chain = testChain({"GGGGGGGGGG", "TTTTTTTTTACGTATTTT"}, 5, 2, 1);
  chain.best.bestSegmentStart = {0, 9};
  chain.best.bestCopyNumber = {1, 1};
  chain.best.bestGapLengths = {-1, -1};
  ReportModel report = reportOf(chain);
  ASSERT_EQ(report.copies.size(), 2u);
  struct Case { double score, pValue; std::string file, out; };
  // The file prints the score in ten places with six significant digits, so 1234567.25 turns into
  // 1.23457e+06 and overflows by one. Standard output prints it through the rounding that cuts
  // toward zero, in three places: 12.5 gives 13 and -2.7 gives -2.
  for (const Case& t : {Case{3.14159, 12.345, "   3.14159,    12.345%", "  3,    12.345%"},
                        Case{-2.7, 100, "      -2.7,       100%", " -2,       100%"},
                        Case{12.5, 0, "      12.5,         0%", " 13,         0%"},
                        Case{0, 99.999, "         0,    99.999%", "  0,    99.999%"},
                        Case{1234567.25, 0.001, "1.23457e+06,     0.001%", "1234567,     0.001%"}}) {
    SCOPED_TRACE(t.file);
    // Only the copy of sequence 2 is changed, the one whose line is looked up below.
    report.copies[1].score = t.score;
    report.copies[1].pValue = t.pValue;
    const Written w = written(report);
    EXPECT_EQ(unitLine(w.file, "  2,"), "  2,  1,    10, ACGTA    14," + t.file);
    EXPECT_EQ(unitLine(w.out, "  2,"), "  2,  1,    10, ACGTA    14," + t.out);
  }
}

TEST(Report, CopiesOfCharactersOutsideTheAlphabetScoreZero) {
  Chain chain = testChain({"ACGTNNNACGT"}, 3, 2, 1);
  chain.best.bestSegmentStart = {4};
  chain.best.bestCopyNumber = {1};
  chain.best.bestGapLengths = {-1};
  const ReportModel report = reportOf(chain);
  ASSERT_EQ(report.copies.size(), 1u);
  EXPECT_EQ(report.copies[0].letters, "NNN");
  // The score is exactly 0, not a penalty or a NaN: letters without a row in the matrix add
  // nothing to the sum.
  EXPECT_EQ(report.copies[0].score, 0.0);
  EXPECT_EQ(unitLine(written(report).out, "  1,").substr(0, 30), "  1,  1,     5, NNN     7,  0,");
}

TEST(Report, RuntimeDoesNotWrapAtThirtyTwoBits) {
  if (sizeof(std::clock_t) < 8) GTEST_SKIP() << "clock_t is narrower than 64 bits here";
  const long long tick = CLOCKS_PER_SEC;
  struct Case { long long start, end; double seconds; };
  // With a million ticks a second, 5000 seconds are 5000000000 ticks, more than the 4294967296
  // that 32 bits can count. The fourth case starts just below that limit and ends above it, so a
  // narrowed start or end would give a wrong difference.
  for (const Case& t : {Case{0, 0, 0.0}, Case{1000, 1000 + tick / 4, 0.25},
                        Case{0, 5000 * tick, 5000.0},                       // beyond 2^32 ticks
                        Case{4294967000LL, 4294967000LL + 3 * tick, 3.0},   // across 2^32
                        Case{tick, 100000 * tick + tick, 100000.0}}) {
    EXPECT_EQ(runtimeSeconds(static_cast<std::clock_t>(t.start), static_cast<std::clock_t>(t.end)), t.seconds)
        << t.start << " .. " << t.end;
  }
}
