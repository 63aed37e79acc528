/*
 * Builds command lines and case records for table-driven end-to-end tests, and runs one record
 * against the real executable. A caller makes the arguments with line, withNumber and adding,
 * passes them to runs or refused, which fix the exit status and the fate of the report file, and
 * hands the record to check. There the earlier files are written before the run, so that their
 * content afterwards tells whether the tool replaced them. Exit status, both output streams and
 * the files are then compared with the record.
 */
#include "e2e/bad_input/bad_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

namespace badinput {

std::vector<std::string> line(std::vector<std::string> numbers, const std::string& in, const std::string& out) {
  std::vector<std::string> arguments = {"--seed=7", in, out};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  return arguments;
}

std::vector<std::string> withNumber(int index, const std::string& value) {
  std::vector<std::string> numbers = kNumbers;
  // The index is zero-based and not checked: withNumber(1, "4") raises SequenceNumber from 3 to 4.
  numbers[index] = value;
  return numbers;
}

Case runs(std::string name, std::string input, std::vector<std::string> arguments, std::string error) {
  // A non-empty error here is a warning: check still expects status 0 and a full report.
  return {std::move(name), std::move(input), std::move(arguments), 0, std::move(error), Out::report, File::report};
}

Case refused(std::string name, std::string input, std::vector<std::string> arguments, std::string error, Out out) {
  return {std::move(name), std::move(input), std::move(arguments), 1, std::move(error), out, File::untouched};
}

// Lines of standard error; the leading line end that follows the open failure's text on
// standard output does not count.
int lineCount(const std::string& text) {
  int lines = 0;
  // rfind with position 0 can match only at the start, so one leading line end is skipped:
  // "\nKELVOR: x\n" counts as 1. A last line without a line end adds nothing.
  for (std::size_t k = text.rfind('\n', 0) == 0 ? 1 : 0; k < text.size(); ++k) lines += text[k] == '\n';
  return lines;
}

namespace {

// Standard error without the advice that depends on what the search found (a missed repeat,
// a copy bound that cut an array): the table pins what the input itself makes the tool say.
std::string withoutSearchAdvice(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  // getline drops the line end and one is put back, so a last line that lacked one gains it. An
  // empty first line is kept, which the prefix test in check allows for.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("KELVOR: warning: segments over the self-similar runs", 0) != 0 &&
        line.find(" copies and one more beside them would score higher ") == std::string::npos)
      kept += line + "\n";
  return kept;
}

}  // namespace

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", c.input);
  if (c.file != File::absent) writeFile(dir + "/" + c.reportPath, kPreviousReport);
  for (const std::string& output : c.outputs) writeFile(dir + "/" + output, kPreviousOutput);
  // Comes after the earlier files are written, so a case can still change or remove them before
  // the run.
  if (c.prepare) c.prepare(dir);
  ProcessResult result = runKelvor(c.arguments, dir);
  result.err = withoutSearchAdvice(result.err);

  EXPECT_EQ(result.status, c.status);
  if (c.error.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(lineCount(result.err), c.errorLines) << result.err;
    EXPECT_TRUE(result.err.rfind("KELVOR: ", 0) == 0 || result.err.rfind("\nKELVOR: ", 0) == 0) << result.err;
  }
  switch (c.out) {
    case Out::nothing: EXPECT_EQ(result.out, ""); break;
    case Out::openFailure: EXPECT_EQ(result.out, kOpenFailure); break;
    case Out::help: EXPECT_EQ(result.out.rfind("Usage: KELVOR", 0), 0u) << result.out; break;
    case Out::usage:
      EXPECT_EQ(result.out.rfind("Invalid format!\nThe right format is: KELVOR InputFilePath", 0), 0u) << result.out;
      break;
    case Out::version: EXPECT_EQ(result.out.rfind("KELVOR ", 0), 0u) << result.out; break;
    case Out::report:
      EXPECT_NE(result.out.find("The maximum unnormalized joint posterior probability is"), std::string::npos);
      EXPECT_NE(result.out.find("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"),
                std::string::npos);
      break;
  }
  const std::string report = readFile(dir + "/" + c.reportPath);
  switch (c.file) {
    case File::untouched: EXPECT_EQ(report, kPreviousReport); break;
    case File::absent: EXPECT_NE(access((dir + "/" + c.reportPath).c_str(), F_OK), 0); break;
    case File::report:
      EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
      EXPECT_NE(report.find("The estimate repeat units are: "), std::string::npos);
      break;
  }
  for (const std::string& output : c.outputs) {
    SCOPED_TRACE(output);
    // With File::absent neither branch applies, and only the test for non-empty content below
    // remains.
    if (c.file == File::untouched) {
      EXPECT_EQ(readFile(dir + "/" + output), kPreviousOutput);
    } else if (c.file == File::report) {
      EXPECT_NE(readFile(dir + "/" + output), kPreviousOutput);
    }
    EXPECT_FALSE(readFile(dir + "/" + output).empty());
  }
  if (c.verify) c.verify(dir);
  // The input is never written.
  EXPECT_EQ(readFile(dir + "/in.txt"), c.input);
}


std::vector<std::string> adding(std::vector<std::string> arguments, std::initializer_list<std::string> extra) {
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

}  // namespace badinput
