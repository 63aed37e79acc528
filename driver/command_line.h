#pragma once
// The command line: eleven positional arguments, and options (arguments that begin with
// "--") that may stand anywhere. Positional arguments are counted and converted without
// the options, with atoi/atof semantics (12abc is 12, 2.9 is 2 for an integer).
#include <string>
#include <vector>

#include "data/run_parameters.h"

namespace kelvor {

enum class CommandAction { run, usage, help, version };

struct CommandLine {
  CommandAction action = CommandAction::run;
  RunParameters parameters;
  RunOptions options;
};

// Parses and validates. Throws RunError for an unknown or malformed option, an integer
// text that does not fit 32 bits, or a value outside the range the sampler works with.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// atoi with a range check: leading blanks, optional sign, the longest run of digits;
// 0 without digits. Sets fits to false when the value does not fit a 32-bit int.
int convertInteger(const std::string& text, bool& fits);

extern const char* const kUsageLine;
std::string helpText();
// "KELVOR <version>" on the first line, then "commit: <commit>" (driver/build_commit.h) and
// "kernel: <name>", the start-weight kernel a run on this CPU uses (startKernelName).
std::string versionText();

}  // namespace kelvor
