#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "test_support.h"

using namespace kelvor;

using Arguments = std::vector<std::string>;

namespace {

// in out SequenceType SequenceNumber PatterWidth MaximumCopyNumber MaximumGapLength
// Epsilon_1 Epsilon_2 IterationNumber RunningMode
Arguments validArguments() { return {"in.txt", "out.txt", "0", "3", "4", "3", "7", "0.5", "0.25", "100", "1"}; }

Arguments with(int position, const std::string& text) {
  Arguments arguments = validArguments();
  arguments[position] = text;
  return arguments;
}

// The message of the RunError the arguments raise, or "" when they are accepted.
std::string refusal(const Arguments& arguments) {
  try {
    parseCommandLine(arguments);
  } catch (const RunError& error) {
    EXPECT_EQ(error.status, 1);
    return error.what();
  }
  return "";
}

}  // namespace

TEST(CommandLine, ReadsAnIntegerOnlyFromTheWholeText) {
  const struct {
    std::string text;
    IntegerText kind;
    int value;
  } cases[] = {
      {"7", IntegerText::integer, 7},        {"  7", IntegerText::integer, 7},
      {"7 \t\n", IntegerText::integer, 7},  {"+5", IntegerText::integer, 5},
      {"-0", IntegerText::integer, 0},       {"-3", IntegerText::integer, -3},
      {"0000000000000000000000042", IntegerText::integer, 42},
      {"2147483647", IntegerText::integer, INT_MAX},
      {"-2147483648", IntegerText::integer, INT_MIN},
      {"12abc", IntegerText::notInteger, 0}, {"2.9", IntegerText::notInteger, 0},
      {"1e3", IntegerText::notInteger, 0},   {"1,000", IntegerText::notInteger, 0},
      {"0x1A", IntegerText::notInteger, 0},  {"word", IntegerText::notInteger, 0},
      {"", IntegerText::notInteger, 0},      {" ", IntegerText::notInteger, 0},
      {"-", IntegerText::notInteger, 0},     {"+", IntegerText::notInteger, 0},
      {"- 4", IntegerText::notInteger, 0},   {"4 4", IntegerText::notInteger, 0},
      {"++4", IntegerText::notInteger, 0},   {std::string("4\0", 2), IntegerText::notInteger, 0},
      {"2147483648", IntegerText::tooLarge, 0},
      {"-2147483649", IntegerText::tooLarge, 0},
      {"99999999999999999999999", IntegerText::tooLarge, 0},
      {"-9223372036854775808", IntegerText::tooLarge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    int value = -99;
    EXPECT_EQ(readInteger(c.text, value), c.kind);
    if (c.kind == IntegerText::integer) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(CommandLine, PassesEachParameterToItsField) {
  const CommandLine line = parseCommandLine(validArguments());
  ASSERT_EQ(line.action, CommandAction::run);
  const RunParameters& run = line.parameters;
  EXPECT_EQ(run.InputFilePath, "in.txt");
  EXPECT_EQ(run.OutputFilePath, "out.txt");
  EXPECT_EQ(run.SequenceType, 0);
  EXPECT_EQ(run.SequenceNumber, 3);
  EXPECT_EQ(run.PatterWidth, 4);
  EXPECT_EQ(run.MaximumCopyNumber, 3);  // sixth argument
  EXPECT_EQ(run.MaximumGapLength, 7);   // seventh argument
  EXPECT_EQ(run.Epsilon_1, 0.5);
  EXPECT_EQ(run.Epsilon_2, 0.25);
  EXPECT_EQ(run.IterationNumber, 100);
  EXPECT_EQ(run.RunningMode, 1);
  EXPECT_FALSE(line.options.seedGiven);
}

TEST(CommandLine, FixesTheRunConstants) {
  const RunParameters run = parseCommandLine(validArguments()).parameters;
  EXPECT_EQ(run.temperature, 1.0);
  const double moveCdf[5] = {0.2, 0.4, 0.6000000000000001, 0.8, 1.0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(run.moveCdf[k], moveCdf[k]) << k;
  EXPECT_NE(run.moveCdf[2], 0.6);
}

TEST(CommandLine, ReadsWholeNumbersAndTheSequenceTypeWords) {
  struct Case {
    int position;
    std::string text;
    int RunParameters::*field;
    int value;
  };
  for (const Case& t : {Case{2, "2", &RunParameters::SequenceType, 2},
                        Case{2, "-2147483648", &RunParameters::SequenceType, INT_MIN},
                        Case{2, "dna", &RunParameters::SequenceType, 0},
                        Case{2, "DNA", &RunParameters::SequenceType, 0},
                        Case{2, "protein", &RunParameters::SequenceType, 1},
                        Case{2, "Protein", &RunParameters::SequenceType, 1},
                        Case{3, " +12 ", &RunParameters::SequenceNumber, 12},
                        Case{5, "  7", &RunParameters::MaximumCopyNumber, 7},
                        Case{6, "0", &RunParameters::MaximumGapLength, 0},
                        Case{9, "2147483647", &RunParameters::IterationNumber, INT_MAX},
                        Case{10, "-2147483648", &RunParameters::RunningMode, INT_MIN}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(parseCommandLine(with(t.position, t.text)).parameters.*t.field, t.value);
  }
  EXPECT_EQ(parseCommandLine(with(7, "1e-3")).parameters.Epsilon_1, 0.001);
  EXPECT_EQ(parseCommandLine(with(7, "+.5")).parameters.Epsilon_1, 0.5);
  EXPECT_EQ(parseCommandLine(with(8, " 2.5e0 ")).parameters.Epsilon_2, 2.5);
}

TEST(CommandLine, RefusalsNameTheParameterTheValueAndTheRange) {
  struct Case {
    int position;
    std::string text;
    std::vector<std::string> mentions;
  };
  const std::string positive = "positive finite number";
  for (const Case& t : {
           Case{3, "0", {"SequenceNumber", "0", "from 1 to 2147483647"}},
           Case{3, "-4", {"SequenceNumber", "-4", "from 1 to 2147483647"}},
           Case{4, "0", {"PatterWidth", "0", "from 1 to 2147483647"}},
           Case{5, "0", {"MaximumCopyNumber", "0", "from 1 to 2147483647"}},
           Case{6, "-1", {"MaximumGapLength", "-1", "from 0 to 2147483647"}},
           Case{9, "0", {"IterationNumber", "0", "from 1 to 2147483647"}},
           Case{9, "none", {"IterationNumber", "'none'", "not a whole number", "from 1 to 2147483647"}},
           Case{9, "1e3", {"IterationNumber", "'1e3'", "not a whole number"}},
           Case{9, "1,000", {"IterationNumber", "'1,000'", "not a whole number"}},
           Case{9, "10.9", {"IterationNumber", "'10.9'", "not a whole number"}},
           Case{4, "1e1", {"PatterWidth", "'1e1'", "not a whole number"}},
           Case{3, "12abc", {"SequenceNumber", "'12abc'", "not a whole number"}},
           Case{10, "mode", {"RunningMode", "'mode'", "not a whole number", "any 32-bit integer"}},
           Case{2, "word", {"SequenceType", "'word'", "protein", "dna"}},
           Case{2, "prot", {"SequenceType", "'prot'", "protein", "dna"}},
           Case{3, "2147483648", {"SequenceNumber", "2147483648", "32-bit"}},
           Case{2, "2147483648", {"SequenceType", "2147483648", "32-bit"}},
           Case{10, "-2147483649", {"RunningMode", "-2147483649", "32-bit"}},
           Case{7, "0", {"Epsilon_1", "'0'", positive}},
           Case{7, "-0.5", {"Epsilon_1", "-0.5", positive}},
           Case{7, "nan", {"Epsilon_1", "nan", positive}},
           Case{8, "inf", {"Epsilon_2", "inf", positive}},
           Case{8, "-inf", {"Epsilon_2", "-inf", positive}},
           Case{8, "1e400", {"Epsilon_2", "1e400", positive}},
           Case{8, "half", {"Epsilon_2", "half", positive}},
           Case{7, "0.5abc", {"Epsilon_1", "'0.5abc'", positive}},
           Case{7, "1,5", {"Epsilon_1", "'1,5'", positive}},
           Case{8, " 2.5e0junk", {"Epsilon_2", "2.5e0junk", positive}},
       }) {
    SCOPED_TRACE("argument " + std::to_string(t.position + 1) + " = " + t.text);
    const std::string message = refusal(with(t.position, t.text));
    ASSERT_NE(message, "");
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    for (const std::string& part : t.mentions) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST(CommandLine, OptionsMayStandAnywhere) {
  const RunParameters plain = parseCommandLine(validArguments()).parameters;
  for (std::size_t place : {0u, 1u, 6u, 11u}) {
    SCOPED_TRACE(place);
    Arguments arguments = validArguments();
    arguments.insert(arguments.begin() + place, "--seed=5");
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, CommandAction::run);
    EXPECT_TRUE(line.options.seedGiven);
    EXPECT_EQ(line.options.seed, 5u);
    EXPECT_EQ(line.parameters.InputFilePath, plain.InputFilePath);
    EXPECT_EQ(line.parameters.MaximumGapLength, plain.MaximumGapLength);
    EXPECT_EQ(line.parameters.RunningMode, plain.RunningMode);
  }
}

TEST(CommandLine, SeedTakesAnUnsigned32BitNumber) {
  for (const auto& [text, seed] : std::vector<std::pair<std::string, unsigned int>>{
           {"0", 0u}, {"1", 1u}, {"2147483648", 2147483648u}, {"4294967295", 4294967295u}}) {
    Arguments arguments = validArguments();
    arguments.push_back("--seed=" + text);
    EXPECT_EQ(parseCommandLine(arguments).options.seed, seed) << text;
  }
  for (const std::string text : {"4294967296", "99999999999", "-1", "", "abc", "5x", " 5"}) {
    Arguments arguments = validArguments();
    arguments.push_back("--seed=" + text);
    const std::string message = refusal(arguments);
    EXPECT_NE(message.find("--seed"), std::string::npos) << "'" << text << "': " << message;
  }
}

TEST(CommandLine, UnknownOptionIsRefusedByName) {
  for (const Arguments& arguments : {Arguments{"--bogus"}, [] {
                                       Arguments a = validArguments();
                                       a.insert(a.begin() + 3, "--colour=red");
                                       return a;
                                     }()}) {
    const std::string message = refusal(arguments);
    EXPECT_TRUE(message.find("--bogus") != std::string::npos || message.find("--colour=red") != std::string::npos)
        << message;
    EXPECT_NE(message.find("unknown option"), std::string::npos) << message;
  }
}

TEST(CommandLine, CountsPositionalArgumentsWithoutTheOptions) {
  Arguments ten = validArguments();
  ten.pop_back();
  EXPECT_EQ(parseCommandLine({}).action, CommandAction::usage);
  EXPECT_EQ(parseCommandLine(ten).action, CommandAction::usage);
  // Too few arguments is the usage message, whatever the values hold.
  Arguments tenBad = ten;
  tenBad[3] = "0";
  EXPECT_EQ(parseCommandLine(tenBad).action, CommandAction::usage);
  Arguments tenWithOption = ten;
  tenWithOption.push_back("--seed=3");
  EXPECT_EQ(parseCommandLine(tenWithOption).action, CommandAction::usage);

  EXPECT_EQ(parseCommandLine({"--help"}).action, CommandAction::help);
  Arguments helpWithBadValue = with(3, "0");
  helpWithBadValue.push_back("--help");
  EXPECT_EQ(parseCommandLine(helpWithBadValue).action, CommandAction::help);
  EXPECT_EQ(parseCommandLine({"--version"}).action, CommandAction::version);
}

TEST(CommandLine, ExtraPositionalArgumentsAreIgnored) {
  Arguments arguments = validArguments();
  arguments.insert(arguments.end(), {"99", "0", "extra"});
  const RunParameters extra = parseCommandLine(arguments).parameters;
  const RunParameters plain = parseCommandLine(validArguments()).parameters;
  EXPECT_EQ(extra.RunningMode, plain.RunningMode);
  EXPECT_EQ(extra.IterationNumber, plain.IterationNumber);
  EXPECT_EQ(extra.OutputFilePath, plain.OutputFilePath);
}

TEST(CommandLine, NullAndShuffleOrderTakeWholeNumbersAndGoTogether) {
  Arguments arguments = validArguments();
  arguments.push_back("--null=99");
  EXPECT_EQ(parseCommandLine(arguments).options.nullReplicates, 99);
  EXPECT_EQ(parseCommandLine(arguments).options.shuffleOrder, 0);
  arguments.push_back("--shuffle-order=3");
  EXPECT_EQ(parseCommandLine(arguments).options.shuffleOrder, 3);
  EXPECT_EQ(parseCommandLine(validArguments()).options.nullReplicates, 0);
  struct Case { std::vector<std::string> options; std::string named; };
  for (const Case& t : {Case{{"--null=0"}, "--null"}, Case{{"--null=abc"}, "--null"}, Case{{"--null="}, "--null"},
                        Case{{"--null=100001"}, "--null"}, Case{{"--null=-5"}, "--null"},
                        Case{{"--null=9", "--shuffle-order=0"}, "--shuffle-order"},
                        Case{{"--shuffle-order=2"}, "--null"}, Case{{"--null"}, "--null"}}) {
    Arguments refused = validArguments();
    refused.insert(refused.end(), t.options.begin(), t.options.end());
    const std::string message = refusal(refused);
    EXPECT_NE(message.find(t.named), std::string::npos) << testing::PrintToString(t.options) << ": " << message;
  }
}

// The command line the page and the JSON show reads back, in a POSIX shell, as the arguments
// given.
TEST(CommandLine, KeepsTheArgumentsAsAShellReadsThemBack) {
  Arguments arguments = with(0, "my in'put $HOME \\ \"x\".txt");
  arguments.push_back("--html=page.html");
  arguments.push_back("");
  arguments.push_back("*");
  const std::string shown = parseCommandLine(with(0, "plain.txt")).options.commandLine;
  EXPECT_EQ(shown, "KELVOR plain.txt out.txt 0 3 4 3 7 0.5 0.25 100 1") << "plain words stay as they are";
  const std::string line = parseCommandLine(arguments).options.commandLine;
  ASSERT_EQ(line.rfind("KELVOR ", 0), 0u);
  const TemporaryFolder folder;
  ASSERT_EQ(runShell("cd " + shellQuote(folder.path) + " && printf '%s\\n' " + line.substr(7) + " >words", 10), 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(readFile(folder / "words"), expected);
}
