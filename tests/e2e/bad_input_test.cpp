// Messy files, parameters at and beyond their ranges, and paths that cannot work, each run
// through the real executable: either a sound run (status 0, a report) or one line on
// standard error, status 1, and an existing report file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs the real program on one prepared command line at a time and compares its exit status, both
// output streams and the files left behind with what a Case asks for. line, withNumber and adding
// build the command line; runs and refused wrap it into a Case with the usual expectations, and
// tests then adjust single fields. check keeps the order: fill a temporary folder, call prepare,
// run, compare, call verify. The later tests on signals, size limits, closed descriptors and
// address space use shell commands instead, since such conditions are set in the shell around the
// program.
const std::string kDna =
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACGCATG\n"
    "TTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGCAGTA\n"
    "GGATCCTGCAATGCAAGTGCAACCATGGATCGATCGATTACGTAGCTAGTCAGT\n";
const std::string kPreviousReport = "an earlier report that must survive a refused run\n";
const std::string kPreviousOutput = "an earlier optional output that a refused run must not touch\n";
// check compares the whole of standard output with this text, so it carries no line end; that one
// arrives at the start of standard error, where lineCount leaves it out.
const std::string kOpenFailure = "Unable to open the file!";
const std::string kWrapped =
    "is followed by several sequence lines, each read as a sequence of its own; for wrapped FASTA records use --fasta";

// The nine numbers of a short, sound run: SequenceType .. RunningMode.
const std::vector<std::string> kNumbers = {"0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"};
// Same order as kNumbers, so one index from 0 to 8 picks both the value that withNumber replaces
// and the name expected in the message. The spellings are matched against the tool's own messages,
// so PatterWidth has to stay as it stands.
const char* const kNames[] = {"SequenceType", "SequenceNumber", "PatterWidth", "MaximumCopyNumber",
                              "MaximumGapLength", "Epsilon_1", "Epsilon_2", "IterationNumber",
                              "RunningMode"};

// Each value selects one comparison in check: nothing and openFailure compare the whole text,
// help, usage and version only its start, and report looks for two lines anywhere in it.
enum class Out { nothing, openFailure, report, help, usage, version };  // standard output
// What became of the report file: an earlier one left byte for byte, replaced by (or created
// with) the report, or none at all.
enum class File { untouched, report, absent };

// A plain aggregate that the tables fill by position, so the order of the fields is part of each
// braced row, and a new field belongs at the end with a default. The first seven have no default.
// The row for no/such/out.txt goes further and passes nullptr for prepare just to reach
// reportPath.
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
  int errorLines = 1;                 // lines on standard error when error is not ""
  // Optional output files written before the run: left as they were when the report file
  // is (a refusal before the run), written anew when the report is.
  std::vector<std::string> outputs = {};
  std::function<void(const std::string& dir)> verify = nullptr;  // extra checks after the run
};

// Gives one option and eleven positional arguments: the input path, the report path and the nine
// numbers. Other code relies on --seed=7 being at index 0, and on the seed being 7 where a chain's
// seed is expected in a message.
std::vector<std::string> line(std::vector<std::string> numbers, const std::string& in = "in.txt",
                              const std::string& out = "out.txt") {
  std::vector<std::string> arguments = {"--seed=7", in, out};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  return arguments;
}

// Copies kNumbers and changes one slot, so a row differs from a sound run in a single value. index
// is not checked and must be 0 to 8; withNumber(1, "4") asks for four sequences where kDna has
// three.
std::vector<std::string> withNumber(int index, const std::string& value) {
  std::vector<std::string> numbers = kNumbers;
  numbers[index] = value;
  return numbers;
}

// Expects status 0 and a new report. error may still be given for a warning or a note on standard
// error; left empty, it demands that nothing at all is printed there.
Case runs(std::string name, std::string input, std::vector<std::string> arguments, std::string error = "") {
  return {std::move(name), std::move(input), std::move(arguments), 0, std::move(error), Out::report, File::report};
}

// Expects status 1, nothing on standard output unless out says otherwise, and File::untouched,
// which makes check put an earlier report in place and compare it after the run. Rows that must
// end without a report file set File::absent themselves.
Case refused(std::string name, std::string input, std::vector<std::string> arguments, std::string error,
             Out out = Out::nothing) {
  return {std::move(name), std::move(input), std::move(arguments), 1, std::move(error), out, File::untouched};
}

// Lines of standard error; the leading line end that follows the open failure's text on
// standard output does not count.
int lineCount(const std::string& text) {
  int lines = 0;
  // rfind with position 0 can match only the first character, so counting starts at 1 when the
  // text begins with a line end. 'KELVOR: x' gives 1 with or without a line end before it,
  // provided one follows it: a last line without its line end is not counted.
  for (std::size_t k = text.rfind('\n', 0) == 0 ? 1 : 0; k < text.size(); ++k) lines += text[k] == '\n';
  return lines;
}

// Standard error without the advice that depends on what the search found (a missed repeat,
// a copy bound that cut an array): the table pins what the input itself makes the tool say.
std::string withoutSearchAdvice(const std::string& text) {
  // getline removes each line end and the loop puts it back, so kept lines stay as they were,
  // including the empty first line that an open failure leaves; a last line without a line end
  // gains one. A line is dropped when it starts with the first text or holds the second.
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("KELVOR: warning: segments over the self-similar runs", 0) != 0 &&
        line.find(" copies and one more beside them would score higher ") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The order of the set-up matters: in.txt exists before prepare runs, because a hard link needs
// its target, and the earlier report and outputs are planted before it too. The folder is new for
// each call, so rows cannot affect each other. The EXPECT macros let a failing row go on, so one
// run shows every difference under the row's name.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", c.input);
  // Under File::absent nothing is planted, so a file found at reportPath afterwards was made by
  // the run. For no/such/out.txt there would be no folder to write into either.
  if (c.file != File::absent) writeFile(dir + "/" + c.reportPath, kPreviousReport);
  for (const std::string& output : c.outputs) writeFile(dir + "/" + output, kPreviousOutput);
  if (c.prepare) c.prepare(dir);
  ProcessResult result = runKelvor(c.arguments, dir);
  result.err = withoutSearchAdvice(result.err);

  EXPECT_EQ(result.status, c.status);
  if (c.error.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(lineCount(result.err), c.errorLines) << result.err;
    // The message must open standard error; the second form allows for the line end that belongs
    // to the open failure's text on standard output.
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
    // access follows links, so for a report path that is a dangling link it fails as long as the
    // target has not been created: the link itself does not count as a report.
    case File::absent: EXPECT_NE(access((dir + "/" + c.reportPath).c_str(), F_OK), 0); break;
    case File::report:
      EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
      EXPECT_NE(report.find("The estimate repeat units are: "), std::string::npos);
      break;
  }
  for (const std::string& output : c.outputs) {
    SCOPED_TRACE(output);
    // An output counts as kept when it equals the planted text and as renewed when it differs. A
    // status of 1 does not decide this: the rows with /dev/full have File::report, so their
    // kept.out must have been renewed. The last check also rules out a file that was opened for
    // writing and left empty.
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

}  // namespace

// Positions into kDna follow from its layout, three lines of 54 letters and a line end, 55
// characters each: substr(0, 55) is the first line, substr(55) the second and third, and
// substr(110) the third.
TEST(BadInput, MessyFilesRunOrAreRefusedInOneLine) {
  std::string binary = kDna;
  // The six bytes go in after the tenth letter of the first line, which then has 60 characters.
  // None of them is a NUL or a line end, so it stays one sequence line and the run is expected to
  // print no message.
  binary.insert(10, "\x01\x7f\xff\x80\xc3\xa9");
  std::string withNul = kDna;
  withNul[60] = '\0';
  // A sequence of a million letters, then two short ones: the run needs all three, so it
  // only goes ahead when the long line is read whole and reading goes on after it.
  std::string longLine;
  // The letters come from a fixed formula, so the file is the same each time. k / 13 shifts the
  // pattern, which would otherwise repeat every 8 letters; for the largest k the sum is about 7.1
  // million and fits an int.
  for (int k = 0; k < 1000000; ++k) longLine += "ACGTTGCA"[(k * 7 + k / 13) % 8];
  // One header is followed by three sequence lines, the long one and the last two of kDna, which
  // is why this row expects the kWrapped warning although the run goes ahead.
  const std::string millionFile = ">long\n" + longLine + "\n" + kDna.substr(55);
  std::string windows;
  for (char c : ">one\n" + kDna) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string soft = kDna;
  // Turns 20 letters of the first line to lower case: 20 of 162 is about 12%, well under half, so
  // no warning is expected.
  for (std::size_t k = 5; k < 25; ++k) soft[k] = static_cast<char>(std::tolower(soft[k]));
  // Soft-masked beyond half: five in six letters lower case.
  std::string lower = kDna, allLower = kDna;
  // Leads to the 83% of the expected warning. The multiples of 6 keep their upper case; there are
  // 28 of them from 0 to 162, but index 54 is a line end, which leaves 27 upper-case letters. The
  // other 135 of the 162 letters are lower case, and 135 / 162 is 83.3%.
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (k % 6 != 0 && lower[k] != '\n') lower[k] = static_cast<char>(std::tolower(lower[k]));
  for (char& c : allLower) c = static_cast<char>(std::tolower(c));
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
           millionFile, line({"0", "3", "5", "3", "2", "0.5", "0.5", "3", "0"}), kWrapped),
      refused("fewer sequences than SequenceNumber", kDna, line(withNumber(1, "4")),
              "the input has 3 sequence lines, fewer than SequenceNumber 4"),
      runs("more sequences than SequenceNumber", kDna + kDna.substr(0, 55) + "\n", line(withNumber(1, "2")),
           "using the first 2 sequences; 2 more sequence lines were ignored"),
      runs("blank lines after the sequences are ignored silently", kDna + "\n\n", line(kNumbers)),
      refused("an empty line among the sequences", ">h\n" + kDna.substr(0, 55) + "\n" + kDna.substr(55),
              line(kNumbers), "sequence 2 (line 3) is empty"),
      refused("a sequence shorter than W", kDna + "ACG\n", line(withNumber(1, "4")),
              "sequence 4 (line 4) has 3 characters, fewer than PatterWidth 5"),
      runs("Windows line ends", windows, line(kNumbers), kWrapped),
      runs("lower-case soft-masked letters, fewer than half", soft, line(kNumbers)),
      runs("mostly lower-case letters", lower, line(kNumbers),
           "KELVOR: warning: 83% of the characters of the sequences used are outside the DNA alphabet (ACGT) and count "
           "as no evidence; lower-case (soft-masked) letters are among them: --uppercase counts them"),
      runs("mostly lower-case letters, --uppercase", lower, adding(line(kNumbers), {"--uppercase"})),
      refused("only lower-case letters", allLower, line(kNumbers),
              "none of the 3 sequences used holds a letter of the DNA alphabet (ACGT); lower-case (soft-masked) "
              "letters are among them: --uppercase counts them"),
      refused("only N", std::string(54, 'N') + "\n" + std::string(54, 'N') + "\n" + std::string(54, 'N') + "\n",
              line(kNumbers), "none of the 3 sequences used holds a letter of the DNA alphabet (ACGT); only upper-case"),
      runs("only N beyond the sequences used", kDna + std::string(54, 'N') + "\n", line(withNumber(1, "3")),
           "using the first 3 sequences; 1 more sequence line was ignored"),
      runs("a protein file run as DNA", protein, line(kNumbers),
           "% of the characters of the sequences used are outside the DNA alphabet (ACGT) and count as no evidence; "
           "only upper-case letters of the alphabet count: is SequenceType right?"),
      runs("a DNA file run as protein", kDna, line(withNumber(0, "1"))),
  };
  for (const Case& c : cases) check(c);
}

// The table is built in two passes. values holds a parameter's index, its text and the expected
// message; the second loop puts each text into an otherwise sound command line, so the outcome can
// be put down to that one value. Each row starts the program once, in a folder of its own.
TEST(BadInput, EveryParameterAtAndBeyondItsRange) {
  struct Value {
    int index;
    std::string text;
    std::string error;  // "" when the run goes ahead
  };
  const std::string fits = "does not fit a 32-bit integer";
  const std::string positive = "allowed: a positive finite number";
  const std::string whole = "which is not a whole number; ";
  const std::string typeWords = "allowed: 1 or protein, 0 or dna";
  std::vector<Value> values = {
      {0, "-5", ""}, {0, "2147483647", ""}, {0, "-2147483648", ""}, {0, "DNA", ""}, {0, "dna", ""},
      {0, " +0 ", ""}, {0, "protein", ""},
      {0, "2147483648", "SequenceType is '2147483648', which " + fits},
      {0, "prot", "SequenceType is 'prot'; " + typeWords}, {0, "1.0", "SequenceType is '1.0'; " + typeWords},
      {0, "", "SequenceType is ''; " + typeWords},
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
    if (gap)
      values.push_back({index, "0", ""});
    else
      values.push_back({index, "0", name + " is 0 ('0'); " + range});
    // Only a whole integer is read: no leading digits of a longer text, no exponent, no
    // thousands separator.
    for (const char* text : {"text", "nan", "inf", "1e400", "4.9", "1e1", "1,000", "2abc", "0x10", ""})
      values.push_back({index, text, name + " is '" + std::string(text) + "', " + whole + range});
  }
  // Within the ranges nothing is refused; blanks around the digits and a leading + are fine.
  values.push_back({1, "1", ""});
  values.push_back({1, " 1 ", ""});
  values.push_back({1, "2147483647", "the input has 3 sequence lines, fewer than SequenceNumber 2147483647"});
  values.push_back({2, "1", ""});
  values.push_back({2, "+4", ""});
  values.push_back({2, "54", ""});     // as long as the sequences
  values.push_back({2, "2147483647", "sequence 1 (line 1) has 54 characters, fewer than PatterWidth 2147483647"});
  values.push_back({3, "1", ""});
  values.push_back({3, "2147483647", ""});
  values.push_back({4, "2147483647", ""});
  values.push_back({7, "1", ""});
  values.push_back({7, "\t20\n", ""});
  for (int index : {5, 6}) {
    const std::string name = kNames[index];
    for (const char* bad : {"0", "-0", "-0.5", "text", "nan", "-nan", "inf", "-inf", "1e400", "-1e400", "1e-400",
                            "2abc", "0.5abc", "1,5", "0.5 0.5", ""})
      values.push_back({index, bad, name + " is '" + std::string(bad) + "'; " + positive});
    for (const char* good : {"1e-300", "1e300", "4.9e-324", "1.7976931348623157e308", " +0.5 ", ".5", "5E-1"})
      values.push_back({index, good, ""});
  }
  for (const char* mode : {"-1", "1", "2", "2147483647"}) values.push_back({8, mode, ""});
  values.push_back({8, "2147483648", "RunningMode is '2147483648', which " + fits});
  for (const char* mode : {"nonsense", "1.5", "0x1"})
    values.push_back({8, mode, "RunningMode is '" + std::string(mode) + "', " + whole + "allowed: any 32-bit integer"});

  std::vector<Case> cases;
  for (const Value& v : values) {
    const std::string name = std::string(kNames[v.index]) + " = '" + v.text + "'";
    if (v.error.empty()) {
      // The good texts for index 1 are '1' and ' 1 ', which use one of three sequences. The tool
      // then mentions the other two, and without this text check would demand an empty standard
      // error.
      const std::string note = v.index == 1 && v.text != "3" ? "using the first 1 sequences; 2 more" : "";
      cases.push_back(runs(name, kDna, line(withNumber(v.index, v.text)), note));
    } else {
      cases.push_back(refused(name, kDna, line(withNumber(v.index, v.text)), v.error));
    }
  }
  // A refused parameter is reported before any file is looked at.
  Case beforeFiles = refused("bad parameter, missing input", kDna, line(withNumber(2, "0"), "missing.txt"),
                             "PatterWidth is 0");
  // A missing input would put kOpenFailure on standard output, where refused expects nothing, so
  // this row fails if the file is opened before the width is checked.
  cases.push_back(beforeFiles);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OptionsAndArgumentCount) {
  const auto plus = [](std::vector<std::string> arguments, const std::string& extra) {
    arguments.push_back(extra);
    return arguments;
  };
  std::vector<std::string> bareSeed = line(kNumbers);
  // line puts --seed=7 at index 0; overwriting it leaves the other eleven arguments in place, so
  // only the seed's missing value can be the cause of the refusal.
  bareSeed[0] = "--seed";
  // Ten arguments are the two paths and the numbers up to IterationNumber, one short of the eleven
  // a run needs. The refused rows with --seed=VALUE have only two besides the option, yet expect
  // the seed's message and an empty standard output instead of the usage text: a bad option is
  // reported before the arguments are counted.
  const std::vector<Case> cases = {
      {"--help", kDna, {"--help"}, 0, "", Out::help, File::untouched},
      {"--help beside a full command line", kDna, plus(line(kNumbers), "--help"), 0, "", Out::help, File::untouched},
      {"--version", kDna, {"--version"}, 0, "", Out::version, File::untouched},
      {"ten arguments: usage and a failure", kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20"},
       1, "KELVOR: 10 arguments given besides the options", Out::usage, File::untouched},
      {"no arguments: usage and a failure", kDna, {}, 1, "KELVOR: 0 arguments given besides the options", Out::usage,
       File::untouched},
      runs("--seed=0", kDna, {"--seed=0", "in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"}),
      runs("--seed=4294967295 after the numbers",
           kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0", "--seed=4294967295"}),
      refused("--seed too large", kDna, {"--seed=4294967296", "in.txt", "out.txt"},
              "--seed needs a number from 0 to 4294967295, not '4294967296'"),
      refused("--seed negative", kDna, {"--seed=-1", "in.txt", "out.txt"}, "not '-1'"),
      refused("--seed text", kDna, {"--seed=abc", "in.txt", "out.txt"}, "not 'abc'"),
      refused("--seed empty", kDna, {"--seed=", "in.txt", "out.txt"}, "not ''"),
      refused("--seed without a value", kDna, bareSeed, "option --seed needs a value, joined by '=': --seed=N"),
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
  // In the refused rows the earlier report stands in out.txt, whatever path the command line
  // names; it is the comparison of in.txt at the end of check that shows an input named as the
  // report was not overwritten. The row for no/such/out.txt differs, with its own reportPath and
  // File::absent.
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
    const TemporaryFolder folder;
  const std::string& dir = folder.path;
    writeFile(dir + "/in.txt", kDna);
    const std::string path = dir + "/linked.txt";
    ASSERT_EQ(symbolic ? ::symlink("in.txt", path.c_str()) : ::link((dir + "/in.txt").c_str(), path.c_str()), 0);
    for (const char* out : {"in.txt", "linked.txt"}) {
      const ProcessResult result = runKelvor(line(kNumbers, "in.txt", out), dir);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(readFile(dir + "/in.txt"), kDna);
      // Putting a new file in place of the link would leave in.txt intact, so the input alone does
      // not tell enough; reading linked.txt as well shows that the report did not take its place.
      EXPECT_EQ(readFile(dir + "/linked.txt"), kDna);
    }
  }
}

TEST(BadInput, AReportThatCannotBeWrittenIsNotASuccess) {
  // /dev/full opens but every write fails: the report still reaches standard output, then
  // one line says the file did not get it, and the status is 1.
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", kDna);
  const ProcessResult result = runKelvor(line(kNumbers, "in.txt", "/dev/full"), dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"), std::string::npos);
  EXPECT_NE(result.out.find("The maximum unnormalized joint posterior probability is"), std::string::npos);
  EXPECT_EQ(lineCount(result.err), 1) << result.err;
  EXPECT_NE(result.err.find("KELVOR: the report could not be written to '/dev/full'"), std::string::npos)
      << result.err;
}


TEST(BadInput, FastaAndGzipFilesRunOrAreRefusedInOneLine) {
  const std::vector<std::string> fasta = adding(line(kNumbers), {"--fasta"});
  const std::vector<std::string> fastaWide = adding(line(withNumber(2, "40")), {"--fasta"});
  // Each 54-letter sequence wrapped at 27: only joined records are as wide as W 40.
  std::string wrapped;
  // The first substr takes the first 27 letters of sequence k, the second the other 27 with their
  // line end. The file thus has 3 headers and 6 sequence lines: three sequences of 54 letters with
  // --fasta, six of 27 without it. That is why wrappedWarning asks for 6 sequences and why a width
  // of 40 is refused when the records are not joined.
  for (int k = 0; k < 3; ++k)
    wrapped += ">s" + std::to_string(k) + " wrapped\n" + kDna.substr(55 * k, 27) + "\n" + kDna.substr(55 * k + 27, 28);
  std::string windows;
  for (char c : wrapped) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string records = ">a\n" + kDna.substr(0, 55) + ">b\n" + kDna.substr(55, 55) + ">c\n" + kDna.substr(110);

  const std::string gzip = gzipMember(kDna);
  std::string corrupt = gzip;
  corrupt[12] ^= 0xff;  // inside the compressed data
  std::string badCheck = gzip;
  // A gzip trailer has 8 bytes, the CRC-32 and then the length, 4 bytes each, so size - 6 is the
  // third byte of the CRC. The compressed data still unpacks, and only comparing the check value
  // can find the change.
  badCheck[badCheck.size() - 6] ^= 0x55;  // inside the CRC-32 of the trailer

  Case wrappedWarning = runs("wrapped records without --fasta run line by line, with a warning", wrapped,
                             line(withNumber(1, "6")), "KELVOR: warning: the '>' header on line 1 " + kWrapped);
  // For the input of two members kDna is cut at 80, inside its second line (55 to 108), so that
  // line must be joined across the boundary; ended there, the input would have 4 sequence lines
  // and the run would print a note about an ignored one. The first two bytes of a gzip file are
  // its mark, and on their own they must still be taken for a truncated gzip file and not for
  // text.
  const std::vector<Case> cases = {
      runs("FASTA wrapped records are joined", wrapped, fastaWide),
      refused("wrapped records without --fasta are separate lines", wrapped, line(withNumber(2, "40")),
              "has 27 characters, fewer than PatterWidth 40"),
      wrappedWarning,
      runs("FASTA with Windows line ends", windows, fastaWide),
      refused("FASTA with an empty record", ">a\n" + kDna.substr(0, 55) + ">b\n>c\n" + kDna.substr(110), fasta,
              "FASTA record 2 'b' (line 3) has no sequence"),
      refused("FASTA of a lone '>'", ">", fasta, "FASTA record 1 'seq1' (line 1) has no sequence"),
      refused("FASTA with text before the first header", "ACGTACGTAC\n" + records, fasta,
              "line 1 holds sequence text before the first '>' header"),
      refused("FASTA with fewer records than SequenceNumber", records, adding(line(withNumber(1, "4")), {"--fasta"}),
              "the input has 3 FASTA records, fewer than SequenceNumber 4"),
      runs("FASTA with more records than SequenceNumber", records, adding(line(withNumber(1, "2")), {"--fasta"}),
           "using the first 2 sequences; 1 more FASTA record was ignored"),
      runs("gzip input", gzip, line(kNumbers)),
      runs("gzip FASTA input", gzipMember(wrapped), fastaWide),
      runs("gzip input of two members", gzipMember(kDna.substr(0, 80)) + gzipMember(kDna.substr(80)), line(kNumbers)),
      refused("gzip input that is corrupt", corrupt, line(kNumbers), "the gzip-compressed input file 'in.txt' is corrupt"),
      refused("gzip input with a wrong check value", badCheck, line(kNumbers),
              "the gzip-compressed input file 'in.txt' is corrupt"),
      refused("gzip input that is truncated", gzip.substr(0, gzip.size() / 2), line(kNumbers),
              "the gzip-compressed input file 'in.txt' is truncated"),
      refused("gzip input of two bytes", gzip.substr(0, 2), line(kNumbers), "is truncated"),
      refused("gzip input with trailing garbage", gzip + "garbage", line(kNumbers),
              "the gzip-compressed input file 'in.txt' has 7 bytes of data after the end of its gzip stream"),
      refused("gzip of an empty file", gzipMember(""), line(kNumbers),
              "the input has 0 sequence lines, fewer than SequenceNumber 3"),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OutputOptionPathsThatCannotWork) {
  // Every file option is checked before the run: a refusal leaves the report file and the
  // other outputs (kept.out, asked for beside it) as they were. Only a write that fails
  // during the run (/dev/full) comes after the report, which is then complete on standard
  // output and in its file, and the other outputs are still written.
  const std::vector<std::string> options = {"--bed", "--gff3", "--meme", "--json", "--logo", "--trace", "--trace-plot"};
  const auto with = [](Case c, std::vector<std::string> outputs,
                       std::function<void(const std::string&)> prepare = nullptr) {
    c.outputs = std::move(outputs);
    c.prepare = std::move(prepare);
    return c;
  };
  const auto folder = [](const std::string& dir) { ::mkdir((dir + "/folder").c_str(), 0755); };
  const auto softLink = [](const std::string& dir) { ASSERT_EQ(::symlink("in.txt", (dir + "/soft.txt").c_str()), 0); };
  std::vector<Case> cases;
  for (std::size_t k = 0; k < options.size(); ++k) {
    const std::string& o = options[k];
    const std::string other = o == "--meme" ? "--gff3" : "--meme";
    const std::string kept = other + "=kept.out";
    const auto rowWith = [&](const std::string& value) { return adding(line(kNumbers), {o + "=" + value, kept}); };
    // The later of the two in the fixed order of the checks is the one named.
    const bool otherFirst = o != "--bed" && o != "--gff3";
    // The messages follow the order of the checks: --bed and --gff3 come before --meme, and --meme
    // before the remaining four. For --logo the row expects '--logo=kept.out names the same file
    // as --meme', for --gff3 '--meme=kept.out names the same file as --gff3'.
    const std::string later = otherFirst ? o : other, earlier = otherFirst ? other : o;
    cases.push_back(with(refused(o + " empty", kDna, rowWith(""), "option " + o + " needs a file name: " + o + "=FILE"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " in a folder that does not exist", kDna, rowWith("no/such/x"),
                                 "cannot create " + o + "=no/such/x: folder 'no/such': No such file or directory"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " the input", kDna, rowWith("in.txt"), o + "=in.txt names the input file"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " a symbolic link to the input", kDna, rowWith("soft.txt"),
                                 o + "=soft.txt names the input file"),
                         {"kept.out"}, softLink));
    cases.push_back(with(refused(o + " the report", kDna, rowWith("out.txt"), o + "=out.txt names the report file"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " the same path as " + other, kDna, rowWith("kept.out"),
                                 later + "=kept.out names the same file as " + earlier),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " a folder", kDna, rowWith("folder"), "cannot create " + o + "=folder: it is a folder"),
                         {"kept.out"}, folder));
    Case full = with(runs(o + " /dev/full", kDna, rowWith("/dev/full"), "file '/dev/full' could not be written completely"),
                     {"kept.out"});
    // Only the status changes. Out::report and File::report from runs stay, so check still demands
    // the report on standard output and in out.txt, and kept.out written anew.
    full.status = 1;
    cases.push_back(full);
  }
  for (const Case& c : cases) check(c);
}

TEST(BadInput, ChainsAndThreads) {
  std::vector<Case> cases;
  for (const std::string o : {"--chains", "--threads"}) {
    for (const std::string value : {"0", "-1", "1025", "2147483648", "text", "", "0x2", "2.0"}) {
      Case c = refused(o + "='" + value + "'", kDna, adding(line(kNumbers), {o + "=" + value, "--bed=kept.out"}),
                       o + " needs a whole number from 1 to 1024, not '" + value + "'");
      c.outputs = {"kept.out"};
      cases.push_back(c);
    }
    cases.push_back(refused(o + " without a value", kDna, adding(line(kNumbers), {o}),
                            "option " + o + " needs a value, joined by '=': " + o + (o == "--chains" ? "=K" : "=T")));
  }
  cases.push_back(runs("one chain on two threads is a single run", kDna,
                       adding(line(kNumbers), {"--chains=1", "--threads=2"})));
  // Several chains: one line per chain and a summary on standard error.
  const auto chains = [](Case c, int lines) {
    c.errorLines = lines;
    return c;
  };
  // line gives --seed=7 and chain 1 reports seed 8, one above it. The 3 lines are the two chains
  // and the summary; a Case allows 1 unless told otherwise.
  cases.push_back(chains(runs("two chains on one thread", kDna, adding(line(kNumbers), {"--chains=2", "--threads=1"}),
                              "KELVOR: chain 1: seed 8"),
                         3));
  // With --chains=3 each chain's trace goes to a file of its own, trace.tsv itself to none.
  // These three chains end more than a few nats apart: the summary is followed by a warning.
  Case traced = chains(runs("--chains=3 --trace", kDna, adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv"}),
                            "KELVOR: warning: the chains' best scores differ"),
                       5);
  traced.outputs = {"trace.0.tsv", "trace.1.tsv", "trace.2.tsv"};
  traced.verify = [](const std::string& dir) {
    EXPECT_NE(access((dir + "/trace.tsv").c_str(), F_OK), 0);
    for (int k = 0; k < 3; ++k) {
      const std::string trace = readFile(dir + "/trace." + std::to_string(k) + ".tsv");
      EXPECT_EQ(trace.rfind("state\tlogPosterior\t", 0), 0u) << k;
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 21) << k;  // header and 20 iterations
    }
  };
  cases.push_back(traced);
  // The chains' trace files are checked before the run like any output: one of them may
  // not be the input, the report, another output or a folder.
  Case input = refused("a chain's trace the input", kDna, adding(line(kNumbers, "trace.1.tsv"), {"--chains=3", "--trace=trace.tsv"}),
                       "--trace=trace.tsv (chain 1: trace.1.tsv) names the input file");
  // check compares only in.txt after the run, so an input with another name has to be made here
  // and compared again in verify.
  input.prepare = [](const std::string& dir) { writeFile(dir + "/trace.1.tsv", kDna); };
  input.verify = [](const std::string& dir) { EXPECT_EQ(readFile(dir + "/trace.1.tsv"), kDna); };
  cases.push_back(input);
  Case report = refused("a chain's trace the report", kDna, adding(line(kNumbers, "in.txt", "trace.0.tsv"), {"--chains=3", "--trace=trace.tsv"}),
                        "--trace=trace.tsv (chain 0: trace.0.tsv) names the report file");
  report.reportPath = "trace.0.tsv";
  cases.push_back(report);
  Case other = refused("a chain's trace another output", kDna,
                       adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv", "--bed=trace.2.tsv"}),
                       "--trace=trace.tsv (chain 2: trace.2.tsv) names the same file as --bed");
  other.outputs = {"trace.2.tsv"};
  cases.push_back(other);
  Case folder = refused("a chain's trace a folder", kDna, adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv"}),
                        "cannot create --trace=trace.tsv (chain 2: trace.2.tsv): it is a folder");
  folder.outputs = {"trace.0.tsv"};
  folder.prepare = [](const std::string& dir) { ::mkdir((dir + "/trace.2.tsv").c_str(), 0755); };
  cases.push_back(folder);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OutputsNamingOneFileBeforeItExists) {
  // Two outputs are one file when their resolved paths are, whether or not it exists yet:
  // nothing has been written when the run is refused.
  const auto absent = [](std::string name, std::vector<std::string> arguments, std::string error,
                         std::vector<std::string> missing, std::function<void(const std::string&)> prepare = nullptr) {
    // With File::absent no earlier report is planted, so the clash must be found by resolving the
    // paths, with no existing file to compare. verify holds its own copy of missing, because it
    // runs after this lambda's parameters are gone.
    Case c{std::move(name), kDna, std::move(arguments), 1, std::move(error), Out::nothing, File::absent};
    c.prepare = std::move(prepare);
    c.verify = [missing](const std::string& dir) {
      for (const std::string& file : missing) EXPECT_NE(access((dir + "/" + file).c_str(), F_OK), 0) << file;
    };
    return c;
  };
  const auto sub = [](const std::string& dir) { ::mkdir((dir + "/sub").c_str(), 0755); };
  std::vector<Case> cases;
  for (const std::string o : {"--bed", "--json", "--trace"}) {
    cases.push_back(absent(o + "=./out.txt, the report", adding(line(kNumbers), {o + "=./out.txt"}),
                           o + "=./out.txt names the report file", {}));
    cases.push_back(absent(o + "=sub/../out.txt, the report", adding(line(kNumbers), {o + "=sub/../out.txt"}),
                           o + "=sub/../out.txt names the report file", {}, sub));
  }
  cases.push_back(absent("--gff3=x --json=./x", adding(line(kNumbers), {"--gff3=x", "--json=./x"}),
                         "--json=./x names the same file as --gff3", {"x"}));
  cases.push_back(absent("a chain's trace and --bed=./t.1.tsv",
                         adding(line(kNumbers), {"--chains=3", "--trace=t.tsv", "--bed=./t.1.tsv"}),
                         "--trace=t.tsv (chain 1: t.1.tsv) names the same file as --bed", {"t.0.tsv", "t.1.tsv"}));
  Case linked = absent("the report a link to a file not yet there, --bed that file",
                       adding(line(kNumbers, "in.txt", "link.txt"), {"--bed=target.txt"}),
                       "--bed=target.txt names the report file", {"target.txt"},
                       [](const std::string& dir) { ASSERT_EQ(::symlink("target.txt", (dir + "/link.txt").c_str()), 0); });
  linked.reportPath = "link.txt";
  cases.push_back(linked);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, EveryOutputPathIsCheckedWhole) {
  // A name too long for its folder or a dangling link into a missing folder is refused
  // before the run, for the report and for every output: no earlier file is replaced.
  const std::string longName(300, 'n');
  const auto dangling = [](const std::string& dir) {
    ASSERT_EQ(::symlink("missing/x.txt", (dir + "/dangling.txt").c_str()), 0);
  };
  std::vector<Case> cases;
  Case longReport{"the report's name too long", kDna, line(kNumbers, "in.txt", longName), 1,
                  "cannot create the report file '" + longName + "': File name too long", Out::nothing, File::absent};
  longReport.reportPath = longName;
  cases.push_back(longReport);
  Case danglingReport{"the report a dangling link into a missing folder", kDna, line(kNumbers, "in.txt", "dangling.txt"),
                      1, "cannot create the report file 'dangling.txt': No such file or directory", Out::nothing,
                      File::absent};
  danglingReport.reportPath = "dangling.txt";
  danglingReport.prepare = dangling;
  cases.push_back(danglingReport);
  for (const std::string o : {"--bed", "--gff3", "--meme", "--json", "--logo", "--trace", "--trace-plot"}) {
    Case tooLong = refused(o + " name too long", kDna, adding(line(kNumbers), {o + "=" + longName, "--seed=7"}),
                           "cannot create " + o + "=" + longName + ": its file name has 300 characters, more than the");
    cases.push_back(tooLong);
    Case link = refused(o + " a dangling link into a missing folder", kDna, adding(line(kNumbers), {o + "=dangling.txt"}),
                        "cannot create " + o + "=dangling.txt: folder 'missing': No such file or directory");
    link.prepare = dangling;
    cases.push_back(link);
  }
  for (const Case& c : cases) check(c);
}

TEST(BadInput, InterruptedOrFailedRunsKeepEarlierFiles) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  // directory_iterator gives its entries in no fixed order, hence the sort. Comparing the exact
  // list shows more than the files' contents do: an unfinished or temporary file left beside them
  // would appear as an extra name.
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  writeFile(dir + "/in.txt", kDna);
  writeFile(dir + "/out.txt", kPreviousReport);
  writeFile(dir + "/run.json", kPreviousOutput);
  std::string command = shellQuote(KELVOR_BINARY) + " --seed=7 --json=run.json in.txt out.txt 0 3 5 3 2 0.5 0.5 ";
  {
    SCOPED_TRACE("stopped by SIGTERM while sampling");
    const std::string endless = command + "2147483647 0 >/dev/null 2>&1";
    // timeout sends SIGTERM after one second and then exits with 124; had the program ended
    // earlier by itself, its own status would be in the file. The semicolon lets echo run in
    // either case, so the 0 compared here is that of echo. The status file is removed before the
    // folder is listed.
    EXPECT_EQ(runShell("cd " + shellQuote(dir) + " && timeout -s TERM 1 " + endless + "; echo $? >status"), 0);
    EXPECT_EQ(readFile(dir + "/status"), "124\n");
    std::remove((dir + "/status").c_str());
    EXPECT_EQ(readFile(dir + "/out.txt"), kPreviousReport);
    EXPECT_EQ(readFile(dir + "/run.json"), kPreviousOutput);
    EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.txt", "run.json"}));
  }
  {
    // The report (about 1.1 kB) fits under a limit of 3 blocks (1.5 kB in 512-byte blocks,
    // 3 kB in 1024-byte ones, as shells differ), the JSON file (about 4 kB) does not: that
    // write fails, the earlier JSON file stays and no part of the new one is left.
    SCOPED_TRACE("a file beyond the size limit");
    // Writing past the limit also raises SIGXFSZ, whose default action ends the process. Status 1
    // with a message on standard error shows that the program saw the write fail and went on to
    // report it.
    const int status = runShell("cd " + shellQuote(dir) + " && ulimit -f 3 && " + command +
                                "20 0 >/dev/null 2>err.txt");
    EXPECT_EQ(status, 1);
    const std::string err = readFile(dir + "/err.txt");
    std::remove((dir + "/err.txt").c_str());
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find("KELVOR: the JSON file 'run.json' could not be written completely"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir + "/run.json"), kPreviousOutput);
    // Unlike in the interrupted run, the report has been replaced here: it was complete before the
    // JSON file failed.
    EXPECT_EQ(readFile(dir + "/out.txt").rfind("\nThe estimate set of segment locations", 0), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.txt", "run.json"}));
  }
}

TEST(BadInput, StandardDescriptorsClosedOrNamedAsOutputs) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", kDna);
  const std::string run = "cd " + shellQuote(dir) + " && " + shellQuote(KELVOR_BINARY) + " --seed=7 ";
  const std::string numbers = " 0 3 5 3 2 0.5 0.5 20 0";
  const auto count = [](const std::string& text, const std::string& piece) {
    int found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
  };
  {
    SCOPED_TRACE("standard output closed");
    // With descriptor 1 closed, the next file opened can get that number, and text meant for
    // standard output would then land in it. The heading occurring once, at the very start of the
    // report, shows that this did not happen.
    EXPECT_EQ(runShell(run + "in.txt closed-out.txt" + numbers + " >&- 2>/dev/null"), 0);
    const std::string report = readFile(dir + "/closed-out.txt");
    EXPECT_EQ(count(report, "The estimate set of segment locations"), 1) << report;
    EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
  }
  {
    SCOPED_TRACE("standard error closed");
    // The same for descriptor 2. With --chains=2 the program has lines for standard error, such as
    // 'KELVOR: chain 1: seed 8', so one that strayed into the report file would be counted below.
    EXPECT_EQ(runShell(run + "--chains=2 in.txt closed-err.txt" + numbers + " 2>&- >/dev/null"), 0);
    const std::string report = readFile(dir + "/closed-err.txt");
    EXPECT_EQ(count(report, "KELVOR"), 0) << report;
    EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
  }
  // The file standard output or standard error goes to cannot also be the report or an
  // output: the two would overwrite each other.
  for (const std::string& arguments : {std::string("in.txt /dev/stdout"), std::string("in.txt out.txt --bed=/dev/stdout"),
                                       std::string("in.txt /dev/stderr")}) {
    SCOPED_TRACE(arguments);
    // The shell redirects both streams before the program starts, so /dev/stdout and /dev/stderr
    // lead to stdout.txt and stderr.txt. The refusal must leave the first empty and put a single
    // line into the second, even when standard error is itself the file named as the report.
    EXPECT_EQ(runShell(run + arguments + numbers + " >stdout.txt 2>stderr.txt"), 1);
    const std::string err = readFile(dir + "/stderr.txt"), out = readFile(dir + "/stdout.txt");
    EXPECT_EQ(out, "");
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find(" is the file standard "), std::string::npos) << err;
  }
  // Standard output a pipe: the report reaches it twice, whole, one after the other.
  EXPECT_EQ(runShell(run + "in.txt /dev/stdout" + numbers + " 2>/dev/null | cat >piped.txt"), 0);
  // What is written to a pipe follows what is already there, so both copies can go through: one as
  // the report file, one as the usual standard output. The status compared above is that of cat,
  // the last command of the pipeline.
  const std::string piped = readFile(dir + "/piped.txt");
  EXPECT_EQ(count(piped, "The estimate set of segment locations"), 2);
  EXPECT_NE(piped.find("p-value)\n"), std::string::npos);
}

TEST(BadInput, RunsWithinAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits set here";
#else
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  // ulimit -v counts in units of 1024 bytes, which puts the limit a little under 1 GiB. It is set
  // in the shell that runShell starts, so it ends with that shell and does not bind the test
  // itself.
  const std::string run = "cd " + shellQuote(dir) + " && ulimit -v 1000000 && " + shellQuote(KELVOR_BINARY) + " --seed=7 ";
  {
    // One line of a million letters and 999 of twenty, W = 1 and no bound on the copies: the
    // segments' arrays follow each line's length, a few megabytes, where sizing every line's
    // by the longest took gigabytes.
    SCOPED_TRACE("a long line beside many short ones");
    std::string text;
    for (int k = 0; k < 1000000; ++k) text += "ACGT"[(k * 7 + k / 11) % 4];
    text += '\n';
    for (int j = 0; j < 999; ++j) text += "ACGTTGCAACGTTGCAACGT\n";
    writeFile(dir + "/long.txt", text);
    // The numbers ask for 1000 sequences (1 + 999), width 1, no bound on the copies, no gap and
    // one iteration. Sized by the longest line, the arrays would have 1000 times a million
    // entries, which cannot fit; sized by each line's own length they have about 1.02 million.
    EXPECT_EQ(runShell(run + "long.txt long.rep 0 1000 1 2147483647 0 0.5 0.5 1 0 >/dev/null 2>err.txt"), 0)
        << readFile(dir + "/err.txt");
  }
  {
    // More threads than the limit leaves room for stacks: one line, status 1, the threads
    // already started joined.
    SCOPED_TRACE("threads that cannot start");
    writeFile(dir + "/in.txt", kDna);
    // 1024 is the highest count both options accept. With the common default of 8 MB for a
    // thread's stack, that many would need about 8 GB of address space against a limit near 1 GB,
    // so starting them fails partway. out.txt was not there before, and must not be there
    // afterwards.
    const int status =
        runShell(run + "--chains=1024 --threads=1024 in.txt out.txt 0 3 5 3 2 0.5 0.5 5 0 >/dev/null 2>err.txt");
    const std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(status, 1) << err;
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("KELVOR: cannot start thread ", 0), 0u) << err;
    EXPECT_NE(access((dir + "/out.txt").c_str(), F_OK), 0);
  }
#endif
}
