#pragma once
// The command line, in one of two forms. Options (arguments that begin with "--") may stand
// anywhere; the positional arguments are counted without them.
//  - Eleven positional arguments: InputFilePath OutputFilePath and the nine numbers, in
//    that order; no named parameter (--width= and the like) beside them.
//  - One or two (the named form): the input and, optionally, the report path; the numbers
//    are named options with defaults (--width= is required), the sequence type, the
//    number of sequences and the copy bound are decided from the input unless given
//    (completeNamedForm, driver/named_form.h).
// Any other count is the usage. Values are read by the same functions in both forms, every
// number by the one rule of driver/number_text.h (the whole argument, blanks around it and a
// leading + allowed): 12abc, 2.9, 1e3 or 1,000 for an integer and 0.5abc, 1,5 or 0x10 for an
// Epsilon are refused. SequenceType (and --type) also takes dna and protein. Refusals name the
// value as the form gives it: --width in the named form, PatterWidth in the positional one.
#include <string>
#include <vector>

#include "data/run_parameters.h"
#include "driver/number_text.h"

namespace kelvor {

enum class CommandAction { run, usage, help, version };

// What the named form left to the input, and what it needs to spell the run out.
struct NamedForm {
  bool used = false;            // the run was given in the named form
  bool typeGiven = false;       // --type=; else decided from the letters
  bool sequencesGiven = false;  // --sequences=; else every sequence of the input
  bool fastaGiven = false;      // --fasta; else FASTA when the input begins with '>'
  bool copiesGiven = false;     // --copies=; else as many as the longest sequence holds
  bool priorGiven = false;      // --motif-prior=; else mixed for one protein, uniform otherwise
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

// The motif prior of a named run without --motif-prior: mixed for one protein sequence, whose
// units can vouch only for each other and, when divergent, do so by kinds of residue more than
// by residues; uniform otherwise.
MotifPrior namedMotifPrior(const RunParameters& run);

// The named form's defaults, as they are written on the command line (the rows of
// driver/option_table.h read them). On the search benchmark's planted sets
// (bench/search_bench.py, hard cases, 3 seeds) these values with 4 chains and the thorough
// search reached the planted score in every run (the sets planted with gaps of 3 given
// --gap=3): gaps up to 2 letters cost 1.3 to 1.6 times no gaps on gapless repeats and lost none
// of them. The copy bound has no default: without --copies it is the copies the longest
// sequence holds (its length / W), so that no array is cut short. The iterations are automatic:
// the chains run on, in rounds that double the count, until their best scores agree
// (sampler/settling.h; docs/methods.md has the benchmark behind the rule).
constexpr const char* kDefaultGap = "2";
constexpr const char* kDefaultEpsilon1 = "0.5";
constexpr const char* kDefaultEpsilon2 = "0.5";
constexpr const char* kDefaultIterations = "auto";
// The first round of --iterations=auto: the fixed count of the named form until this version.
constexpr int kAutomaticFirstRound = 1000;
constexpr const char* kDefaultMode = "0";
constexpr const char* kDefaultChains = "4";
constexpr const char* kDefaultSearch = "thorough";

// Parses and validates, every option by its row of driver/option_table.h. Throws RunError for
// an unknown or malformed option, a value that is no number by the rule of
// driver/number_text.h or lies outside the range the sampler works with, and an option that
// would do nothing (--shuffle-order without --null, --heat without ladders); in the named
// form, for a missing --width, an option given twice, or no input; and for a named parameter
// beside the eleven positional arguments.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The run of line (named form, completed) as one named command that repeats it: every value
// of a named parameter, --chains and --search spelled out, every other option the line gives
// (its rows' spellers, in the order of their groups), then the input and the report path if
// one was given. Words are quoted for the shell where they need it, so that the command stays
// one line whatever the names hold.
std::string equivalentCommand(const CommandLine& line);

// Refuses a column prior other than the uniform one for DNA and two strands for protein, once
// the sequence type is known (given, or decided from the letters: completeNamedForm).
void checkSequenceOptions(const CommandLine& line);

// The argument as a shell (bash, and POSIX sh since 2024) reads it back: as it is when it
// holds only safe characters, else in single quotes (a quote inside as '\''), or in $'...'
// with escapes when it holds a control character such as a line feed.
std::string shellWord(const std::string& argument);

extern const char* const kUsageLine;
extern const char* const kNamedUsageLine;
std::string helpText();
// "KELVOR <version>" on the first line, then "commit: <commit>" (driver/build_commit.h) and
// "kernel: <name>", the start-weight kernel a run on this CPU uses (startKernelName).
std::string versionText();

}  // namespace kelvor
