// Whole runs with the pictures and the trace asked for: the files are complete, agree with
// the report, and leave the report itself untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../report/render_check.h"
#include "test_support.h"

namespace {

const std::string kExample = std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt";

std::vector<std::string> demoArguments(const std::string& report, int iterations) {
  return {"--seed=7", kExample, report, "0", "6", "5", "6", "3", "0.5", "0.5", std::to_string(iterations), "0"};
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The text without its runtime line, the one part of a report that differs run to run.
std::string withoutRuntime(const std::string& text) {
  std::string kept;
  for (const std::string& line : linesOf(text))
    if (line.rfind("The total runtime is ", 0) != 0) kept += line + "\n";
  return kept;
}

std::string reportValue(const std::string& report, const std::string& label) {
  for (const std::string& line : linesOf(report))
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  return "";
}

}  // namespace

TEST(PictureOutputs, TraceHasOneLinePerIterationEndingAtTheReportedMaximum) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const int iterations = 300;
  std::vector<std::string> arguments = demoArguments("with.report", iterations);
  for (const char* option : {"--trace=trace.tsv", "--logo=logo.svg", "--trace-plot=trace.svg"})
    arguments.push_back(option);
  const ProcessResult run = runKelvor(arguments, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::vector<std::string> lines = linesOf(readFile(dir + "/trace.tsv"));
  ASSERT_EQ(lines.size(), iterations + 1u);
  EXPECT_EQ(lines[0], "state\tlogPosterior\tmaxLogPosterior\ttotalCopies\ttotalGaps\tinformation");
  double previousBest = -INFINITY;
  for (int t = 0; t < iterations; ++t) {
    const std::vector<std::string> fields = fieldsOf(lines[t + 1]);
    ASSERT_EQ(fields.size(), 6u) << lines[t + 1];
    ASSERT_EQ(fields[0], std::to_string(t));
    const double best = std::strtod(fields[2].c_str(), nullptr);
    ASSERT_GE(best, previousBest) << "the best so far fell at state " << t;
    previousBest = best;
  }
  // Full precision in the trace, six significant digits in the report.
  std::ostringstream printed;
  printed << std::strtod(fieldsOf(lines.back())[2].c_str(), nullptr);
  const std::string report = readFile(dir + "/with.report");
  EXPECT_EQ(printed.str(), reportValue(report, "The maximum unnormalized joint posterior probability is "));

  // The same run without the options writes the same report and standard output.
  const ProcessResult plain = runKelvor(demoArguments("plain.report", iterations), dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(withoutRuntime(readFile(dir + "/plain.report")), withoutRuntime(report));
  EXPECT_EQ(withoutRuntime(plain.out), withoutRuntime(run.out));

  if (rendererMissing().empty()) {
    for (const char* picture : {"/logo.svg", "/trace.svg"}) {
      const Rendering rendering = renderSvg(readFile(dir + picture));
      EXPECT_EQ(rendering.status, 0) << picture << ": " << rendering.message;
      EXPECT_GT(rendering.inked, 2000) << picture;
    }
  }
}

// Each output is attempted; those not written are named on one line, with status 1, and the
// report (written before them) stays complete.
TEST(PictureOutputs, UnwritableOutputsAreReportedOnOneLine) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  std::vector<std::string> arguments = demoArguments("run.report", 20);
  for (const char* option : {"--logo=/dev/full", "--trace=trace.tsv", "--trace-plot=/dev/./full"})
    arguments.push_back(option);
  const ProcessResult run = runKelvor(arguments, dir);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> errLines = linesOf(run.err);
  ASSERT_EQ(errLines.size(), 1u) << run.err;
  EXPECT_NE(errLines[0].find("logo file '/dev/full'"), std::string::npos) << run.err;
  EXPECT_NE(errLines[0].find("trace plot file '/dev/./full'"), std::string::npos) << run.err;
  EXPECT_EQ(linesOf(readFile(dir + "/trace.tsv")).size(), 21u);
  EXPECT_NE(readFile(dir + "/run.report").find("The estimate repeat units are: "), std::string::npos);

  // A folder that does not exist is found before the run: nothing is sampled or written.
  std::vector<std::string> early = demoArguments("early.report", 20);
  early.push_back("--logo=missing/logo.svg");
  const ProcessResult refused = runKelvor(early, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "KELVOR: cannot create --logo=missing/logo.svg: folder 'missing': No such file or directory\n");
  EXPECT_EQ(readFile(dir + "/early.report"), "");
}

// One iteration: a single point to plot, a logo of the first state.
TEST(PictureOutputs, ASingleIterationGivesOneTraceLineAndPictures) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  std::vector<std::string> arguments = demoArguments("run.report", 1);
  for (const char* option : {"--trace=trace.tsv", "--logo=logo.svg", "--trace-plot=trace.svg"})
    arguments.push_back(option);
  const ProcessResult run = runKelvor(arguments, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(linesOf(readFile(dir + "/trace.tsv")).size(), 2u);
  if (rendererMissing().empty()) {
    for (const char* picture : {"/logo.svg", "/trace.svg"})
      EXPECT_EQ(renderSvg(readFile(dir + picture)).status, 0) << picture;
  }
}
