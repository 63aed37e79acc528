/*
 * Checks how argument lists become a CommandLine: an action, the run parameters and the options.
 * Two spellings are covered, the eleven positional arguments and the named form with its one or
 * two paths, and many tests parse the same run both ways and compare the results through fields.
 * Bad input has to end in a RunError with a one-line message that names the parameter or option,
 * which refusal turns into text. The last tests turn a parsed run back into a command and read
 * that again, partly through a real shell.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "report/outputs.h"
#include "test_support.h"

using namespace kelvor;

using Arguments = std::vector<std::string>;

namespace {

// in out SequenceType SequenceNumber PatterWidth MaximumCopyNumber MaximumGapLength
// Epsilon_1 Epsilon_2 IterationNumber RunningMode
Arguments validArguments() { return {"in.txt", "out.txt", "0", "3", "4", "3", "7", "0.5", "0.25", "100", "1"}; }

// Positions count from 0, so 3 is SequenceNumber and 10 RunningMode. The other ten values stay
// valid, so a refusal can only come from the text put in.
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
    // Checked here so that every refusal a test looks at through this helper is also held to
    // status 1.
    EXPECT_EQ(error.status, 1);
    return error.what();
  }
  return "";
}

}  // namespace

// Three outcomes are kept apart: a number, a text that is none, and a whole number beyond 32 bits.
// -9223372036854775808 still fits 64 bits, so the 32-bit range must catch it, not only an overflow
// of a wider type. The text with a NUL gives its length, as the literal alone would end at the NUL
// and read as a valid 4.
TEST(CommandLine, ReadsAnIntegerOnlyFromTheWholeText) {
  const struct {
    std::string text;
    IntegerText kind;
    // Compared only when the kind is integer; the 0 beside the other kinds has no meaning.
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
    // No case expects -99, so a call that reports an integer without storing it is noticed.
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
  // 3 and 7 differ, so an exchange of these two neighbouring arguments would show.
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
  // Adding 0.2 three times in double arithmetic gives 0.6000000000000001, not the double nearest
  // to 0.6. The table must keep that value exactly, since draws are compared with its entries.
  const double moveCdf[5] = {0.2, 0.4, 0.6000000000000001, 0.8, 1.0};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(run.moveCdf[k], moveCdf[k]) << k;
  EXPECT_NE(run.moveCdf[2], 0.6);
}

TEST(CommandLine, ReadsWholeNumbersAndTheSequenceTypeWords) {
  struct Case {
    int position;
    std::string text;
    // A pointer to member, so that one loop can read whichever field the case is about.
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
  // The epsilons take an exponent or a missing leading digit, while the whole-number parameters
  // refuse a text such as 1e3.
  EXPECT_EQ(parseCommandLine(with(7, "1e-3")).parameters.Epsilon_1, 0.001);
  EXPECT_EQ(parseCommandLine(with(7, "+.5")).parameters.Epsilon_1, 0.5);
  EXPECT_EQ(parseCommandLine(with(8, " 2.5e0 ")).parameters.Epsilon_2, 2.5);
}

TEST(CommandLine, RefusalsNameTheParameterTheValueAndTheRange) {
  struct Case {
    int position;
    std::string text;
    // Each part must occur somewhere in the message; the wording between the parts is left free.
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
           Case{9, "auto", {"IterationNumber", "'auto'", "only the named form", "--iterations=auto"}},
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
    // position counts from 0, the trace from 1: position 3 is shown as argument 4.
    SCOPED_TRACE("argument " + std::to_string(t.position + 1) + " = " + t.text);
    const std::string message = refusal(with(t.position, t.text));
    ASSERT_NE(message, "");
    // A refusal has to stay a single line, even though it quotes the value given.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    for (const std::string& part : t.mentions) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST(CommandLine, OptionsMayStandAnywhere) {
  const RunParameters plain = parseCommandLine(validArguments()).parameters;
  // 0 puts the option before all arguments, 1 and 6 between them, and 11 after the last. A place
  // above 11 would lie past the end of the list, where insert is undefined.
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
  // The upper two seeds do not fit a signed int, so the seed cannot go through the conversion used
  // for the other whole numbers, which stops at 2147483647.
  for (const auto& [text, seed] : std::vector<std::pair<std::string, unsigned int>>{
           {"0", 0u}, {"1", 1u}, {"2147483648", 2147483648u}, {"4294967295", 4294967295u}, {" 5", 5u}, {"+6 ", 6u}}) {
    Arguments arguments = validArguments();
    arguments.push_back("--seed=" + text);
    EXPECT_EQ(parseCommandLine(arguments).options.seed, seed) << text;
  }
  // -1 must be refused, not wrapped round to 4294967295, and --seed= with nothing behind it is no
  // number either.
  for (const std::string text : {"4294967296", "99999999999", "-1", "", "abc", "5x", "0x5", "5e0"}) {
    Arguments arguments = validArguments();
    arguments.push_back("--seed=" + text);
    const std::string message = refusal(arguments);
    EXPECT_NE(message.find("--seed"), std::string::npos) << "'" << text << "': " << message;
  }
}

TEST(CommandLine, UnknownOptionIsRefusedByName) {
  // --bogus stands alone, without any path, so the refusal must come before the argument count is
  // judged; otherwise the result would be the usage action. The second list hides its option among
  // eleven valid arguments.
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
  // The list now has eleven words, but only ten are positional, so it is still too short.
  tenWithOption.push_back("--seed=3");
  EXPECT_EQ(parseCommandLine(tenWithOption).action, CommandAction::usage);

  EXPECT_EQ(parseCommandLine({"--help"}).action, CommandAction::help);
  // A SequenceNumber of 0 is refused in a normal run; with --help the value must not matter.
  Arguments helpWithBadValue = with(3, "0");
  helpWithBadValue.push_back("--help");
  EXPECT_EQ(parseCommandLine(helpWithBadValue).action, CommandAction::help);
  EXPECT_EQ(parseCommandLine({"--version"}).action, CommandAction::version);
}

TEST(CommandLine, CountsOtherThanOneTwoOrElevenAreTheUsage) {
  // 1 and 2 are left out because one or two paths belong to the named form: the input and, if
  // given, the report.
  for (std::size_t count : {0u, 3u, 5u, 10u}) {
    SCOPED_TRACE(count);
    Arguments arguments = validArguments();
    // Only shortens the list here, as every count is below eleven.
    arguments.resize(count, "7");
    arguments.push_back("--seed=3");
    EXPECT_EQ(parseCommandLine(arguments).action, CommandAction::usage);
  }
  // More than eleven: the first eleven run, the rest have no effect.
  for (std::size_t count : {12u, 14u}) {
    SCOPED_TRACE(count);
    Arguments arguments = validArguments();
    arguments.resize(count, "7");
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, CommandAction::run);
    // The added arguments are all "7", so a parser that took RunningMode from the end of the list
    // would give 7 instead of 1.
    EXPECT_EQ(line.parameters.RunningMode, parseCommandLine(validArguments()).parameters.RunningMode);
  }
}

TEST(CommandLine, NullAndShuffleOrderTakeWholeNumbersAndGoTogether) {
  Arguments arguments = validArguments();
  arguments.push_back("--null=99");
  EXPECT_EQ(parseCommandLine(arguments).options.nullReplicates, 99);
  EXPECT_EQ(parseCommandLine(arguments).options.shuffleOrder, 0);
  arguments.push_back("--shuffle-order=3");
  EXPECT_EQ(parseCommandLine(arguments).options.shuffleOrder, 3);
  // 0 is what remains when --null is absent; given as a value, --null=0 is refused.
  EXPECT_EQ(parseCommandLine(validArguments()).options.nullReplicates, 0);
  // named is the option the message must point to. For --shuffle-order=2 alone that is --null, the
  // option it needs beside it.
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

namespace {

// The named form of validArguments(), the values in the order given.
Arguments namedArguments() {
  // The order matters to the tests that replace an entry by its index: 0 is the type, 2 the width,
  // 3 the copies, 5 the first epsilon, 9 the chains and 10 the search. The two paths must stay
  // last. --chains=1 and --search=plain are written out because they are what a positional run has
  // without those options, while the named form searches thoroughly by default.
  return {"--type=dna", "--sequences=3", "--width=4", "--copies=3",    "--gap=7", "--epsilon1=0.5",
          "--epsilon2=0.25", "--iterations=100", "--mode=1", "--chains=1", "--search=plain", "in.txt", "out.txt"};
}

// The fields a run reads, as one comparable text.
std::string fields(const CommandLine& line) {
  // The kept command line text is left out on purpose, as it differs between two spellings of the
  // same run.
  const RunParameters& r = line.parameters;
  const RunOptions& o = line.options;
  const SearchOptions& s = o.search;
  std::ostringstream text;
  // 17 significant digits tell any two doubles apart; with fewer, 0.6 and 0.6000000000000001 could
  // print alike and hide a difference.
  text.precision(17);
  text << r.InputFilePath << '|' << r.OutputFilePath << '|' << r.SequenceType << '|' << r.SequenceNumber << '|'
       << r.PatterWidth << '|' << r.MaximumCopyNumber << '|' << r.MaximumGapLength << '|' << r.Epsilon_1 << '|'
       << r.Epsilon_2 << '|' << r.IterationNumber << '|' << r.RunningMode << '|' << r.temperature << '|'
       << r.moveCdf[2] << '|' << o.seedGiven << o.seed << '|' << o.fasta << o.uppercase << o.maskLowercase << o.quiet << '|' << s.chains
       << '|' << s.threads << '|' << static_cast<int>(s.method) << '|' << s.rungs << '|' << s.heat << '|'
       << o.widthMin << '-' << o.widthMax << '|' << o.nullReplicates << '|' << o.shuffleOrder;
  // Each entry of kOutputs holds a pointer to its path member, so an output added to that table is
  // compared without a change here.
  for (const OutputKind& kind : kOutputs) text << '|' << o.*kind.path;
  return text.str();
}

}  // namespace

// Each named parameter stands for one positional argument: given the positional run's values,
// in any order and beside any option, the named form sets every field the positional one does.
TEST(CommandLine, NamedFormSetsWhatThePositionalFormSets) {
  struct Case {
    std::string what;
    Arguments named;
    Arguments positional;
  };
  const Arguments plain = validArguments();
  // Both helpers take the list by value and return the changed copy, so the shared lists stay as
  // they are and calls can be nested. A position means the entry in whichever list is passed: the
  // width is entry 2 of the named list but 4 of the positional one.
  const auto changed = [](Arguments arguments, int position, const std::string& text) {
    arguments[position] = text;
    return arguments;
  };
  const auto plus = [](Arguments arguments, const Arguments& extra) {
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  Arguments reversed = namedArguments();
  // Stops before the two paths, because the input and the report are told apart only by their
  // order.
  std::reverse(reversed.begin(), reversed.end() - 2);
  for (const Case& t : {
           Case{"every value", namedArguments(), plain},
           Case{"another order", reversed, plain},
           Case{"protein", changed(namedArguments(), 0, "--type=protein"), changed(plain, 2, "1")},
           Case{"a width range", changed(namedArguments(), 2, "--width=3-9"), changed(plain, 4, "3-9")},
           Case{"blanks, a sign, an exponent", changed(changed(namedArguments(), 3, "--copies= +12 "), 5, "--epsilon1=1e-3"),
                changed(changed(plain, 5, " +12 "), 7, "1e-3")},
           Case{"a type as SequenceType takes it", changed(namedArguments(), 0, "--type=PROTEIN"), changed(plain, 2, "1")},
           Case{"options beside", plus(changed(namedArguments(), 9, "--chains=3"),
                                       {"--seed=9", "--fasta", "--json=r.json", "--threads=2", "--null=19",
                                        "--shuffle-order=1"}),
                plus(plain, {"--seed=9", "--fasta", "--json=r.json", "--chains=3", "--threads=2", "--null=19",
                             "--shuffle-order=1"})},
           Case{"thorough", changed(namedArguments(), 10, "--search=thorough"),
                plus(plain, {"--search=thorough"})},
       }) {
    SCOPED_TRACE(t.what);
    const CommandLine named = parseCommandLine(t.named);
    ASSERT_EQ(named.action, CommandAction::run);
    EXPECT_TRUE(named.named.used);
    EXPECT_EQ(fields(named), fields(parseCommandLine(t.positional)));
  }
}

// The named values are read by the positional arguments' own conversions: for every text, the
// named form accepts what the positional form accepts, with the same value, and refuses what
// it refuses.
TEST(CommandLine, NamedValuesAreReadAsThePositionalOnes) {
  // Indexed by the positional argument's place. The loop starts at 3, so the null entries are not
  // touched; a lower start would build a std::string from a null pointer.
  const char* const names[] = {nullptr, nullptr, nullptr, "--sequences", "--width", "--copies", "--gap",
                               "--epsilon1", "--epsilon2", "--iterations", "--mode"};
  for (int position = 3; position <= 10; ++position)
    for (const std::string text : {"5", "12abc", "2.9", "1e3", "1,000", "0.5abc", " 3 ", " 7", "+3", "0", "-1", "",
                                   "word", "2147483647", "2147483648", "1e-3", "0.25", "nan", "inf", "1e400", "4-12",
                                   "12-4", "3-"}) {
      SCOPED_TRACE(std::string(names[position]) + "=" + text);
      const std::string positionalRefusal = refusal(with(position, text));
      Arguments named = namedArguments();
      // The entry already there has to go first: a name given twice is refused, which would hide
      // how the new value is read.
      named.erase(std::remove_if(named.begin(), named.end(),
                                 [&](const std::string& a) { return a.rfind(std::string(names[position]) + "=", 0) == 0; }),
                  named.end());
      named.push_back(std::string(names[position]) + "=" + text);
      const std::string namedRefusal = refusal(named);
      // Both must accept or both refuse; the messages themselves may differ, as each form uses its
      // own parameter names.
      EXPECT_EQ(namedRefusal.empty(), positionalRefusal.empty()) << namedRefusal << " / " << positionalRefusal;
      if (positionalRefusal.empty() && namedRefusal.empty()) {
        EXPECT_EQ(fields(parseCommandLine(named)), fields(parseCommandLine(with(position, text))));
      }
      // A refusal should name the option as the user typed it, such as --gap. Messages containing
      // "PatterWidth is '" are exempt and may carry the positional name.
      if (!namedRefusal.empty() && namedRefusal.find("PatterWidth is '") == std::string::npos) {
        EXPECT_NE(namedRefusal.find(names[position]), std::string::npos) << namedRefusal;
      }
    }
}

TEST(CommandLine, NamedFormDefaults) {
  for (const Arguments& arguments : {Arguments{"--width=6", "in.fa"}, Arguments{"in.fa", "--width=6", "report.txt"}}) {
    SCOPED_TRACE(arguments.size());
    const CommandLine line = parseCommandLine(arguments);
    ASSERT_EQ(line.action, CommandAction::run);
    const RunParameters& run = line.parameters;
    EXPECT_TRUE(line.named.used);
    // A false flag marks a value the command line did not give, so it can still be told from one
    // that was given and happens to equal the default.
    EXPECT_FALSE(line.named.typeGiven);
    EXPECT_FALSE(line.named.sequencesGiven);
    EXPECT_FALSE(line.named.fastaGiven);
    // --width and one path make two arguments, so a size of 3 means that a report path was given
    // too. Without one the report goes to /dev/null, and this flag is what tells that apart from a
    // path the user chose.
    EXPECT_EQ(line.named.reportGiven, arguments.size() == 3);
    EXPECT_EQ(run.OutputFilePath, arguments.size() == 3 ? "report.txt" : "/dev/null");
    EXPECT_EQ(run.PatterWidth, 6);
    EXPECT_FALSE(line.named.copiesGiven);  // left to the input
    // The defaults are kept as text, as they would be typed, so they are converted here before the
    // comparison.
    EXPECT_EQ(run.MaximumGapLength, std::atoi(kDefaultGap));
    EXPECT_EQ(run.Epsilon_1, std::atof(kDefaultEpsilon1));
    EXPECT_EQ(run.Epsilon_2, std::atof(kDefaultEpsilon2));
    // Iterations automatic: the first round's count, then rounds until the chains agree.
    EXPECT_EQ(std::string(kDefaultIterations), "auto");
    EXPECT_TRUE(line.options.search.settle);
    EXPECT_EQ(run.IterationNumber, kAutomaticFirstRound);
    EXPECT_EQ(run.RunningMode, std::atoi(kDefaultMode));
    EXPECT_EQ(run.moveCdf[2], 0.6000000000000001);
    EXPECT_EQ(line.options.search.chains, std::atoi(kDefaultChains));
    EXPECT_EQ(line.options.search.method, SearchMode::thorough);
    EXPECT_EQ(std::string(kDefaultSearch), "thorough");
    EXPECT_FALSE(line.options.seedGiven);
  }
}

TEST(CommandLine, NamedFormRefusals) {
  struct Case {
    std::string what;
    Arguments arguments;
    std::vector<std::string> mentions;
  };
  Arguments eleven = validArguments();
  // Repeating a name is refused even when both values agree, as with --gap=1 twice. A value must
  // follow an equals sign: in "--width 5" the 5 is not taken as the width.
  for (const Case& t : {
           Case{"no --width", {"in.fa", "out.txt", "--copies=9"}, {"--width is required", "MIN-MAX"}},
           Case{"no input", {"--width=5", "--seed=1"}, {"no input file"}},
           Case{"a named value repeated", {"--width=5", "in.fa", "--width=6"}, {"--width is given twice"}},
           Case{"the same value repeated", {"--gap=1", "--width=5", "--gap=1", "in.fa"}, {"--gap is given twice"}},
           Case{"an option repeated", {"--width=5", "--seed=1", "in.fa", "--seed=2"}, {"--seed is given twice"}},
           Case{"a flag repeated", {"--width=5", "--fasta", "in.fa", "--fasta"}, {"--fasta is given twice"}},
           Case{"an output repeated", {"--json=a", "--width=5", "in.fa", "--json=b"}, {"--json is given twice"}},
           Case{"a value without '='", {"--width", "5", "in.fa"}, {"--width needs a value", "--width=W"}},
           Case{"an unknown name", {"--widht=5", "in.fa"}, {"unknown option '--widht=5'"}},
           Case{"a type that is neither", {"--width=5", "--type=rna", "in.fa"}, {"--type is 'rna'", "protein"}},
           Case{"a bad width", {"--width=0", "in.fa"}, {"--width is 0"}},
           Case{"a bad epsilon", {"--width=5", "--epsilon2=-1", "in.fa"}, {"--epsilon2 is '-1'"}},
           Case{"a prior that is neither", {"--width=5", "--type=protein", "--motif-prior=blosum", "in.fa"},
                {"--motif-prior needs uniform, substitution or mixed, not 'blosum'"}},
           Case{"the substitution prior for DNA", {"--width=5", "--type=dna", "--motif-prior=substitution", "in.fa"},
                {"--motif-prior=substitution is for protein"}},
           Case{"the mixed prior for DNA", {"--width=5", "--type=dna", "--motif-prior=mixed", "in.fa"},
                {"--motif-prior=mixed is for protein"}},
           Case{"strands that are neither", {"--width=5", "--strands=reverse", "in.fa"},
                {"--strands needs one or both, not 'reverse'"}},
           Case{"two strands of protein", {"--width=5", "--type=protein", "--strands=both", "in.fa"},
                {"--strands=both is for DNA"}},
       }) {
    SCOPED_TRACE(t.what);
    const std::string message = refusal(t.arguments);
    ASSERT_NE(message, "");
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    for (const std::string& part : t.mentions) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  // Beside the eleven positional arguments a named value is refused, whatever it says.
  for (const std::string named : {"--type=dna", "--sequences=3", "--width=4", "--copies=3", "--gap=7",
                                  "--epsilon1=0.5", "--epsilon2=0.25", "--iterations=100", "--mode=1"}) {
    SCOPED_TRACE(named);
    Arguments mixed = eleven;
    // Makes twelve words, of which eleven are still positional, so the message must be about
    // mixing the two forms and not about the count.
    mixed.insert(mixed.begin() + 4, named);
    const std::string message = refusal(mixed);
    // Cuts the value off: for --type=dna the message must hold "--type sets ".
    EXPECT_NE(message.find(named.substr(0, named.find('=')) + " sets "), std::string::npos) << message;
    EXPECT_NE(message.find("not both"), std::string::npos) << message;
  }
  // The positional form keeps the last of a repeated option, as it always has.
  Arguments twice = eleven;
  twice.insert(twice.end(), {"--seed=1", "--seed=2"});
  // The named form refuses the same two seeds.
  EXPECT_EQ(parseCommandLine(twice).options.seed, 2u);
}

// The spelled-out command reads back as the same run; values are written exactly.
TEST(CommandLine, EquivalentCommandReadsBackAsTheSameRun) {
  // Splits at white space, drops the program name and undoes no quoting, so the lists sent through
  // it may hold only words that need none. Paths with blanks are checked by their text further
  // down.
  const auto split = [](const std::string& command) {
    Arguments words;
    std::istringstream in(command);
    std::string word;
    in >> word;  // KELVOR
    while (in >> word) words.push_back(word);
    return words;
  };
  for (const Arguments& arguments : {
           Arguments{"--width=5", "in.fa"},
           namedArguments(),
           Arguments{"--width=2-7", "--epsilon1=0.1", "--epsilon2=1e-300", "--sequences=2", "--type=protein",
                     "--seed=0", "--null=9", "--shuffle-order=2", "--threads=3", "--bed=u.bed", "--trace=t.tsv",
                     "--logo=l.svg", "--search=plain", "--fasta", "in.fa", "report.txt"},
           Arguments{"--width=3", "--epsilon1=0.30000000000000004", "--copies=07", "--mode=-5", "in.fa"},
           Arguments{"--width=3", "--rungs=4", "--heat=0.1", "--chains=2", "--uppercase", "--quiet", "--gff3=g",
                     "--meme=m", "--json=j", "--trace-plot=p", "--html=h", "--map=s", "in.fa"},
           Arguments{"--width=3", "--mask-lowercase", "in.fa"},
       }) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    CommandLine line = parseCommandLine(arguments);
    // equivalentCommand writes these three values out, so they must be filled in first where the
    // input would have decided them. Any accepted value would do; the test only needs it to come
    // back unchanged.
    if (!line.named.sequencesGiven) line.parameters.SequenceNumber = 4;  // as completeNamedForm sets them
    if (!line.named.typeGiven) line.parameters.SequenceType = 1;
    if (!line.named.copiesGiven) line.parameters.MaximumCopyNumber = 1200;
    const std::string command = equivalentCommand(line);
    EXPECT_EQ(command.rfind("KELVOR --type=", 0), 0u) << command;
    const CommandLine again = parseCommandLine(split(command));
    // Epsilons such as 0.30000000000000004 and 1e-300 must return as the very same doubles, since
    // fields prints all 17 digits.
    EXPECT_EQ(fields(again), fields(line)) << command;
    // The command spells these three out even when the first command line left them open.
    EXPECT_TRUE(again.named.typeGiven && again.named.sequencesGiven && again.named.copiesGiven);
    // A run without a report must not come back as one that names /dev/null as its report path.
    EXPECT_EQ(again.named.reportGiven, line.named.reportGiven);
  }
  CommandLine line = parseCommandLine(namedArguments());
  EXPECT_EQ(equivalentCommand(line),
            "KELVOR --type=dna --sequences=3 --width=4 --copies=3 --gap=7 --epsilon1=0.5 --epsilon2=0.25 "
            "--iterations=100 --mode=1 --chains=1 --search=plain in.txt out.txt");
  line = parseCommandLine({"--width=4", "--json=my run's.json", "my input.fa"});
  const std::string command = equivalentCommand(line);
  // Nothing can be escaped inside single quotes in a POSIX shell, so a quote in a name is written
  // by closing the quotes, adding an escaped quote and opening them again.
  EXPECT_NE(command.find(" '--json=my run'\\''s.json' 'my input.fa'"), std::string::npos) << command;
}

// The command line the page and the JSON show reads back, in a POSIX shell, as the arguments
// given.
TEST(CommandLine, KeepsTheArgumentsAsAShellReadsThemBack) {
  // Holds the characters a shell would act on: a blank, a single quote, a dollar sign, a backslash
  // and double quotes.
  Arguments arguments = with(0, "my in'put $HOME \\ \"x\".txt");
  arguments.push_back("--html=page.html");
  // Unquoted, an empty argument would vanish and a * would turn into the names of the files in the
  // folder. Both come after the eleven positional arguments, so they leave the run as it is.
  arguments.push_back("");
  arguments.push_back("*");
  const std::string shown = parseCommandLine(with(0, "plain.txt")).options.commandLine;
  EXPECT_EQ(shown, "KELVOR plain.txt out.txt 0 3 4 3 7 0.5 0.25 100 1") << "plain words stay as they are";
  const std::string line = parseCommandLine(arguments).options.commandLine;
  // Must hold before the next step, where substr(7) cuts off exactly these seven characters.
  ASSERT_EQ(line.rfind("KELVOR ", 0), 0u);
  const TemporaryFolder folder;
  // printf repeats its format for each argument, so the file gets one line per word as the shell
  // understood it. The command changes into the temporary folder first, so that words is written
  // there.
  ASSERT_EQ(runShell("cd " + shellQuote(folder.path) + " && printf '%s\\n' " + line.substr(7) + " >words", 10), 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(readFile(folder / "words"), expected);
}
TEST(CommandLine, RungsAndHeatMakeLaddersOfTemperedChains) {
  const RunOptions defaults = parseCommandLine(validArguments()).options;
  EXPECT_EQ(defaults.search.rungs, 1);
  EXPECT_EQ(defaults.search.heat, kDefaultHeat);
  Arguments arguments = validArguments();
  // 256 chains with 4 rungs each make 1024 tempered chains, which is accepted; the last case below
  // has 257 * 4 = 1028 and is refused.
  for (const char* option : {"--rungs=4", "--heat=0.25", "--chains=256"}) arguments.push_back(option);
  const RunOptions options = parseCommandLine(arguments).options;
  EXPECT_EQ(options.search.rungs, 4);
  EXPECT_EQ(options.search.heat, 0.25);
  // named is the option at fault, except in the last case, where neither value is wrong alone and
  // the message must give their product.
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
