#pragma once
// Every option of the command line, described once, in the order the help lists them. A row
// holds the option, the word its value is written as (--chains=K), the group it is listed
// and spelled back in, for a named parameter the positional argument it stands for, the
// named form's default, the help lines, the words bash completes its value with, how its
// value is read and how a run's value is spelled back. The parser, the help text, the run in
// full (equivalentCommand), the round-trip test and the checks of the man page and of the
// completion all read this table; an option is one row and its reader.
//
// Invariants: option names are unique; a row with a value has a reader that takes it, a flag
// (value nullptr) one that takes none; a named parameter (group parameter) has a place
// 2 .. 10 among the eleven positional arguments and a positional name, every place once;
// every output file of kOutputs (report/outputs.h) has exactly one row of group output.
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"

namespace kelvor {

// Groups, listed by the help in the order parameter, (the positional form), input, output,
// search, significance, information; spelled back in the run in full in the order
// parameter, search, input, significance, output (information rows are never spelled).
enum class OptionGroup { parameter, input, output, search, significance, information };

struct OptionRow {
  const char* option;  // such as "--chains"
  const char* value;   // the value's word, "K" in --chains=K; nullptr for a flag such as --fasta
  OptionGroup group;
  // A named parameter's place among the positional arguments (0-based, 2 .. 10) and its name
  // there; -1 and nullptr for every other option.
  int place;
  const char* positional;
  // The named form's value when the option is not given (read as if given); nullptr: none
  // (the value of the positional form, or one the input decides).
  const char* fallback;
  // Refused in the named form when the option is missing: the message; nullptr: optional.
  const char* required;
  // The help text after the option's column, lines separated by '\n'; "{}" stands for the
  // fallback.
  const char* help;
  // What bash completes the value with: "FILE" for file names, else the words it takes ("" for
  // none).
  const char* words;
  // Reads the value text (empty for a flag) into the line; `name` is the option, or the
  // positional argument's name when read from the positional form. Throws RunError.
  void (*read)(CommandLine& line, const std::string& name, const std::string& text);
  // The value that repeats the line's ("4" for --chains=4, "" for a flag that is set), or
  // nothing when the line leaves the option at the positional form's default.
  std::optional<std::string> (*spell)(const CommandLine& line, const OptionRow& row);
  // When this returns false for a line that gives the option, the option would do nothing and
  // is refused with `idle`; nullptr: the option always acts.
  bool (*acts)(const CommandLine& line);
  const char* idle;
};

extern const std::vector<OptionRow> kOptions;

// Chains of a run in all (--chains times --rungs) at most.
constexpr int kMostChains = 1024;

// The option's row, or nullptr.
const OptionRow* optionRow(const std::string& option);

// The named parameter at a place among the positional arguments (2 .. 10).
const OptionRow& parameterAt(int place);

}  // namespace kelvor
