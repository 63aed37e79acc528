#include "driver/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "report/outputs.h"
#include "test_support.h"

using Arguments = std::vector<std::string>;

namespace {

std::string refusal(const Arguments& arguments) {
  try {
    parseCommandLine(arguments);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

// "--copies=" for an option with a value, "--fasta" for a flag.
std::string typed(const OptionRow& row) { return std::string(row.option) + (row.value != nullptr ? "=" : ""); }

}  // namespace

TEST(OptionTable, RowsKeepTheirInvariants) {
  std::set<std::string> names;
  std::set<int> places;
  std::set<std::string> outputs;
  for (const OptionRow& row : kOptions) {
    SCOPED_TRACE(row.option);
    EXPECT_TRUE(names.insert(row.option).second) << "named twice";
    EXPECT_EQ(std::string(row.option).rfind("--", 0), 0u);
    EXPECT_NE(row.read, nullptr);
    EXPECT_NE(row.spell, nullptr);
    EXPECT_NE(row.help, nullptr);
    EXPECT_EQ(row.acts == nullptr, row.idle == nullptr);
    EXPECT_EQ(row.group == OptionGroup::parameter, row.place >= 0);
    EXPECT_EQ(row.place >= 0, row.positional != nullptr);
    if (row.place >= 0) {
      EXPECT_TRUE(row.place >= 2 && row.place <= 10 && places.insert(row.place).second);
    }
    if (row.value == nullptr) {
      EXPECT_EQ(row.fallback, nullptr) << "a flag has no value to default to";
    }
    // A named parameter's help shows its default; the other defaults stand in one line of the help.
    if (row.group == OptionGroup::parameter) {
      EXPECT_EQ(std::string(row.help).find("{}") != std::string::npos, row.fallback != nullptr);
    }
    if (row.group == OptionGroup::output) {
      EXPECT_NE(outputKind(row.option), nullptr) << "no file of kOutputs";
      outputs.insert(row.option);
    }
  }
  EXPECT_EQ(places.size(), 9u);
  for (const OutputKind& kind : kOutputs) EXPECT_TRUE(outputs.count(kind.option)) << kind.option << " has no row";
  // Every fallback is a value its row reads.
  const CommandLine line = parseCommandLine({"--width=5", "in.fa"});
  for (const OptionRow& row : kOptions)
    if (row.fallback != nullptr) {
      EXPECT_NE(equivalentCommand(line).find(typed(row) + row.fallback), std::string::npos);
    }
}

// The man page has an entry for every option, the completion a line with the words its value
// takes (and no option the table does not have), and the README's option list a row.
TEST(OptionTable, TheManPageAndTheCompletionNameEveryOption) {
  const std::string page = readFile(std::string(KELVOR_SOURCE_DIR) + "/docs/kelvor.1");
  const std::string readme = readFile(std::string(KELVOR_SOURCE_DIR) + "/README.md");
  const std::string completion = readFile(std::string(KELVOR_SOURCE_DIR) + "/packaging/kelvor.bash");
  const std::size_t begin = completion.find("_kelvor_options='\n"), end = completion.find("'\n", begin + 18);
  ASSERT_NE(begin, std::string::npos);
  std::map<std::string, std::string> listed;  // option as typed -> its completion words
  std::istringstream lines(completion.substr(begin + 18, end - begin - 18));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    listed[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  EXPECT_EQ(listed.size(), kOptions.size());
  for (const OptionRow& row : kOptions) {
    SCOPED_TRACE(row.option);
    ASSERT_TRUE(listed.count(typed(row))) << "no line in the completion's option list";
    EXPECT_EQ(listed[typed(row)], row.words);
    std::string escaped;
    for (char c : typed(row)) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    bool entry = false;
    for (const std::string& line : linesOf(page))
      entry = entry || ((line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0 || line.rfind(".BR ", 0) == 0) &&
                        line.find(' ' + escaped) != std::string::npos);
    EXPECT_TRUE(entry) << "no .B, .BI or .BR line for it in docs/kelvor.1";
    bool inReadme = false;
    for (const std::string& line : linesOf(readme))
      inReadme = inReadme || (line.rfind("| `", 0) == 0 && line.find("`" + typed(row)) != std::string::npos);
    EXPECT_TRUE(inReadme) << "not in the option tables of README.md";
  }
}

// Every number of every option is read by one rule (driver/number_text.h): blanks around the
// value and a leading + give the bare value's run, in either form; hexadecimal, a comma or
// trailing text are refused, naming the option as the form names it.
TEST(OptionTable, EveryNumberIsReadByOneRule) {
  // A value of each option whose value is a number, and the options it needs beside it.
  const std::map<std::string, Arguments> numbers = {
      {"--width=5", {}},         {"--width=4-6", {}},      {"--sequences=3", {}}, {"--copies=3", {}},
      {"--gap=2", {}},           {"--epsilon1=0.5", {}},   {"--epsilon2=2", {}},  {"--iterations=100", {}},
      {"--mode=1", {}},          {"--seed=9", {}},         {"--chains=2", {}},    {"--threads=2", {}},
      {"--rungs=2", {}},         {"--heat=0.5", {"--rungs=2"}}, {"--null=9", {}},
      {"--shuffle-order=2", {"--null=9"}}};
  std::set<std::string> covered;
  for (const auto& [given, beside] : numbers) covered.insert(given.substr(0, given.find('=')));
  for (const OptionRow& row : kOptions)
    if (row.value != nullptr && std::string(row.words).empty()) {
      EXPECT_TRUE(covered.count(row.option)) << row.option << " takes a number: add a value of it here";
    }
  for (const auto& [given, beside] : numbers) {
    const std::string option = given.substr(0, given.find('=')), value = given.substr(given.find('=') + 1);
    SCOPED_TRACE(given);
    const auto named = [&, option = option](const std::string& text) {
      Arguments arguments = beside;
      if (option != "--width") arguments.push_back("--width=4");
      arguments.push_back(option + "=" + text);
      arguments.push_back("in.fa");
      return arguments;
    };
    const std::string plain = equivalentCommand(parseCommandLine(named(value)));
    for (const std::string& text : Arguments{" " + value, value + " ", "+" + value, " +" + value + "\t"})
      EXPECT_EQ(equivalentCommand(parseCommandLine(named(text))), plain) << "'" << text << "'";
    for (const std::string& text : Arguments{"0x10", value + "abc", value + ",5", "1,000", "", "-"}) {
      const std::string message = refusal(named(text));
      EXPECT_NE(message.find(option), std::string::npos) << "'" << text << "': " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    // In the positional form a named parameter's value is its argument's, read alike.
    const OptionRow& row = *optionRow(option);
    if (row.place < 0) continue;
    Arguments positional = {"in.fa", "out.txt", "0", "3", "4", "3", "2", "0.5", "0.5", "100", "0"};
    positional[row.place] = " +" + value + " ";
    Arguments bare = positional;
    bare[row.place] = value;
    EXPECT_EQ(refusal(positional), "");
    positional[row.place] = "0x10";
    EXPECT_NE(refusal(positional).find(row.positional), std::string::npos) << refusal(positional);
    EXPECT_EQ(refusal(bare), "");
  }
}

// An option that would do nothing is refused, in either form, with one line naming what it
// needs: --heat without ladders as --shuffle-order without --null, --mask-lowercase beside
// --uppercase (nothing lower case is left to leave out).
TEST(OptionTable, OptionsThatWouldDoNothingAreRefusedAlike) {
  const Arguments eleven = {"in.fa", "out.txt", "0", "3", "4", "3", "2", "0.5", "0.5", "100", "0"};
  struct Case {
    Arguments options;
    std::string said;  // "" for a line that runs
  };
  for (const Case& t : {Case{{"--heat=2"}, "--heat sets the temperature step of the ladders of --rungs=R"},
                        Case{{"--rungs=1", "--heat=2"}, "give --rungs=2 or more as well"},
                        Case{{"--shuffle-order=2"}, "--shuffle-order sets the shuffles of --null=S; give --null"},
                        Case{{"--uppercase", "--mask-lowercase"}, "give one or the other"},
                        Case{{"--rungs=2", "--heat=2"}, ""}, Case{{"--null=5", "--shuffle-order=1"}, ""},
                        Case{{"--mask-lowercase"}, ""}}) {
    for (const Arguments& form : {Arguments{"--width=4", "in.fa"}, eleven}) {
      SCOPED_TRACE(testing::PrintToString(t.options) + (form.size() == 2 ? " named" : " positional"));
      Arguments arguments = form;
      arguments.insert(arguments.end(), t.options.begin(), t.options.end());
      const std::string message = refusal(arguments);
      if (t.said.empty()) {
        EXPECT_EQ(message, "");
      } else {
        EXPECT_NE(message.find(t.said), std::string::npos) << message;
      }
    }
  }
}
