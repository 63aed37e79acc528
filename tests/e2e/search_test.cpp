// The thorough search and the search warnings, through the executable.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "test_support.h"

namespace {

// Keeps every other line with its line feed, so two texts that differ only in a missing final line
// feed still compare as different.
std::string withoutRuntime(const std::string& text) {
  std::string kept;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // One past the line feed, or the end of the text when the last line has none; either way end
    // lies beyond begin, so the loop moves on and stops.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(begin, end - begin);
    if (line.rfind("The total runtime is ", 0) != 0) kept += line;
    begin = end;
  }
  return kept;
}

// Six protein lines: 10 random letters, KPGKEDGN ten times, 10 random letters. The plain
// search stays on a single copy of flank letters here; the real repeat scores far higher.
std::string repeatFillingLines() {
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  // The standard fixes the numbers mt19937 gives for a seed, so each call writes the same input
  // and separate runs can be compared. A std::uniform_int_distribution in place of the modulo
  // would leave the choice of letters to the library.
  std::mt19937 generator(5);
  auto flank = [&] {
    std::string text;
    for (int k = 0; k < 10; ++k) text += letters[generator() % letters.size()];
    return text;
  };
  std::string file;
  for (int j = 0; j < 6; ++j) {
    std::string array;
    for (int k = 0; k < 10; ++k) array += "KPGKEDGN";
    file += flank() + array + flank() + "\n";
  }
  return file;
}

struct SearchRun {
  ProcessResult result;
  std::string report;
};

// The options stand before the positional arguments, which describe the input: 6 lines, a unit of
// 8 letters, at most 12 copies and a gap bound of 0. The ten adjacent copies of each line fit
// within these bounds, so a search that misses them was not kept from them by its limits.
SearchRun runSearch(std::vector<std::string> options) {
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", repeatFillingLines());
  for (const char* argument : {"in.txt", "report.txt", "1", "6", "8", "12", "0", "0.5", "0.1", "300", "0"})
    options.push_back(argument);
  SearchRun run{runKelvor(options, folder.path), ""};
  run.report = readFile(folder / "report.txt");
  return run;
}

// std::stod stops at the first character that cannot belong to the number, so the rest of the
// report may follow the score in the argument.
double bestScore(const std::string& report) {
  const std::string key = "The maximum unnormalized joint posterior probability is ";
  const std::size_t at = report.find(key);
  return at == std::string::npos ? 0.0 : std::stod(report.substr(at + key.size()));
}

TEST(Search, ThoroughFindsARepeatThatFillsItsLinesAndPlainIsWarned) {
  const SearchRun plain = runSearch({"--seed=4"});
  const SearchRun thorough = runSearch({"--seed=4", "--search=thorough"});
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  ASSERT_EQ(thorough.result.status, 0) << thorough.result.err;
  // Ten copies of the 8-letter unit in all six lines score about -745, a single flank copy
  // per line about -1330.
  EXPECT_GT(bestScore(thorough.report), -760.0);
  // The two limits stand well apart from the expected scores: -745 clears -760 by 15 nats, and
  // -1330 lies 330 below -1000. Small numerical differences pass, a change of the state found does
  // not.
  EXPECT_LT(bestScore(plain.report), -1000.0);
  // Hundreds of nats: the warning's state need not be the best one, only better than the report's.
  EXPECT_TRUE(std::regex_search(plain.result.err,
                                std::regex("KELVOR: warning: segments over the self-similar runs of period 8 in 6 of 6 "
                                           "sequences score [1-9][0-9]{2}\\.[0-9] nats above the reported state")))
      << plain.result.err;
  EXPECT_NE(plain.result.err.find("try --search=thorough"), std::string::npos);
  EXPECT_EQ(thorough.result.err, "");
  EXPECT_NE(thorough.report.find("KPGKEDGN"), std::string::npos);
}

TEST(Search, ThoroughRunsFollowTheSeedWhateverTheThreads) {
  // Three chains on one thread, on a thread each, and on two threads, where the chains cannot be
  // shared out evenly.
  const SearchRun serial = runSearch({"--seed=9", "--search=thorough", "--chains=3", "--threads=1"});
  const SearchRun parallel = runSearch({"--seed=9", "--search=thorough", "--chains=3", "--threads=3"});
  const SearchRun again = runSearch({"--seed=9", "--search=thorough", "--chains=3", "--threads=2"});
  ASSERT_EQ(serial.result.status, 0) << serial.result.err;
  EXPECT_EQ(withoutRuntime(parallel.report), withoutRuntime(serial.report));
  EXPECT_EQ(withoutRuntime(again.report), withoutRuntime(serial.report));
  EXPECT_EQ(withoutRuntime(parallel.result.out), withoutRuntime(serial.result.out));
  EXPECT_EQ(parallel.result.err, serial.result.err);
  // Without this check the equalities above would also hold for a program that ignored its seed.
  const SearchRun otherSeed = runSearch({"--seed=10", "--search=thorough", "--chains=3"});
  EXPECT_NE(withoutRuntime(otherSeed.report), withoutRuntime(serial.report));
}

TEST(Search, ThoroughRunsTakeTheLargestGapBound) {
  // MaximumGapLength at the int limit: the periods and gaps scanned stop at the line's length.
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", repeatFillingLines());
  // Adding anything positive to this bound overflows an int, so it has to be limited by the line's
  // length before it enters a sum. The run has 30 iterations instead of 300 and must still reach
  // the score of the full arrays.
  const ProcessResult result = runKelvor({"--seed=1", "--search=thorough", "in.txt", "report.txt", "1", "6", "8", "12",
                                          "2147483647", "0.5", "0.1", "30", "0"},
                                         folder.path);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_GT(bestScore(readFile(folder / "report.txt")), -760.0);
}

TEST(Search, ACopyBoundThatCutsTheArraysIsNamed) {
  // Ten copies in every line: a bound of 6 cuts them, 12 does not.
  const auto runWith = [](const char* most) {
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", repeatFillingLines());
    return runKelvor({"--seed=2", "--search=thorough", "in.txt", "report.txt", "1", "6", "8", most, "0", "0.5", "0.1",
                      "100", "0"},
                     folder.path);
  };
  const ProcessResult cut = runWith("6"), whole = runWith("12");
  ASSERT_EQ(cut.status, 0) << cut.err;
  // Of the sixes here, "6 of 6" counts segments and the one in parentheses is the copy bound. The
  // gain and the position stay open in the pattern, since only their form matters.
  EXPECT_TRUE(std::regex_search(cut.err, std::regex("KELVOR: warning: 6 of 6 segments hold MaximumCopyNumber \\(6\\) "
                                                    "copies and one more beside them would score higher \\(seq1: "
                                                    "\\+[0-9.]+ nats with a copy at [0-9]+\\): the array goes on; "
                                                    "raise MaximumCopyNumber\n")))
      << cut.err;
  // Ten copies stay below the bound of 12, so no segment is full and nothing at all may be
  // printed.
  EXPECT_EQ(whole.err, "");
}

TEST(Search, UnknownModeIsRefused) {
  const SearchRun run = runSearch({"--search=fast"});
  EXPECT_EQ(run.result.status, 1);
  // The whole of standard error is compared, so the refusal must be the single line written.
  EXPECT_EQ(run.result.err, "KELVOR: --search needs plain or thorough, not 'fast'\n");
}

}  // namespace
