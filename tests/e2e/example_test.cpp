// Whole runs of the tool on the shipped example: six DNA sequences holding 3 to 5 planted
// copies of TGCAA (examples/tandem_dna.truth lists each copy's 1-based start).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"
#include "test_support.h"

namespace {

const std::string kExamples = std::string(KELVOR_SOURCE_DIR) + "/examples";
const std::string kGolden = std::string(KELVOR_SOURCE_DIR) + "/tests/e2e/golden/tandem_dna_seed1.report";

// The arguments of `make demo`, with the report written to reportPath.
std::vector<std::string> exampleArguments(unsigned int seed, const std::string& reportPath) {
  return {"--seed=" + std::to_string(seed), kExamples + "/tandem_dna.txt", reportPath, "0", "6", "5", "6", "3",
          "0.5", "0.5", "1000", "0"};
}

struct ExampleRun {
  ProcessResult process;
  std::string report;  // the report file's text
};

ExampleRun runExample(unsigned int seed) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const std::string path = dir + "/tandem_dna.report";
  ExampleRun run{runKelvor(exampleArguments(seed, path)), readFile(path)};
  std::filesystem::remove_all(dir);
  return run;
}

std::string maskRuntime(const std::string& report) {
  return std::regex_replace(report, std::regex("The total runtime is [^\n]*s\n"), "The total runtime is (masked)s\n");
}

std::string progressLines() {
  std::string text;
  for (int percent = 0; percent < 100; ++percent) text += std::to_string(percent) + "% has finished\n";
  return text;
}

// A copy line: sequence, copy, start, letters, end, then the score field and the p-value.
const std::regex kCopyLine(R"(^( *(\d+), *(\d+), *(\d+), (\S+) +\d+,)(.*),( *[0-9.]+%)$)");

// The report file's text as standard output must carry it: one empty line and no title
// before the column header, and every score printed rounded in width 3. The scores are
// rounded from their six-digit text, which is exact enough away from a .5 boundary.
std::string asStandardOutput(const std::string& file) {
  const std::string fileBreak = "\n\n\nThe estimate repeat units are: \n(Seq #, #,";
  const std::size_t at = file.find(fileBreak);
  if (at == std::string::npos || file.find(fileBreak, at + 1) != std::string::npos) return "(no single title)";
  std::string out = file.substr(0, at) + "\n\n(Seq #, #,";
  for (const std::string& line : linesOf(file.substr(at + fileBreak.size()))) {
    std::smatch field;
    if (std::regex_match(line, field, kCopyLine)) {
      std::ostringstream rounded;
      rounded << std::setw(3) << printedRounded(std::stod(field[6].str()));
      out += field[1].str() + rounded.str() + "," + field[7].str() + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

std::map<int, std::set<int>> plantedStarts() {
  std::map<int, std::set<int>> truth;
  std::ifstream in(kExamples + "/tandem_dna.truth");
  int j;
  std::string starts;
  while (in >> j >> starts) {
    std::istringstream list(starts);
    for (std::string start; std::getline(list, start, ',');) truth[j].insert(std::stoi(start));
  }
  return truth;
}

std::vector<std::string> exampleSequences() {
  std::vector<std::string> sequences;
  for (const std::string& line : linesOf(readFile(kExamples + "/tandem_dna.txt")))
    if (!line.empty() && line[0] != '>') sequences.push_back(line);
  return sequences;
}

const std::vector<std::string> kSections = {
    "The estimate set of segment locations and the set of segment structures are: ",
    "(Seq #, Locations, Copy #: Structures)",
    "The estimate motif matrix is: ",
    "The corresponding sequence motif is: ",
    "The estimate background distribution is: ",
    "The total runtime is ",
    "The maximum unnormalized joint posterior probability is ",
    "The maximum information per parameter is ",
    "The acceptance rates of each move and phase shifts are ",
    "The estimate repeat units are: ",
    "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"};

}  // namespace

TEST(ExampleRun, AnySeedGivesTheFullReportAndFindsThePlantedRepeat) {
  const std::map<int, std::set<int>> truth = plantedStarts();
  const std::vector<std::string> sequences = exampleSequences();
  ASSERT_EQ(truth.size(), 6u);
  ASSERT_EQ(sequences.size(), 6u);
  int planted = 0;
  for (const auto& entry : truth) planted += static_cast<int>(entry.second.size());

  for (unsigned int seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ExampleRun run = runExample(seed);
    EXPECT_EQ(run.process.status, 0);
    EXPECT_EQ(run.process.err, "");

    // Standard output: every progress line, then the report.
    const std::string progress = progressLines();
    ASSERT_EQ(run.process.out.compare(0, progress.size(), progress), 0) << run.process.out.substr(0, 200);
    const std::string outReport = run.process.out.substr(progress.size());

    // The sections, each once, in order, the report beginning with its empty line.
    ASSERT_EQ(run.report.compare(0, 1, "\n"), 0);
    const std::vector<std::string> lines = linesOf(run.report);
    std::size_t previous = 0;
    for (const std::string& title : kSections) {
      std::vector<std::size_t> at;
      for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].compare(0, title.size(), title) == 0) at.push_back(k);
      ASSERT_EQ(at.size(), 1u) << title;
      EXPECT_GT(at[0], previous) << title;
      previous = at[0];
    }
    EXPECT_EQ(run.report.substr(run.report.size() - 2), "\n\n");

    // Standard output differs from the file in the three places only.
    EXPECT_EQ(outReport, asStandardOutput(run.report));

    // The planted repeat: its consensus, and every planted copy but at most the two mutated
    // ones standing at an end of their run (TGTAA at 48 in sequence 2, AGCAA at 73 in
    // sequence 6), which a segment may leave out without missing the repeat; unplanted
    // copies beside the run are allowed. (Seeds 1 to 200 all give TGCAA and all 22 planted
    // copies, with 23 to 27 copies listed.) Every copy listed reads the input's letters.
    const auto consensus = std::find(lines.begin(), lines.end(), kSections[3]);
    ASSERT_NE(consensus, lines.end());
    EXPECT_EQ(*(consensus + 1), " T   G   C   A   A  ");
    int found = 0;
    for (const std::string& line : lines) {
      std::smatch field;
      if (!std::regex_match(line, field, kCopyLine)) continue;
      const int j = std::stoi(field[2].str()), start = std::stoi(field[4].str());
      ASSERT_TRUE(j >= 1 && j <= 6) << line;
      EXPECT_EQ(sequences[j - 1].substr(start - 1, 5), field[5].str()) << line;
      found += truth.at(j).count(start) > 0;
    }
    EXPECT_GE(found, planted - 2) << run.report;
  }
}

TEST(ExampleRun, SeedOneGivesTheGoldenReport) {
  const ExampleRun run = runExample(1);
  ASSERT_EQ(run.process.status, 0);
  const std::string golden = readFile(kGolden);
  ASSERT_FALSE(golden.empty()) << "missing " << kGolden;
  EXPECT_EQ(maskRuntime(run.report), golden);
  // The same run gives the same standard output, runtime apart.
  EXPECT_EQ(maskRuntime(runExample(1).process.out), maskRuntime(run.process.out));
}

TEST(ExampleRun, FailedReportWriteStillPrintsTheReportThenFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const ExampleRun good = runExample(1);
  const ProcessResult full = runKelvor(exampleArguments(1, "/dev/full"));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(maskRuntime(full.out), maskRuntime(good.process.out));
  ASSERT_FALSE(full.err.empty());
  EXPECT_EQ(full.err.find('\n'), full.err.size() - 1) << full.err;  // one line
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
}
