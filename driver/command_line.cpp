#include "driver/command_line.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "data/run_error.h"
#include "report/outputs.h"
#include "report/version.h"

namespace kelvor {

const char* const kUsageLine =
    "The right format is: KELVOR InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth "
    "MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode";

int convertInteger(const std::string& text, bool& fits) {
  std::size_t x = 0;
  while (x < text.size() && std::isspace(static_cast<unsigned char>(text[x]))) ++x;
  bool negative = false;
  if (x < text.size() && (text[x] == '+' || text[x] == '-')) negative = text[x++] == '-';
  long long value = 0;
  fits = true;
  for (; x < text.size() && std::isdigit(static_cast<unsigned char>(text[x])); ++x) {
    value = value * 10 + (text[x] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) {
      fits = false;
      return 0;
    }
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) {
    fits = false;
    return 0;
  }
  return static_cast<int>(value);
}

namespace {

// More chains than this would hold every chain's trace of scores in memory for nothing.
constexpr int kMostChains = 1024;
// Replicates beyond this add nothing a fitted tail does not give; k-lets beyond this keep
// almost every sequence as it is.
constexpr int kMostReplicates = 100000;
constexpr int kHighestShuffleOrder = 100;
// Rungs of one ladder; all the ladders' rungs together at most kMostChains.
constexpr int kMostRungs = 64;
constexpr double kHighestHeat = 1000.0;

// A whole number from 1 to most written with digits only, or a RunError naming the option.
int countOption(const std::string& name, const std::string& value, int most) {
  bool fits = true;
  const int count = convertInteger(value, fits);
  if (!fits || count < 1 || count > most || value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    throw RunError(name + " needs a whole number from 1 to " + std::to_string(most) + ", not '" + value + "'");
  return count;
}

int integerArgument(const std::string& name, const std::string& text, long long lowest) {
  bool fits = true;
  const int value = convertInteger(text, fits);
  const std::string range = lowest == INT_MIN ? "any 32-bit integer"
                                              : "an integer from " + std::to_string(lowest) + " to " +
                                                    std::to_string(INT_MAX);
  if (!fits) throw RunError(name + " is '" + text + "', which does not fit a 32-bit integer; allowed: " + range);
  if (value < lowest) throw RunError(name + " is " + std::to_string(value) + " ('" + text + "'); allowed: " + range);
  return value;
}

double positiveArgument(const std::string& name, const std::string& text) {
  const double value = std::atof(text.c_str());
  if (!(std::isfinite(value) && value > 0.0))
    throw RunError(name + " is '" + text + "'; allowed: a positive finite number such as 0.5 or 1e-3");
  return value;
}

double heatOption(const std::string& text) {
  char* end = nullptr;
  const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(std::isfinite(value) && value > 0.0 && value <= kHighestHeat))
    throw RunError("--heat needs a number above 0 and at most 1000, such as 0.5, not '" + text + "'");
  return value;
}

unsigned int seedOption(const std::string& text) {
  if (text.empty() || text.size() > 10) throw RunError("--seed needs a number from 0 to 4294967295, not '" + text + "'");
  unsigned long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      throw RunError("--seed needs a number from 0 to 4294967295, not '" + text + "'");
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 4294967295ull) throw RunError("--seed needs a number from 0 to 4294967295, not '" + text + "'");
  return static_cast<unsigned int>(value);
}

std::string* pathOption(RunOptions& options, const std::string& name) {
  const OutputKind* kind = outputKind(name);
  return kind == nullptr ? nullptr : &(options.*kind->path);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> positional;
  for (const std::string& argument : arguments) {
    if (argument.rfind("--", 0) != 0) {
      positional.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    if (name == "--help" && equals == std::string::npos) {
      line.action = CommandAction::help;
    } else if (name == "--version" && equals == std::string::npos) {
      if (line.action == CommandAction::run) line.action = CommandAction::version;
    } else if (name == "--seed" && equals != std::string::npos) {
      line.options.seedGiven = true;
      line.options.seed = seedOption(value);
    } else if (name == "--fasta" && equals == std::string::npos) {
      line.options.fasta = true;
    } else if (std::string* path = pathOption(line.options, name); path != nullptr && equals != std::string::npos) {
      if (value.empty()) throw RunError("option " + name + " needs a file name: " + name + "=FILE");
      *path = value;
    } else if (name == "--search" && equals != std::string::npos) {
      if (value == "plain")
        line.options.search = SearchMode::plain;
      else if (value == "thorough")
        line.options.search = SearchMode::thorough;
      else
        throw RunError("--search needs plain or thorough, not '" + value + "'");
    } else if ((name == "--chains" || name == "--threads") && equals != std::string::npos) {
      (name == "--chains" ? line.options.chains : line.options.threads) = countOption(name, value, kMostChains);
    } else if (name == "--rungs" && equals != std::string::npos) {
      line.options.rungs = countOption(name, value, kMostRungs);
    } else if (name == "--heat" && equals != std::string::npos) {
      line.options.heat = heatOption(value);
    } else if (name == "--null" && equals != std::string::npos) {
      line.options.nullReplicates = countOption(name, value, kMostReplicates);
    } else if (name == "--shuffle-order" && equals != std::string::npos) {
      line.options.shuffleOrder = countOption(name, value, kHighestShuffleOrder);
    } else {
      throw RunError("unknown option '" + argument + "' (see KELVOR --help)");
    }
  }
  if (line.action != CommandAction::run) return line;
  if (static_cast<long long>(line.options.chains) * line.options.rungs > kMostChains)
    throw RunError("--chains=" + std::to_string(line.options.chains) + " with --rungs=" +
                   std::to_string(line.options.rungs) + " makes " +
                   std::to_string(static_cast<long long>(line.options.chains) * line.options.rungs) +
                   " chains; at most " + std::to_string(kMostChains) + " in all");
  if (line.options.shuffleOrder > 0 && line.options.nullReplicates == 0)
    throw RunError("--shuffle-order sets the shuffles of --null=S; give --null as well");
  if (positional.size() < 11) {
    line.action = CommandAction::usage;
    return line;
  }
  RunParameters& run = line.parameters;
  run.InputFilePath = positional[0];
  run.OutputFilePath = positional[1];
  run.SequenceType = integerArgument("SequenceType", positional[2], INT_MIN);
  run.SequenceNumber = integerArgument("SequenceNumber", positional[3], 1);
  run.PatterWidth = integerArgument("PatterWidth", positional[4], 1);
  run.MaximumCopyNumber = integerArgument("MaximumCopyNumber", positional[5], 1);
  run.MaximumGapLength = integerArgument("MaximumGapLength", positional[6], 0);
  run.Epsilon_1 = positiveArgument("Epsilon_1", positional[7]);
  run.Epsilon_2 = positiveArgument("Epsilon_2", positional[8]);
  run.IterationNumber = integerArgument("IterationNumber", positional[9], 1);
  run.RunningMode = integerArgument("RunningMode", positional[10], INT_MIN);
  fixRunConstants(run);
  return line;
}

std::string versionText() { return std::string("KELVOR ") + kVersionNumber + "\n"; }

std::string helpText() {
  return std::string("Usage: KELVOR [options] InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth\n"
                     "              MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode\n"
                     "\n"
                     "Finds the tandem repeat shared by a set of sequences by Bayesian sampling: one segment per\n"
                     "sequence of 1 to MaximumCopyNumber copies of a unit PatterWidth letters wide.\n"
                     "\n"
                     "  InputFilePath      sequence file: one sequence per line, lines starting with '>' skipped;\n"
                     "                     gzip-compressed files are recognised and read as well\n"
                     "  OutputFilePath     report file, created or emptied\n"
                     "  SequenceType       1 for protein (20 letters), anything else for DNA (A T C G)\n"
                     "  SequenceNumber     how many sequences to use (the first ones of the file), at least 1\n"
                     "  PatterWidth        width W of the repeat unit in letters, at least 1\n"
                     "  MaximumCopyNumber  most copies of the unit in one segment, at least 1\n"
                     "  MaximumGapLength   most letters between two consecutive copies, at least 0\n"
                     "  Epsilon_1          prior factor per copy (> 0; below 1 favours fewer copies)\n"
                     "  Epsilon_2          prior factor per gap letter (> 0; below 1 favours tight repeats)\n"
                     "  IterationNumber    sampler iterations, at least 1\n"
                     "  RunningMode        0: resample segment starts every iteration; 1: every 10th; other: never\n"
                     "\n"
                     "Options (anywhere on the line):\n"
                     "  --seed=N           seed the random stream with N (0 to 4294967295) instead of the clock\n"
                     "  --fasta            read FASTA: a record is a '>' header and the lines up to the next one\n"
                     "  --bed=FILE         write one BED6 line per copy of the best state; its score is\n"
                     "                     1000 x log-odds / the best log-odds any unit can reach (0 if <= 0)\n"
                     "  --gff3=FILE        write the segments (tandem_repeat) and copies (repeat_unit) as GFF3\n"
                     "  --meme=FILE        write the motif in MEME minimal motif format (version 4)\n"
                     "  --json=FILE        write the whole report as JSON (positions 1-based, as in the report)\n"
                     "  --logo=FILE        draw a sequence logo of the motif as SVG\n"
                     "  --trace=FILE       write one tab-separated line per iteration (the chain's trace;\n"
                     "                     with --chains, chain k's goes to FILE with .k before the extension)\n"
                     "  --trace-plot=FILE  draw the trace of the log posterior as SVG\n"
                     "  --chains=K         run K (1 to 1024) independent chains (seeds seed, seed+1, ...) and report the best\n"
                     "  --threads=T        run the chains on at most T threads (default: the number of cores)\n"
                     "  --rungs=R          make each chain a ladder of R (1 to 64) tempered chains at temperatures\n"
                     "                     1, 1+L, 1+2L, ... that swap states (Metropolis coupling); default 1\n"
                     "  --heat=L           the temperature step L of --rungs (default 1.5)\n"
                     "  --search=MODE      plain (the default) or thorough: also start from the self-similar runs\n"
                     "                     of period W and redraw each whole segment every iteration; finds\n"
                     "                     repeats that fill most of their sequences (recommended for real work)\n"
                     "  --null=S           significance: run the same search on S shuffled copies of the input\n"
                     "                     and compare best scores (p-values on standard error and in --json);\n"
                     "                     each sequence's segment is tested against its own shuffles as well\n"
                     "  --shuffle-order=k  the shuffles keep every k-let count (default 2 for DNA, 1 for protein)\n"
                     "  --help             this text\n"
                     "  --version          the version\n");
}

}  // namespace kelvor
