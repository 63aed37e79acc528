#pragma once
// The command line: eleven positional arguments, and options (arguments that begin with
// "--") that may stand anywhere. Positional arguments are counted and converted without
// the options; a number is read only when the whole argument is one of the kind expected
// (blanks around it and a leading + allowed): 12abc, 2.9, 1e3 or 1,000 for an integer and
// 0.5abc or 1,5 for an Epsilon are refused. SequenceType also takes dna and protein.
#include <string>
#include <vector>

#include "data/run_parameters.h"

namespace kelvor {

enum class CommandAction { run, usage, help, version };

struct CommandLine {
  CommandAction action = CommandAction::run;
  RunParameters parameters;
  RunOptions options;
  int positionalCount = 0;  // with CommandAction::usage: how many positional arguments were given
};

// Parses and validates. Throws RunError for an unknown or malformed option, an integer
// text that does not fit 32 bits, or a value outside the range the sampler works with.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

enum class IntegerText { integer, notInteger, tooLarge };

// Reads text as a whole integer: blanks around it, an optional sign, then digits only.
// Sets value for IntegerText::integer; tooLarge when the digits do not fit a 32-bit int.
IntegerText readInteger(const std::string& text, int& value);

extern const char* const kUsageLine;
std::string helpText();
// "KELVOR <version>" on the first line, then "commit: <commit>" (driver/build_commit.h) and
// "kernel: <name>", the start-weight kernel a run on this CPU uses (startKernelName).
std::string versionText();

}  // namespace kelvor
