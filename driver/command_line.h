#pragma once
// The command line: eleven positional arguments, and options (arguments that begin with
// "--") that may stand anywhere. Positional arguments are counted and converted without
// the options, with atoi/atof semantics (12abc is 12, 2.9 is 2 for an integer).
#include <string>
#include <vector>

#include "driver/run_parameters.h"

struct RunOptions {
  bool seedGiven = false;
  unsigned int seed = 0;  // as srand takes it; without --seed, the calendar time
  bool fasta = false;     // --fasta: records of a header and the lines up to the next header
  std::string bedPath, gff3Path, memePath, jsonPath;  // --bed= --gff3= --meme= --json=
  std::string logoPath, tracePath, tracePlotPath;     // --logo= --trace= --trace-plot=
  int chains = 1;   // --chains=K
  int threads = 0;  // --threads=T; 0: the number of cores, at most chains
};

// The options that name a file written beside the report, in a fixed order, and the
// member of RunOptions each one sets.
struct PathOption {
  const char* name;  // such as "--bed"
  std::string RunOptions::*path;
};
extern const PathOption kPathOptions[7];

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
std::string versionText();
