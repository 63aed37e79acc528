// The executable's behaviour at its edges: usage, help, refusals and the open failure,
// seen as a user sees them (exit status, exact output, which files exist afterwards).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/build_commit.h"
#include "driver/kelvor.h"
#include "model/start_weights.h"
#include "report/version.h"
#include "test_support.h"

using Arguments = std::vector<std::string>;

namespace {

// Compared whole with standard output, so the spelling PatterWidth and the final line feed are
// part of the contract: a change in the program's text must be matched here.
const std::string kUsage =
    "Invalid format!\n"
    "The right format is: KELVOR InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth "
    "MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode\n";

// lstat looks at the path itself and does not follow a link, so a dangling symbolic link counts as
// existing too. Whatever makes lstat fail counts as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Exactly one line, ended by a line feed.
bool isOneLine(const std::string& text) {
  // The empty test has to come first, because back() on an empty string is undefined. A last line
  // feed that is also the sole one rules out a second line: "a\nb\n" has two and fails.
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// through the members of another.
class Cli : public testing::Test {
 protected:
  // Only the input is created. The report path is just a name at this point, so a test that later
  // finds a file there knows that the program made it, unless the test wrote one itself.
  void SetUp() override {
    dir = folder.path;
    input = dir + "/in.txt";
    output = dir + "/report.txt";
    writeFile(input, kInput);
  }

  // The eleven positional arguments of a short DNA run on `input`, writing `output`.
  Arguments run(const std::string& in, const std::string& out) const {
    // Tests edit this list by index, so the order matters: 3 is SequenceNumber, 4 PatterWidth, 6
    // MaximumGapLength, 7 Epsilon_1, 9 IterationNumber, 10 RunningMode, and the seed option comes
    // last at 11. SequenceNumber 3 equals the number of sequence lines in kInput. The fixed seed
    // lets two runs be compared with each other.
    return {in, out, "0", "3", "4", "3", "2", "0.5", "0.5", "3", "0", "--seed=11"};
  }

  static constexpr const char* kInput = ">first\nACGTACGTACGTAC\n>second\nTTGCATTGCATTGCA\nGGGGCCCCGGGG\n";
  // The header of line 3 stands over two sequence lines, as in wrapped FASTA: read line by
  // line, with this warning.
  static constexpr const char* kWrappedWarning =
      "KELVOR: warning: the '>' header on line 3 is followed by several sequence lines, each read as a sequence of "
      "its own; for wrapped FASTA records use --fasta\n";
  TemporaryFolder folder;
  std::string dir, input, output;
};

}  // namespace

// One or two positional arguments are the named form, eleven the positional one (more have no
// effect); any other count prints the usage and fails, naming both forms.
TEST_F(Cli, OtherArgumentCountsPrintTheUsageAndFail) {
  Arguments ten = run(input, output);
  ten.erase(ten.begin() + 10, ten.end());  // RunningMode and the seed
  // The count is 3 although four arguments are passed, since --width=4 is an option; giving the
  // width does not make three positional arguments acceptable.
  Arguments three = {input, output, "0", "--width=4"};
  // Each pair holds the arguments and the count the message must name. Options are left out of
  // that count, so a lone --seed=3 expects 0.
  for (const auto& [arguments, count] :
       std::vector<std::pair<Arguments, int>>{{{}, 0}, {{"--seed=3"}, 0}, {three, 3}, {ten, 10}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ProcessResult result = runKelvor(arguments, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.err, "KELVOR: " + std::to_string(count) +
                              " arguments given besides the options; the positional form takes 11, the named form 1 "
                              "or 2: KELVOR [options] --width=W InputFilePath [ReportPath] (see KELVOR --help)\n");
    EXPECT_FALSE(exists(output));
  }
}

TEST_F(Cli, ElevenArgumentsRunAndExtraOnesAreIgnored) {
  // The surplus "-3" starts with a dash, yet it must be passed over like "surplus" and not be
  // refused as an unknown option.
  for (const Arguments& extra : {Arguments{}, Arguments{"surplus", "-3"}}) {
    SCOPED_TRACE(extra.size());
    // Without this the second pass could succeed on the report left by the first.
    std::remove(output.c_str());
    Arguments arguments = run(input, output);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProcessResult result = runKelvor(arguments, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test; the
    // later rfind checks work the same way.
    EXPECT_EQ(result.out.rfind("0% has finished\n", 0), 0u) << result.out;
    EXPECT_NE(readFile(output), "");
  }
}

TEST_F(Cli, HelpAndVersionSucceed) {
  const ProcessResult help = runKelvor({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: KELVOR [options] --width=W InputFilePath [ReportPath]\n", 0), 0u) << help.out;
  // Only these fragments are pinned, covering the named options and the positional names, so the
  // wording around them may change without breaking the test.
  for (const char* word : {"--type=dna|protein", "--sequences=N", "--copies=M", "--gap=G", "--epsilon1=E",
                           "--epsilon2=E", "--iterations=I", "--mode=R", "(default: as many as the", "(default 2)",
                           "(default 0.5)", "(default auto)", "--chains=4 --search=thorough", "InputFilePath", "OutputFilePath", "SequenceType", "SequenceNumber", "PatterWidth",
                           "MaximumCopyNumber", "MaximumGapLength", "Epsilon_1", "Epsilon_2", "IterationNumber",
                           "RunningMode", "--seed", "--help", "--version"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;

  // The release first (scripts read it), then the commit and the kernel this CPU runs.
  const ProcessResult version = runKelvor({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  // The kernel is chosen again here in the test process. Both processes run on the same machine,
  // so the expected name follows the CPU and is not fixed in the test.
  EXPECT_EQ(version.out, std::string("KELVOR ") + kelvor::kVersionNumber + "\ncommit: " + kelvor::kBuildCommit +
                             "\nkernel: " + kelvor::startKernelName(kelvor::chooseStartKernel()) + "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(Cli, UnknownOptionIsAnError) {
  Arguments arguments = run(input, output);
  // Placed between the two paths and SequenceType, so the option has to be recognised in the
  // middle of the positional arguments.
  arguments.insert(arguments.begin() + 2, "--frobnicate");
  const ProcessResult result = runKelvor(arguments, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(isOneLine(result.err)) << result.err;
  EXPECT_NE(result.err.find("--frobnicate"), std::string::npos) << result.err;
  EXPECT_FALSE(exists(output));
}

TEST_F(Cli, UnopenableInputKeepsTheFixedMessageAndLeavesTheReportFile) {
  // The explicit length carries the string past the embedded null, where a plain literal would
  // stop. It counts 17 letters and spaces, CR LF, the null, "kept" and the literal's closing null,
  // 25 in all. These bytes would reveal a rewrite in text form as well as a truncation.
  const std::string previous = std::string("an earlier report\r\n\0kept", 25);
  // The second path is the folder itself: it exists but is no readable file, and must end the same
  // way as a missing one.
  for (const std::string& missing : {dir + "/missing.txt", dir}) {
    SCOPED_TRACE(missing);
    writeFile(output, previous);
    const ProcessResult result = runKelvor(run(missing, output), dir);
    EXPECT_EQ(result.status, 1);
    // This message goes to standard output and has no line feed, unlike the one-line refusals on
    // standard error.
    EXPECT_EQ(result.out, "Unable to open the file!");
    EXPECT_EQ(readFile(output), previous);
  }
  // The other half of the rule: when no earlier report exists, the failed run must not leave an
  // empty one behind.
  std::remove(output.c_str());
  const ProcessResult result = runKelvor(run(dir + "/missing.txt", output), dir);
  EXPECT_EQ(result.out, "Unable to open the file!");
  EXPECT_FALSE(exists(output));
}

TEST_F(Cli, RefusalsComeBeforeAnyFileIsWritten) {
  struct Case {
    std::string what;
    int position;      // argument replaced, or -1
    std::string text;  // its new value
    std::string inputText;
    std::string mention;
  };
  const std::string ok = kInput;
  for (const Case& t : {
           Case{"SequenceNumber 0", 3, "0", ok, "SequenceNumber"},
           Case{"PatterWidth beyond 32 bits", 4, "2147483648", ok, "PatterWidth"},
           Case{"MaximumGapLength negative", 6, "-1", ok, "MaximumGapLength"},
           Case{"Epsilon_1 not a number", 7, "nan", ok, "Epsilon_1"},
           Case{"IterationNumber 0", 9, "0", ok, "IterationNumber"},
           Case{"fewer sequence lines than SequenceNumber", 3, "4", ok, "SequenceNumber 4"},
           Case{"a huge SequenceNumber with a small file", 3, "2000000000", ok, "SequenceNumber 2000000000"},
           Case{"an empty line among the sequences", -1, "", "ACGTACGT\n\nACGTACGT\n", "sequence 2 (line 2)"},
           Case{"a sequence shorter than PatterWidth", -1, "", ">a\nACGTACGT\n>b\nACG\nACGTACGT\n",
                "sequence 2 (line 4)"},
       }) {
    SCOPED_TRACE(t.what);
    writeFile(input, t.inputText);
    Arguments arguments = run(input, output);
    // With -1 the arguments stay valid and the fault lies in the input text alone; the guard also
    // keeps -1 from being used as an index.
    if (t.position >= 0) arguments[t.position] = t.text;
    const ProcessResult result = runKelvor(arguments, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(isOneLine(result.err)) << result.err;
    EXPECT_NE(result.err.find(t.mention), std::string::npos) << result.err;
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(readFile(input), t.inputText);
  }
}

TEST_F(Cli, ReportPathThatIsTheInputIsRefused) {
  const std::string link = dir + "/link.txt";
  ASSERT_EQ(::symlink(input.c_str(), link.c_str()), 0);
  // Three spellings of one file: the same path, a symbolic link, and a name relative to the folder
  // the program runs in. Comparing the path texts would catch only the first.
  for (const std::string& out : {input, link, std::string("./in.txt")}) {
    SCOPED_TRACE(out);
    const ProcessResult result = runKelvor(run(input, out), dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(isOneLine(result.err)) << result.err;
    EXPECT_EQ(readFile(input), kInput);
  }
}

TEST_F(Cli, ReportFileThatCannotBeCreatedIsReportedAtOnce) {
  const ProcessResult result = runKelvor(run(input, dir + "/no/such/dir/report.txt"), dir);
  EXPECT_EQ(result.status, 1);
  // No progress line may appear: the report file has to be tried before the search starts, so that
  // a long run is not lost at its end.
  EXPECT_EQ(result.out.find("% has finished"), std::string::npos) << result.out;
  EXPECT_TRUE(isOneLine(result.err)) << result.err;
  EXPECT_NE(result.err.find("no/such/dir/report.txt"), std::string::npos) << result.err;
}

TEST_F(Cli, ElevenArgumentsRun) {
  const ProcessResult result = runKelvor(run(input, output), dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kWrappedWarning);
  EXPECT_EQ(result.out.rfind("0% has finished\n", 0), 0u) << result.out;
  EXPECT_NE(readFile(output), "");
}

TEST_F(Cli, ExtraSequenceLinesAreUsedUpToSequenceNumberWithOneNotice) {
  // kInput already supplies the three sequences asked for, so ACGTTTTT and CCCCAAAA are the 2
  // extra ones. The header and the trailing blank lines are not counted.
  writeFile(input, std::string(kInput) + "ACGTTTTT\n>h\nCCCCAAAA\n\n\n");
  const ProcessResult result = runKelvor(run(input, output), dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err.rfind(kWrappedWarning, 0), 0u) << result.err;
  EXPECT_TRUE(isOneLine(result.err.substr(std::string(kWrappedWarning).size()))) << result.err;
  EXPECT_NE(result.err.find("2 more sequence lines"), std::string::npos) << result.err;

  writeFile(input, std::string(kInput) + "\n\n");  // blank lines at the end: no notice
  EXPECT_EQ(runKelvor(run(input, output), dir).err, kWrappedWarning);
}

// Some editors begin a file with the UTF-8 byte-order mark. Left in place it would hide the
// first header's '>' and make the header text a sequence: the marked file must give exactly
// what the plain one gives, in both formats (the FASTA reading of this file is refused, the
// same way with and without the mark).
TEST_F(Cli, ByteOrderMarkBeforeTheFirstHeaderIsDropped) {
  // Drops each line that begins with the 21 characters of the label, since the runtime differs
  // between runs. For a last line without a line feed, end becomes the text's size, append stops
  // at the end of the text, and begin moves past it to finish the loop.
  const auto withoutRuntime = [](const std::string& text) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      if (text.compare(begin, 21, "The total runtime is ") != 0) kept.append(text, begin, end + 1 - begin);
      begin = end + 1;
    }
    return kept;
  };
  for (const char* options : {"", "--fasta"}) {
    SCOPED_TRACE(options);
    Arguments arguments = run(input, output);
    if (*options != '\0') arguments.push_back(options);
    writeFile(input, kInput);
    // Removed before both runs, so a report from the earlier run cannot pass for one written by
    // the later run.
    std::remove(output.c_str());
    const ProcessResult plain = runKelvor(arguments, dir);
    const std::string plainReport = readFile(output);
    writeFile(input, std::string("\xEF\xBB\xBF") + kInput);
    std::remove(output.c_str());
    const ProcessResult marked = runKelvor(arguments, dir);
    EXPECT_EQ(marked.status, plain.status);
    EXPECT_EQ(marked.err, plain.err);
    EXPECT_EQ(withoutRuntime(marked.out), withoutRuntime(plain.out));
    EXPECT_EQ(withoutRuntime(readFile(output)), withoutRuntime(plainReport));
  }
}

TEST_F(Cli, QuietDropsOnlyTheProgressLines) {
  const ProcessResult plain = runKelvor(run(input, output), dir);
  const std::string report = readFile(output);
  Arguments quiet = run(input, output);
  quiet.push_back("--quiet");
  const ProcessResult result = runKelvor(quiet, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, plain.err);
  // Needs a text that contains the label: if it is absent, the second substr gets npos and throws.
  // The cut runs from the label up to its line feed, which is kept.
  const auto withoutRuntime = [](const std::string& text) {
    return text.substr(0, text.find("The total runtime is ")) + text.substr(text.find('\n', text.find("The total runtime is ")));
  };
  std::string progressFree;
  for (std::size_t begin = 0, end; begin < plain.out.size(); begin = end + 1) {
    end = std::min(plain.out.find('\n', begin), plain.out.size());
    const std::string line = plain.out.substr(begin, end - begin);
    // The line feed is added back only where the line had one, so the rest of the output stays
    // byte for byte: "0% has finished\nA" becomes "A".
    if (line.find("% has finished") == std::string::npos) progressFree += line + (end < plain.out.size() ? "\n" : "");
  }
  // Guards the comparison below: if no progress line had been found and removed, the test would
  // show nothing about --quiet.
  EXPECT_NE(progressFree, plain.out);
  EXPECT_EQ(withoutRuntime(result.out), withoutRuntime(progressFree));
  EXPECT_EQ(withoutRuntime(readFile(output)), withoutRuntime(report));
}
