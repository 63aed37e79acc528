#pragma once
// The command line, in one of two forms. Options (arguments that begin with "--") may stand
// anywhere; the positional arguments are counted without them.
//  - Eleven positional arguments: InputFilePath OutputFilePath and the nine numbers, in
//    that order; no named parameter (--width= and the like) beside them.
//  - One or two (the named form): the input and, optionally, the report path; the numbers
//    are named options with defaults (--width= is required), the sequence type, the
//    number of sequences and the copy bound are decided from the input unless given
//    (completeNamedForm, driver/named_form.h).
// Any other count is the usage. Values are read by the same functions in both forms: a number
// only when the whole argument is one of the kind expected (blanks around it and a leading +
// allowed): 12abc, 2.9, 1e3 or 1,000 for an integer and 0.5abc or 1,5 for an Epsilon are
// refused. SequenceType (and --type) also takes dna and protein.
#include <string>
#include <vector>

#include "data/run_parameters.h"

namespace kelvor {

enum class CommandAction { run, usage, help, version };

// What the named form left to the input, and what it needs to spell the run out.
struct NamedForm {
  bool used = false;            // the run was given in the named form
  bool typeGiven = false;       // --type=; else decided from the letters
  bool sequencesGiven = false;  // --sequences=; else every sequence of the input
  bool fastaGiven = false;      // --fasta; else FASTA when the input begins with '>'
  bool copiesGiven = false;     // --copies=; else as many as the longest sequence holds
  // A report path was given; without one OutputFilePath is /dev/null, so that the report
  // goes to standard output only.
  bool reportGiven = false;
};

struct CommandLine {
  CommandAction action = CommandAction::run;
  RunParameters parameters;
  RunOptions options;
  NamedForm named;
  int positionalCount = 0;  // with CommandAction::usage: how many positional arguments were given
};

// The named form's defaults, as they are written on the command line. On the search
// benchmark's planted sets (bench/search_bench.py, hard cases, 3 seeds) these values with 4
// chains and the thorough search reached the planted score in every run (the sets planted with
// gaps of 3 given --gap=3): gaps up to 2 letters cost 1.3 to 1.6 times no gaps on gapless
// repeats and lost none of them. The copy bound has no default: without --copies it is the
// copies the longest sequence holds (its length / W), so that no array is cut short.
constexpr const char* kDefaultGap = "2";
constexpr const char* kDefaultEpsilon1 = "0.5";
constexpr const char* kDefaultEpsilon2 = "0.5";
constexpr const char* kDefaultIterations = "1000";
constexpr const char* kDefaultMode = "0";
constexpr int kDefaultChains = 4;
constexpr SearchMode kDefaultSearch = SearchMode::thorough;

// Parses and validates. Throws RunError for an unknown or malformed option, an integer
// text that does not fit 32 bits, or a value outside the range the sampler works with; and,
// in the named form, for a missing --width, an option given twice, or no input; and for a
// named parameter beside the eleven positional arguments.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The run of line (named form, completed) as one named command with every value spelled
// out, paths quoted for the shell where they need it: KELVOR --type=dna ... INPUT [REPORT].
std::string equivalentCommand(const CommandLine& line);

enum class IntegerText { integer, notInteger, tooLarge };

// Reads text as a whole integer: blanks around it, an optional sign, then digits only.
// Sets value for IntegerText::integer; tooLarge when the digits do not fit a 32-bit int.
IntegerText readInteger(const std::string& text, int& value);

extern const char* const kUsageLine;
extern const char* const kNamedUsageLine;
std::string helpText();
// "KELVOR <version>" on the first line, then "commit: <commit>" (driver/build_commit.h) and
// "kernel: <name>", the start-weight kernel a run on this CPU uses (startKernelName).
std::string versionText();

}  // namespace kelvor
