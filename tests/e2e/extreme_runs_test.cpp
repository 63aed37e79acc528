// Valid runs at the edges of the parameters: they finish with status 0, finite scores, and
// best segments that keep every bound of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Letters drawn from alphabet by a fixed linear congruence, with unit planted copies times
// every `spacing` letters, so that the runs have something to find.
std::string sequenceOf(const std::string& alphabet, int length, unsigned seed, const std::string& unit = "",
                       int copies = 0) {
  // Unsigned arithmetic wraps by definition, so a seed gives the same letters on every run.
  std::string line;
  unsigned x = seed;
  for (int k = 0; k < length; ++k) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and with four letters the choice
    // would depend on the lowest two alone; the shift uses higher bits.
    line += alphabet[(x >> 16) % alphabet.size()];
  }
  // Copies stand two letters apart: a unit of 5 goes to offsets 3, 10, 17 and so on. Copy c ends
  // at (c + 1) * (unit + 2) + 1, so the strict comparison is just enough to keep it inside the
  // line, and replacing equal lengths leaves the line's length unchanged.
  for (int c = 0; c < copies && static_cast<int>((c + 1) * (unit.size() + 2)) < length; ++c)
    line.replace(3 + c * (unit.size() + 2), unit.size(), unit);
  return line;
}

// start is 1-based as printed, and gaps holds the letters between neighbouring copies, one entry
// fewer than copies.
struct Segment {
  int start, copies;
  std::vector<int> gaps;
};

// The scores begin as NAN, and a missing label also yields NAN, so an absent score fails the
// isfinite checks like a bad one.
struct ParsedReport {
  std::vector<Segment> segments;
  double maxLogPosterior = NAN;
  double informationPerParameter = NAN;
};

double numberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// Reads up to N segment lines after the title. Fewer lines give a shorter list, which checkRun
// detects by its size. The checks in here are EXPECT because ASSERT cannot be used in a function
// that returns a value.
ParsedReport parseReport(const std::string& report, int N) {
  ParsedReport parsed;
  std::istringstream in(report.substr(report.find("(Seq #, Locations, Copy #: Structures)")));
  std::string line;
  std::getline(in, line);
  for (int j = 0; j < N && std::getline(in, line); ++j) {
    Segment segment{};
    char comma1 = 0, comma2 = 0, colon = 0;
    int number = 0;
    std::istringstream fields(line);
    // A line such as "2, 11, 3: 2 2" gives sequence 2, start 11, three copies and the gaps 2 and
    // 2. The gap loop ends when no further integer can be read, so a single copy leaves gaps
    // empty.
    fields >> number >> comma1 >> segment.start >> comma2 >> segment.copies >> colon;
    for (int gap; fields >> gap;) segment.gaps.push_back(gap);
    EXPECT_EQ(number, j + 1) << line;
    parsed.segments.push_back(segment);
  }
  parsed.maxLogPosterior = numberAfter(report, "The maximum unnormalized joint posterior probability is ");
  parsed.informationPerParameter = numberAfter(report, "The maximum information per parameter is ");
  return parsed;
}

// The epsilons are kept as text so that values like 4.9e-324 reach the command line exactly as
// written.
struct ExtremeRun {
  std::string name;
  std::vector<std::string> lines;
  int SequenceType, W, M;
  long long G;
  std::string Epsilon_1, Epsilon_2;
  int iterations;
};

// A failed ASSERT leaves only this function, so the remaining runs are still checked.
void checkRun(const ExtremeRun& run) {
  SCOPED_TRACE(run.name);
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  std::string file;
  for (const std::string& line : run.lines) file += line + "\n";
  writeFile(dir + "/in.txt", file);
  const int N = static_cast<int>(run.lines.size());
  const ProcessResult result = runKelvor(
      {"--seed=3", "in.txt", "out.txt", std::to_string(run.SequenceType), std::to_string(N), std::to_string(run.W),
       std::to_string(run.M), std::to_string(run.G), run.Epsilon_1, run.Epsilon_2, std::to_string(run.iterations), "0"},
      dir);
  ASSERT_EQ(result.status, 0) << result.err;
  // Nothing on standard error but search warnings (extreme priors can leave better states
  // unvisited, and the run says so).
  std::istringstream errLines(result.err);
  for (std::string line; std::getline(errLines, line);) EXPECT_EQ(line.rfind("KELVOR: warning: ", 0), 0u) << line;
  const ParsedReport report = parseReport(readFile(dir + "/out.txt"), N);
  EXPECT_TRUE(std::isfinite(report.maxLogPosterior)) << report.maxLogPosterior;
  EXPECT_TRUE(std::isfinite(report.informationPerParameter)) << report.informationPerParameter;
  // Fatal, because the loop below indexes segments by sequence number.
  ASSERT_EQ(static_cast<int>(report.segments.size()), N);
  for (int j = 0; j < N; ++j) {
    SCOPED_TRACE("sequence " + std::to_string(j + 1));
    const Segment& s = report.segments[j];
    EXPECT_GE(s.copies, 1);
    EXPECT_LE(s.copies, run.M);
    ASSERT_EQ(static_cast<int>(s.gaps.size()), s.copies - 1);
    // end is the 1-based position of the segment's last letter: start 4 with three copies of width
    // 5 and gaps 2 and 2 gives 3 + 15 + 4 = 22. The product is widened first, since the copy bound
    // can be 2147483647.
    long long end = s.start - 1 + static_cast<long long>(s.copies) * run.W;
    for (int gap : s.gaps) {
      EXPECT_GE(gap, 0);
      EXPECT_LE(gap, run.G);
      end += gap;
    }
    EXPECT_GE(s.start, 1);
    EXPECT_LE(end, static_cast<long long>(run.lines[j].size()));
  }
}

const std::string kDnaLetters = "ACGT";
const std::string kProteinLetters = "ACDEFGHIKLMNPQRSTVWY";

// The second line, with 70 letters, is the shortest; the first case below takes its W from that
// length, so both must change together.
std::vector<std::string> dnaLines() {
  return {sequenceOf(kDnaLetters, 90, 1, "TGCAA", 4), sequenceOf(kDnaLetters, 70, 2, "TGCAA", 3),
          sequenceOf(kDnaLetters, 110, 3, "TGCAA", 5)};
}

}  // namespace

TEST(ExtremeRuns, FinishWithFiniteScoresAndBoundedSegments) {
  std::vector<std::string> proteins;
  // Lengths are 230, 250 and 270 with no planted unit. At W 200 each has room for one copy only,
  // although the run allows three.
  for (unsigned k = 0; k < 3; ++k) proteins.push_back(sequenceOf(kProteinLetters, 230 + 20 * k, 10 + k));
  // In the W 70 case the second sequence admits one placement only, a single copy at start 1; in
  // the W 40 case that holds for both sequences. The product of two epsilons of 1e300 or of 1e-300
  // lies outside the range of a double, which would show up as a score that is not finite.
  const std::vector<ExtremeRun> runs = {
      {"W as long as the shortest sequence", dnaLines(), 0, 70, 3, 2, "0.5", "0.5", 20},
      {"W as long as every sequence", {dnaLines()[0].substr(0, 40), dnaLines()[1].substr(0, 40)}, 0, 40, 3, 2, "0.5",
       "0.5", 20},
      {"MaximumCopyNumber 1", dnaLines(), 0, 5, 1, 3, "0.5", "0.5", 30},
      {"MaximumGapLength 0", dnaLines(), 0, 5, 6, 0, "5", "0.5", 30},
      {"W 1", dnaLines(), 0, 1, 4, 2, "0.5", "0.5", 30},
      {"Epsilons 1e-300", dnaLines(), 0, 5, 4, 3, "1e-300", "1e-300", 30},
      {"Epsilons 1e300", dnaLines(), 0, 5, 4, 3, "1e300", "1e300", 30},
      {"Epsilon_1 1e300, Epsilon_2 1e-300", dnaLines(), 0, 5, 4, 3, "1e300", "1e-300", 30},
      {"smallest positive Epsilons", dnaLines(), 0, 5, 4, 3, "4.9e-324", "4.9e-324", 30},
      {"huge copy and gap bounds", dnaLines(), 0, 5, 2147483647, 2147483647, "3", "2", 30},
      {"protein with W 200", proteins, 1, 200, 3, 5, "0.5", "0.5", 10},
  };
  for (const ExtremeRun& run : runs) checkRun(run);
}
