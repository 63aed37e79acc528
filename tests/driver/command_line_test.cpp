#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/run_error.h"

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

TEST(CommandLine, ConvertsIntegersAsAtoiDoes) {
  for (const std::string text : {"12abc", "2.9", "  7", "\t\n-3x", "+5", "-0", "word", "", "-", "+", " ", "- 4",
                                 "0000000000000000000000042", "2147483647", "-2147483648", "1e5", "0x1A"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    bool fits = false;
    EXPECT_EQ(convertInteger(text, fits), std::atoi(text.c_str()));
    EXPECT_TRUE(fits);
  }
}

TEST(CommandLine, IntegerTextsBeyond32BitsDoNotFit) {
  for (const std::string text : {"2147483648", "-2147483649", "99999999999999999999999", "  4294967296abc",
                                 "-9223372036854775808"}) {
    SCOPED_TRACE(text);
    bool fits = true;
    convertInteger(text, fits);
    EXPECT_FALSE(fits);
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

TEST(CommandLine, KeepsAtoiAndAtofSemanticsWithinTheRanges) {
  struct Case {
    int position;
    std::string text;
    int RunParameters::*field;
    int value;
  };
  for (const Case& t : {Case{2, "word", &RunParameters::SequenceType, 0}, Case{2, "2", &RunParameters::SequenceType, 2},
                        Case{2, "-2147483648", &RunParameters::SequenceType, INT_MIN},
                        Case{3, "12abc", &RunParameters::SequenceNumber, 12},
                        Case{4, "2.9", &RunParameters::PatterWidth, 2},
                        Case{5, "  7", &RunParameters::MaximumCopyNumber, 7},
                        Case{6, "0", &RunParameters::MaximumGapLength, 0},
                        Case{9, "2147483647", &RunParameters::IterationNumber, INT_MAX},
                        Case{10, "-2147483648", &RunParameters::RunningMode, INT_MIN},
                        Case{10, "mode", &RunParameters::RunningMode, 0}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(parseCommandLine(with(t.position, t.text)).parameters.*t.field, t.value);
  }
  EXPECT_EQ(parseCommandLine(with(7, "1e-3")).parameters.Epsilon_1, 0.001);
  EXPECT_EQ(parseCommandLine(with(8, " 2.5e0junk")).parameters.Epsilon_2, 2.5);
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
           Case{9, "none", {"IterationNumber", "none", "from 1 to 2147483647"}},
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

TEST(CommandLine, RungsAndHeatMakeLaddersOfTemperedChains) {
  const RunOptions defaults = parseCommandLine(validArguments()).options;
  EXPECT_EQ(defaults.rungs, 1);
  EXPECT_EQ(defaults.heat, kDefaultHeat);
  Arguments arguments = validArguments();
  for (const char* option : {"--rungs=4", "--heat=0.25", "--chains=256"}) arguments.push_back(option);
  const RunOptions options = parseCommandLine(arguments).options;
  EXPECT_EQ(options.rungs, 4);
  EXPECT_EQ(options.heat, 0.25);
  struct Case { std::vector<std::string> options; std::string named; };
  for (const Case& t : {Case{{"--rungs=0"}, "--rungs"}, Case{{"--rungs=65"}, "--rungs"}, Case{{"--rungs=2x"}, "--rungs"},
                        Case{{"--heat=0"}, "--heat"}, Case{{"--heat=-0.5"}, "--heat"}, Case{{"--heat=abc"}, "--heat"},
                        Case{{"--heat="}, "--heat"}, Case{{"--heat=0.5x"}, "--heat"}, Case{{"--heat=nan"}, "--heat"},
                        Case{{"--heat=inf"}, "--heat"}, Case{{"--heat=1001"}, "--heat"},
                        Case{{"--chains=257", "--rungs=4"}, "1028 chains"}}) {
    Arguments refused = validArguments();
    refused.insert(refused.end(), t.options.begin(), t.options.end());
    const std::string message = refusal(refused);
    EXPECT_NE(message.find(t.named), std::string::npos) << testing::PrintToString(t.options) << ": " << message;
  }
}
