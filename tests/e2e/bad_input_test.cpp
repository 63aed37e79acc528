// Messy files, parameters at and beyond their ranges, and paths that cannot work, each run
// through the real executable: either a sound run (status 0, a report) or one line on
// standard error, status 1, and an existing report file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kDna =
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACGCATG\n"
    "TTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGCAGTA\n"
    "GGATCCTGCAATGCAAGTGCAACCATGGATCGATCGATTACGTAGCTAGTCAGT\n";
const std::string kPreviousReport = "an earlier report that must survive a refused run\n";
const std::string kOpenFailure = "Unable to open the file!";

// The nine numbers of a short, sound run: SequenceType .. RunningMode.
const std::vector<std::string> kNumbers = {"0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"};
const char* const kNames[] = {"SequenceType", "SequenceNumber", "PatterWidth", "MaximumCopyNumber",
                              "MaximumGapLength", "Epsilon_1", "Epsilon_2", "IterationNumber",
                              "RunningMode"};

enum class Out { nothing, openFailure, report, help, usage, version };  // standard output
// What became of the report file: an earlier one left byte for byte, replaced by (or created
// with) the report, or none at all.
enum class File { untouched, report, absent };

struct Case {
  std::string name;
  std::string input;                  // in.txt, written before the run
  std::vector<std::string> arguments; // the whole command line after the program name
  int status;
  std::string error;                  // a stable part of the one stderr line; "" for none
  Out out;
  File file;
  std::function<void(const std::string& dir)> prepare = nullptr;  // extra set-up in the run folder
  std::string reportPath = "out.txt";
};

std::vector<std::string> line(std::vector<std::string> numbers, const std::string& in = "in.txt",
                              const std::string& out = "out.txt") {
  std::vector<std::string> arguments = {"--seed=7", in, out};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  return arguments;
}

std::vector<std::string> withNumber(int index, const std::string& value) {
  std::vector<std::string> numbers = kNumbers;
  numbers[index] = value;
  return numbers;
}

Case runs(std::string name, std::string input, std::vector<std::string> arguments, std::string error = "") {
  return {std::move(name), std::move(input), std::move(arguments), 0, std::move(error), Out::report, File::report};
}

Case refused(std::string name, std::string input, std::vector<std::string> arguments, std::string error,
             Out out = Out::nothing) {
  return {std::move(name), std::move(input), std::move(arguments), 1, std::move(error), out, File::untouched};
}

// Lines of standard error; the leading line end that follows the open failure's text on
// standard output does not count.
int lineCount(const std::string& text) {
  int lines = 0;
  for (std::size_t k = text.rfind('\n', 0) == 0 ? 1 : 0; k < text.size(); ++k) lines += text[k] == '\n';
  return lines;
}

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::string dir = temporaryDirectory();
  writeFile(dir + "/in.txt", c.input);
  if (c.file != File::absent) writeFile(dir + "/out.txt", kPreviousReport);
  if (c.prepare) c.prepare(dir);
  const ProcessResult result = runKelvor(c.arguments, dir);

  EXPECT_EQ(result.status, c.status);
  if (c.error.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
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
  // The input is never written.
  EXPECT_EQ(readFile(dir + "/in.txt"), c.input);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

TEST(BadInput, MessyFilesRunOrAreRefusedInOneLine) {
  std::string binary = kDna;
  binary.insert(10, "\x01\x7f\xff\x80\xc3\xa9");
  std::string withNul = kDna;
  withNul[60] = '\0';
  // A sequence of a million letters, then two short ones: the run needs all three, so it
  // only goes ahead when the long line is read whole and reading goes on after it.
  std::string longLine;
  for (int k = 0; k < 1000000; ++k) longLine += "ACGTTGCA"[(k * 7 + k / 13) % 8];
  const std::string millionFile = ">long\n" + longLine + "\n" + kDna.substr(55);
  std::string windows;
  for (char c : ">one\n" + kDna) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string soft = kDna;
  for (std::size_t k = 5; k < 25; ++k) soft[k] = static_cast<char>(std::tolower(soft[k]));
  const std::string protein =
      "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQV\n"
      "MSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGKLTLKFICTTGKLPVPW\n"
      "MADEEKLPPGWEKRMSRSSGRVYYFNHITNASQWERPSGNSSSGGKNGQGEPARVRC\n";

  const std::vector<Case> cases = {
      refused("empty file", "", line(kNumbers), "the input has 0 sequence lines, fewer than SequenceNumber 3"),
      refused("only headers", ">a\n>b\n>c\n", line(kNumbers), "the input has 0 sequence lines"),
      runs("binary bytes in a line count as non-letters", binary, line(kNumbers)),
      refused("NUL byte in a line", withNul, line(kNumbers), "sequence 2 (line 2) contains a NUL byte"),
      runs("a line of a million letters is read whole",
           millionFile, line({"0", "3", "5", "3", "2", "0.5", "0.5", "3", "0"})),
      refused("fewer sequences than SequenceNumber", kDna, line(withNumber(1, "4")),
              "the input has 3 sequence lines, fewer than SequenceNumber 4"),
      runs("more sequences than SequenceNumber", kDna + kDna.substr(0, 55) + "\n", line(withNumber(1, "2")),
           "using the first 2 sequences; 2 more sequence lines were ignored"),
      runs("blank lines after the sequences are ignored silently", kDna + "\n\n", line(kNumbers)),
      refused("an empty line among the sequences", ">h\n" + kDna.substr(0, 55) + "\n" + kDna.substr(55),
              line(kNumbers), "sequence 2 (line 3) is empty"),
      refused("a sequence shorter than W", kDna + "ACG\n", line(withNumber(1, "4")),
              "sequence 4 (line 4) has 3 characters, fewer than PatterWidth 5"),
      runs("Windows line ends", windows, line(kNumbers)),
      runs("lower-case soft-masked letters", soft, line(kNumbers)),
      runs("a protein file run as DNA", protein, line(kNumbers)),
      runs("a DNA file run as protein", kDna, line(withNumber(0, "1"))),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, EveryParameterAtAndBeyondItsRange) {
  struct Value {
    int index;
    std::string text;
    std::string error;  // "" when the run goes ahead
  };
  const std::string fits = "does not fit a 32-bit integer";
  const std::string positive = "allowed: a positive finite number";
  std::vector<Value> values = {
      {0, "-5", ""}, {0, "2147483647", ""}, {0, "-2147483648", ""}, {0, "DNA", ""},
      {0, "2147483648", "SequenceType is '2147483648', which " + fits},
  };
  // Counts that must be at least 1 (at least 0 for MaximumGapLength).
  for (int index : {1, 2, 3, 4, 7}) {
    const bool gap = index == 4;
    const std::string name = kNames[index];
    const std::string range = gap ? "allowed: an integer from 0 to 2147483647" : "allowed: an integer from 1 to 2147483647";
    values.push_back({index, "-1", name + " is -1 ('-1'); " + range});
    values.push_back({index, "-2147483649", name + " is '-2147483649', which " + fits});
    values.push_back({index, "2147483648", name + " is '2147483648', which " + fits});
    values.push_back({index, "99999999999999999999", fits});
    if (gap) {
      for (const char* zero : {"0", "text", "nan", "inf"}) values.push_back({index, zero, ""});
    } else {
      values.push_back({index, "0", name + " is 0 ('0'); " + range});
      for (const char* text : {"text", "nan", "inf"})
        values.push_back({index, text, name + " is 0 ('" + std::string(text) + "'); " + range});
    }
  }
  // Within the ranges nothing is refused, and atoi reads the leading digits.
  values.push_back({1, "1", ""});
  values.push_back({1, "1e400", ""});  // SequenceNumber 1
  values.push_back({1, "2147483647", "the input has 3 sequence lines, fewer than SequenceNumber 2147483647"});
  values.push_back({2, "1", ""});
  values.push_back({2, "4.9", ""});    // PatterWidth 4
  values.push_back({2, "54", ""});     // as long as the sequences
  values.push_back({2, "2147483647", "sequence 1 (line 1) has 54 characters, fewer than PatterWidth 2147483647"});
  values.push_back({3, "1", ""});
  values.push_back({3, "2147483647", ""});
  values.push_back({4, "2147483647", ""});
  values.push_back({4, "1e400", ""});  // MaximumGapLength 1
  values.push_back({7, "1", ""});
  for (int index : {5, 6}) {
    const std::string name = kNames[index];
    for (const char* bad : {"0", "-0", "-0.5", "text", "nan", "-nan", "inf", "-inf", "1e400", "-1e400", "1e-400"})
      values.push_back({index, bad, name + " is '" + std::string(bad) + "'; " + positive});
    for (const char* good : {"1e-300", "1e300", "4.9e-324", "1.7976931348623157e308", "2abc"})
      values.push_back({index, good, ""});
  }
  for (const char* mode : {"-1", "1", "2", "2147483647", "nonsense"}) values.push_back({8, mode, ""});
  values.push_back({8, "2147483648", "RunningMode is '2147483648', which " + fits});

  std::vector<Case> cases;
  for (const Value& v : values) {
    const std::string name = std::string(kNames[v.index]) + " = '" + v.text + "'";
    if (v.error.empty()) {
      const std::string note = v.index == 1 && v.text != "3" ? "using the first 1 sequences; 2 more" : "";
      cases.push_back(runs(name, kDna, line(withNumber(v.index, v.text)), note));
    } else {
      cases.push_back(refused(name, kDna, line(withNumber(v.index, v.text)), v.error));
    }
  }
  // A refused parameter is reported before any file is looked at.
  Case beforeFiles = refused("bad parameter, missing input", kDna, line(withNumber(2, "0"), "missing.txt"),
                             "PatterWidth is 0");
  cases.push_back(beforeFiles);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OptionsAndArgumentCount) {
  const auto plus = [](std::vector<std::string> arguments, const std::string& extra) {
    arguments.push_back(extra);
    return arguments;
  };
  std::vector<std::string> bareSeed = line(kNumbers);
  bareSeed[0] = "--seed";
  const std::vector<Case> cases = {
      {"--help", kDna, {"--help"}, 0, "", Out::help, File::untouched},
      {"--help beside a full command line", kDna, plus(line(kNumbers), "--help"), 0, "", Out::help, File::untouched},
      {"--version", kDna, {"--version"}, 0, "", Out::version, File::untouched},
      {"ten arguments: usage", kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20"}, 0, "",
       Out::usage, File::untouched},
      runs("--seed=0", kDna, {"--seed=0", "in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"}),
      runs("--seed=4294967295 after the numbers",
           kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0", "--seed=4294967295"}),
      refused("--seed too large", kDna, {"--seed=4294967296", "in.txt", "out.txt"},
              "--seed needs a number from 0 to 4294967295, not '4294967296'"),
      refused("--seed negative", kDna, {"--seed=-1", "in.txt", "out.txt"}, "not '-1'"),
      refused("--seed text", kDna, {"--seed=abc", "in.txt", "out.txt"}, "not 'abc'"),
      refused("--seed empty", kDna, {"--seed=", "in.txt", "out.txt"}, "not ''"),
      refused("--seed without a value", kDna, bareSeed, "unknown option '--seed'"),
      refused("unknown option", kDna, plus(line(kNumbers), "--frobnicate"),
              "unknown option '--frobnicate' (see KELVOR --help)"),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, PathsThatCannotWork) {
  using Prepare = std::function<void(const std::string&)>;
  const Prepare folder = [](const std::string& dir) { ::mkdir((dir + "/folder").c_str(), 0755); };
  const Prepare softLink = [](const std::string& dir) {
    ASSERT_EQ(::symlink("in.txt", (dir + "/soft.txt").c_str()), 0);
  };
  const Prepare hardLink = [](const std::string& dir) {
    ASSERT_EQ(::link((dir + "/in.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
  };
  const auto with = [](Case c, Prepare prepare) {
    c.prepare = std::move(prepare);
    return c;
  };
  const std::vector<Case> cases = {
      refused("input missing", kDna, line(kNumbers, "missing.txt"), "cannot open input file 'missing.txt'",
              Out::openFailure),
      with(refused("input a folder", kDna, line(kNumbers, "folder"),
                   "cannot open input file 'folder': it is a directory", Out::openFailure),
           folder),
      {"output in a folder that does not exist", kDna, line(kNumbers, "in.txt", "no/such/out.txt"), 1,
       "cannot create the report file 'no/such/out.txt': No such file or directory", Out::nothing, File::absent,
       nullptr, "no/such/out.txt"},
      with(refused("output a folder", kDna, line(kNumbers, "in.txt", "folder"),
                   "cannot create the report file 'folder': Is a directory"),
           folder),
      refused("output the input itself", kDna, line(kNumbers, "in.txt", "in.txt"),
              "the report file 'in.txt' is the input file"),
      with(refused("output the input by another path", kDna, line(kNumbers, "in.txt", "./folder/../in.txt"),
                   "is the input file"),
           folder),
      with(refused("output a symbolic link to the input", kDna, line(kNumbers, "in.txt", "soft.txt"),
                   "the report file 'soft.txt' is the input file"),
           softLink),
      with(refused("output a hard link to the input", kDna, line(kNumbers, "in.txt", "hard.txt"),
                   "the report file 'hard.txt' is the input file"),
           hardLink),
      with(refused("input a symbolic link, output its target", kDna, line(kNumbers, "soft.txt", "in.txt"),
                   "the report file 'in.txt' is the input file"),
           softLink),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, LinkedOutputLeavesTheInputByteIdentical) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    const std::string dir = temporaryDirectory();
    writeFile(dir + "/in.txt", kDna);
    const std::string path = dir + "/linked.txt";
    ASSERT_EQ(symbolic ? ::symlink("in.txt", path.c_str()) : ::link((dir + "/in.txt").c_str(), path.c_str()), 0);
    for (const char* out : {"in.txt", "linked.txt"}) {
      const ProcessResult result = runKelvor(line(kNumbers, "in.txt", out), dir);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(readFile(dir + "/in.txt"), kDna);
      EXPECT_EQ(readFile(dir + "/linked.txt"), kDna);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

TEST(BadInput, AReportThatCannotBeWrittenIsNotASuccess) {
  // /dev/full opens but every write fails: the report still reaches standard output, then
  // one line says the file did not get it, and the status is 1.
  const std::string dir = temporaryDirectory();
  writeFile(dir + "/in.txt", kDna);
  const ProcessResult result = runKelvor(line(kNumbers, "in.txt", "/dev/full"), dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"), std::string::npos);
  EXPECT_NE(result.out.find("The maximum unnormalized joint posterior probability is"), std::string::npos);
  EXPECT_EQ(lineCount(result.err), 1) << result.err;
  EXPECT_NE(result.err.find("KELVOR: the report could not be written to '/dev/full'"), std::string::npos)
      << result.err;
  std::system(("rm -rf '" + dir + "'").c_str());
}
