#include "driver/command_line.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "data/run_error.h"
#include "driver/build_commit.h"
#include "driver/kelvor.h"
#include "model/start_weights.h"
#include "report/outputs.h"
#include "report/version.h"

namespace kelvor {

const char* const kUsageLine =
    "The right format is: KELVOR InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth "
    "MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode";
const char* const kNamedUsageLine = "KELVOR [options] --width=W InputFilePath [ReportPath] (see KELVOR --help)";

IntegerText readInteger(const std::string& text, int& value) {
  std::size_t x = 0, last = text.size();
  while (x < last && std::isspace(static_cast<unsigned char>(text[x]))) ++x;
  while (last > x && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  bool negative = false;
  if (x < last && (text[x] == '+' || text[x] == '-')) negative = text[x++] == '-';
  if (x == last) return IntegerText::notInteger;
  long long magnitude = 0;
  bool tooLarge = false;
  for (; x < last; ++x) {
    if (!std::isdigit(static_cast<unsigned char>(text[x]))) return IntegerText::notInteger;
    if (!tooLarge) magnitude = magnitude * 10 + (text[x] - '0');
    tooLarge = tooLarge || magnitude > static_cast<long long>(INT_MAX) + 1;
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  if (tooLarge || signedValue > INT_MAX || signedValue < INT_MIN) return IntegerText::tooLarge;
  value = static_cast<int>(signedValue);
  return IntegerText::integer;
}

namespace {

// More chains than this would hold every chain's trace of scores in memory for nothing.
constexpr int kMostChains = 1024;
// A width scan searches at most this many widths.
constexpr int kMostWidths = 100;
// Replicates beyond this add nothing a fitted tail does not give; k-lets beyond this keep
// almost every sequence as it is.
constexpr int kMostReplicates = 100000;
constexpr int kHighestShuffleOrder = 100;
// Rungs of one ladder; all the ladders' rungs together at most kMostChains.
constexpr int kMostRungs = 64;
constexpr double kHighestHeat = 1000.0;

// A whole number from 1 to most written with digits only, or a RunError naming the option.
int countOption(const std::string& name, const std::string& value, int most) {
  int count = 0;
  const bool whole = readInteger(value, count) == IntegerText::integer;
  if (!whole || count < 1 || count > most || value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    throw RunError(name + " needs a whole number from 1 to " + std::to_string(most) + ", not '" + value + "'");
  return count;
}

int integerArgument(const std::string& name, const std::string& text, long long lowest) {
  int value = 0;
  const IntegerText kind = readInteger(text, value);
  const std::string range = lowest == INT_MIN ? "any 32-bit integer"
                                              : "an integer from " + std::to_string(lowest) + " to " +
                                                    std::to_string(INT_MAX);
  if (kind == IntegerText::notInteger)
    throw RunError(name + " is '" + text + "', which is not a whole number; allowed: " + range);
  if (kind == IntegerText::tooLarge)
    throw RunError(name + " is '" + text + "', which does not fit a 32-bit integer; allowed: " + range);
  if (value < lowest) throw RunError(name + " is " + std::to_string(value) + " ('" + text + "'); allowed: " + range);
  return value;
}

// The number strtod reads from the whole of text (blanks around it allowed), or NaN.
double wholeNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return std::nan("");
  for (; *end != '\0'; ++end)
    if (!std::isspace(static_cast<unsigned char>(*end))) return std::nan("");
  return end == begin + text.size() ? value : std::nan("");  // no NUL inside
}

double positiveArgument(const std::string& name, const std::string& text) {
  const double value = wholeNumber(text);
  if (!(std::isfinite(value) && value > 0.0))
    throw RunError(name + " is '" + text + "'; allowed: a positive finite number such as 0.5 or 1e-3");
  return value;
}

// "MIN-MAX" (digits on both sides of one '-' that is not the first character).
bool widthRangeText(const std::string& text) {
  const std::size_t dash = text.find('-', 1);
  return !text.empty() && text[0] != '-' && text[0] != '+' && dash != std::string::npos;
}

void widthRange(const std::string& text, int& low, int& high) {
  const std::size_t dash = text.find('-', 1);
  const std::string first = text.substr(0, dash), second = text.substr(dash + 1);
  const std::string allowed = "PatterWidth is '" + text + "'; allowed: a width of at least 1, or a range MIN-MAX " +
                              "of at most " + std::to_string(kMostWidths) + " widths with 1 <= MIN <= MAX (e.g. 4-12)";
  const auto digits = [](const std::string& part) {
    return !part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(first) || !digits(second)) throw RunError(allowed);
  low = std::stoi(first);
  high = std::stoi(second);
  if (low < 1 || high < low || high - low + 1 > kMostWidths) throw RunError(allowed);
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

// A whole integer (1 protein, any other DNA) or the word dna or protein, in any case.
int sequenceTypeArgument(const std::string& text) {
  std::string word;
  for (char c : text) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "dna") return 0;
  if (word == "protein") return 1;
  int value = 0;
  switch (readInteger(text, value)) {
    case IntegerText::integer: return value;
    case IntegerText::tooLarge:
      throw RunError("SequenceType is '" + text + "', which does not fit a 32-bit integer; allowed: 1 or protein, "
                     "0 or dna (any other 32-bit integer is DNA as well)");
    case IntegerText::notInteger: break;
  }
  throw RunError("SequenceType is '" + text + "'; allowed: 1 or protein, 0 or dna (any other 32-bit integer is "
                 "DNA as well)");
}

std::string* pathOption(RunOptions& options, const std::string& name) {
  const OutputKind* kind = outputKind(name);
  return kind == nullptr ? nullptr : &(options.*kind->path);
}

// PatterWidth as W or MIN-MAX, named `name` in a refusal of a single width.
void setWidth(CommandLine& line, const std::string& name, const std::string& text) {
  if (widthRangeText(text)) {
    widthRange(text, line.options.widthMin, line.options.widthMax);
    line.parameters.PatterWidth = line.options.widthMin;
  } else {
    line.parameters.PatterWidth = integerArgument(name, text, 1);
  }
}

void setType(CommandLine& line, const std::string&, const std::string& text) {
  line.parameters.SequenceType = sequenceTypeArgument(text);
  line.named.typeGiven = true;
}

// A parameter of the positional form given by name: its option, the positional argument it
// stands for, the value its refusals show, the default (nullptr: none, or decided from the
// input), and how its value is read (with the positional argument's conversion).
struct NamedParameter {
  const char* option;
  const char* positional;
  const char* value;
  const char* fallback;
  void (*set)(CommandLine& line, const std::string& name, const std::string& text);
};

const NamedParameter kNamedParameters[] = {
    {"--type", "SequenceType", "dna|protein", nullptr, setType},
    {"--sequences", "SequenceNumber", "N", nullptr,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.SequenceNumber = integerArgument(name, text, 1);
       line.named.sequencesGiven = true;
     }},
    {"--width", "PatterWidth", "W", nullptr, setWidth},
    {"--copies", "MaximumCopyNumber", "M", nullptr,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.MaximumCopyNumber = integerArgument(name, text, 1);
       line.named.copiesGiven = true;
     }},
    {"--gap", "MaximumGapLength", "G", kDefaultGap,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.MaximumGapLength = integerArgument(name, text, 0);
     }},
    {"--epsilon1", "Epsilon_1", "E", kDefaultEpsilon1,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.Epsilon_1 = positiveArgument(name, text);
     }},
    {"--epsilon2", "Epsilon_2", "E", kDefaultEpsilon2,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.Epsilon_2 = positiveArgument(name, text);
     }},
    {"--iterations", "IterationNumber", "I", kDefaultIterations,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.IterationNumber = integerArgument(name, text, 1);
     }},
    {"--mode", "RunningMode", "R", kDefaultMode,
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.RunningMode = integerArgument(name, text, INT_MIN);
     }},
};

const NamedParameter* namedParameter(const std::string& option) {
  for (const NamedParameter& parameter : kNamedParameters)
    if (option == parameter.option) return &parameter;
  return nullptr;
}

struct NamedValue {
  const NamedParameter* parameter;
  std::string text;
};

// The named form: the positional arguments (one or two) and the named values in the order
// given; every parameter not given takes its default, the type, the number of sequences and
// the copy bound excepted (left to completeNamedForm).
void applyNamedForm(CommandLine& line, const std::vector<std::string>& positional,
                    const std::vector<NamedValue>& values, const std::set<std::string>& given) {
  line.named.used = true;
  line.named.reportGiven = positional.size() == 2;
  line.named.fastaGiven = line.options.fasta;
  line.parameters.InputFilePath = positional[0];
  line.parameters.OutputFilePath = line.named.reportGiven ? positional[1] : "/dev/null";
  for (const NamedValue& value : values) value.parameter->set(line, value.parameter->option, value.text);
  if (given.count("--width") == 0)
    throw RunError("--width is required: --width=W for a unit of W letters, or --width=MIN-MAX to scan (e.g. 4-12)");
  for (const NamedParameter& parameter : kNamedParameters)
    if (parameter.fallback != nullptr && given.count(parameter.option) == 0)
      parameter.set(line, parameter.option, parameter.fallback);
  if (given.count("--chains") == 0) line.options.chains = kDefaultChains;
  if (given.count("--search") == 0) line.options.search = kDefaultSearch;
}

// The shortest decimal text that reads back as value.
std::string exactText(double value) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The argument as a POSIX shell reads it back: as it is when it holds only safe characters,
// else in single quotes (a quote inside as '\'').
std::string shellWord(const std::string& argument) {
  static const std::string safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-";
  if (!argument.empty() && argument.find_first_not_of(safe) == std::string::npos) return argument;
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.options.commandLine = "KELVOR";
  for (const std::string& argument : arguments) {
    line.options.commandLine += ' ';
    line.options.commandLine += shellWord(argument);
  }
  std::vector<std::string> positional;
  std::vector<NamedValue> namedValues;
  std::set<std::string> given;
  std::string repeated;  // the first option given twice
  for (const std::string& argument : arguments) {
    if (argument.rfind("--", 0) != 0) {
      positional.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    if (name != "--help" && name != "--version" && !given.insert(name).second && repeated.empty()) repeated = name;
    if (const NamedParameter* parameter = namedParameter(name)) {
      if (equals == std::string::npos)
        throw RunError("option " + name + " needs a value, joined by '=': " + name + "=" + parameter->value);
      namedValues.push_back({parameter, value});
    } else if (name == "--help" && equals == std::string::npos) {
      line.action = CommandAction::help;
    } else if (name == "--version" && equals == std::string::npos) {
      if (line.action == CommandAction::run) line.action = CommandAction::version;
    } else if (name == "--seed" && equals != std::string::npos) {
      line.options.seedGiven = true;
      line.options.seed = seedOption(value);
    } else if (name == "--fasta" && equals == std::string::npos) {
      line.options.fasta = true;
    } else if (name == "--uppercase" && equals == std::string::npos) {
      line.options.uppercase = true;
    } else if (name == "--quiet" && equals == std::string::npos) {
      line.options.quiet = true;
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
  if (positional.size() == 1 || positional.size() == 2) {
    if (!repeated.empty()) throw RunError("option " + repeated + " is given twice; give each option once");
    applyNamedForm(line, positional, namedValues, given);
    fixRunConstants(line.parameters);
    return line;
  }
  if (positional.empty() && !namedValues.empty())
    throw RunError("no input file: KELVOR [options] --width=W InputFilePath [ReportPath]");
  // Arguments after the eleventh have no effect, as always.
  if (positional.size() < 11) {
    line.action = CommandAction::usage;
    line.positionalCount = static_cast<int>(positional.size());
    return line;
  }
  if (!namedValues.empty()) {
    const NamedParameter& parameter = *namedValues.front().parameter;
    throw RunError(std::string(parameter.option) + " sets " + parameter.positional +
                   ", which the eleven positional arguments give already; use the named form (KELVOR [options] "
                   "--width=W InputFilePath [ReportPath]) or the positional one, not both");
  }
  RunParameters& run = line.parameters;
  run.InputFilePath = positional[0];
  run.OutputFilePath = positional[1];
  run.SequenceType = sequenceTypeArgument(positional[2]);
  run.SequenceNumber = integerArgument("SequenceNumber", positional[3], 1);
  setWidth(line, "PatterWidth", positional[4]);
  run.MaximumCopyNumber = integerArgument("MaximumCopyNumber", positional[5], 1);
  run.MaximumGapLength = integerArgument("MaximumGapLength", positional[6], 0);
  run.Epsilon_1 = positiveArgument("Epsilon_1", positional[7]);
  run.Epsilon_2 = positiveArgument("Epsilon_2", positional[8]);
  run.IterationNumber = integerArgument("IterationNumber", positional[9], 1);
  run.RunningMode = integerArgument("RunningMode", positional[10], INT_MIN);
  fixRunConstants(run);
  return line;
}

std::string equivalentCommand(const CommandLine& line) {
  const RunParameters& run = line.parameters;
  const RunOptions& options = line.options;
  std::string command = "KELVOR";
  const auto add = [&](const std::string& word) {
    command += ' ';
    command += shellWord(word);
  };
  add(std::string("--type=") + (run.SequenceType == 1 ? "protein" : "dna"));
  add("--sequences=" + std::to_string(run.SequenceNumber));
  add("--width=" + (options.widthMin > 0 ? std::to_string(options.widthMin) + "-" + std::to_string(options.widthMax)
                                         : std::to_string(run.PatterWidth)));
  add("--copies=" + std::to_string(run.MaximumCopyNumber));
  add("--gap=" + std::to_string(run.MaximumGapLength));
  add("--epsilon1=" + exactText(run.Epsilon_1));
  add("--epsilon2=" + exactText(run.Epsilon_2));
  add("--iterations=" + std::to_string(run.IterationNumber));
  add("--mode=" + std::to_string(run.RunningMode));
  add("--chains=" + std::to_string(options.chains));
  if (options.threads > 0) add("--threads=" + std::to_string(options.threads));
  add(std::string("--search=") + (options.search == SearchMode::thorough ? "thorough" : "plain"));
  if (options.seedGiven) add("--seed=" + std::to_string(options.seed));
  if (options.fasta) add("--fasta");
  if (options.uppercase) add("--uppercase");
  if (options.quiet) add("--quiet");
  if (options.nullReplicates > 0) add("--null=" + std::to_string(options.nullReplicates));
  if (options.shuffleOrder > 0) add("--shuffle-order=" + std::to_string(options.shuffleOrder));
  for (const OutputKind& kind : kOutputs)
    if (!(options.*kind.path).empty()) add(std::string(kind.option) + "=" + options.*kind.path);
  add(run.InputFilePath);
  if (line.named.reportGiven) add(run.OutputFilePath);
  return command;
}

std::string versionText() {
  return std::string("KELVOR ") + kVersionNumber + "\ncommit: " + kBuildCommit +
         "\nkernel: " + startKernelName(chooseStartKernel()) + "\n";
}

std::string helpText() {
  const std::string d = "(default ";
  return std::string(
             "Usage: KELVOR [options] --width=W InputFilePath [ReportPath]\n"
             "   or: KELVOR [options] InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth\n"
             "              MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode\n"
             "\n"
             "Finds the tandem repeat shared by a set of sequences by Bayesian sampling: one segment per\n"
             "sequence of 1 to MaximumCopyNumber copies of a unit PatterWidth letters wide.\n"
             "\n"
             "The named form: the input, and optionally the report file (without it the report goes to\n"
             "standard output only); the input's format is decided by its content (FASTA, wrapped or not,\n"
             "when it begins with '>'; else one sequence per line; gzip or not). The full command of the\n"
             "run, every value spelled out (the seed too), goes to standard error.\n"
             "  --width=W          width of the repeat unit in letters (required); or a range MIN-MAX\n"
             "                     (e.g. 4-12): every width is searched and the best reported\n"
             "  --type=dna|protein the alphabet (default: decided from the letters, with a note)\n"
             "  --sequences=N      use the first N sequences (default: all)\n"
             "  --copies=M         most copies of the unit in one segment (default: as many as the\n"
             "                     longest sequence holds, its length / W)\n") +
         "  --gap=G            most letters between two consecutive copies " + d +
         kDefaultGap + ")\n" + "  --epsilon1=E       prior factor per copy, > 0 " + d + kDefaultEpsilon1 + ")\n" +
         "  --epsilon2=E       prior factor per gap letter, > 0 " + d + kDefaultEpsilon2 + ")\n" +
         "  --iterations=I     sampler iterations " + d + kDefaultIterations + ")\n" +
         "  --mode=R           0: resample segment starts every iteration; 1: every 10th; other: never\n" +
         "                     " + d + kDefaultMode + ")\n" +
         "  and --chains=" + std::to_string(kDefaultChains) + " --search=" +
         (kDefaultSearch == SearchMode::thorough ? "thorough" : "plain") +
         " unless given; every option below applies as well.\n"
         "\n"
         "The positional form (eleven arguments; the named values above cannot be mixed with it):\n"
         "  InputFilePath      sequence file: one sequence per line, lines starting with '>' skipped;\n"
         "                     gzip-compressed files are recognised and read as well\n"
         "  OutputFilePath     report file, created or replaced when the run is complete\n"
         "  SequenceType       1 or protein for protein (20 letters), 0 or dna (or any other\n"
         "                     integer) for DNA (A T C G)\n"
         "  SequenceNumber     how many sequences to use (the first ones of the file), at least 1\n"
         "  PatterWidth        width W of the repeat unit in letters, at least 1; or a range MIN-MAX\n"
         "                     (e.g. 4-12): every width is searched and the best reported\n"
         "  MaximumCopyNumber  most copies of the unit in one segment, at least 1\n"
         "  MaximumGapLength   most letters between two consecutive copies, at least 0\n"
         "  Epsilon_1          prior factor per copy (> 0; below 1 favours fewer copies)\n"
         "  Epsilon_2          prior factor per gap letter (> 0; below 1 favours tight repeats)\n"
         "  IterationNumber    sampler iterations, at least 1\n"
         "  RunningMode        0: resample segment starts every iteration; 1: every 10th; other: never\n"
         "\n"
         "Options (anywhere on the line, each once in the named form):\n"
         "  --seed=N           seed the random stream with N (0 to 4294967295) instead of the clock\n"
         "  --fasta            read FASTA: a record is a '>' header and the lines up to the next one\n"
         "  --uppercase        upper-case the sequences before the run (soft-masked lower-case\n"
         "                     letters then count as the letters they are)\n"
         "  --quiet            no progress lines\n"
         "  --bed=FILE         write one BED6 line per copy of the best state; its score is\n"
         "                     1000 x log-odds / the best log-odds any unit can reach (0 if <= 0)\n"
         "  --gff3=FILE        write the segments (tandem_repeat) and copies (repeat_unit) as GFF3\n"
         "  --meme=FILE        write the motif in MEME minimal motif format (version 4)\n"
         "  --json=FILE        write the whole report as JSON (positions 1-based, as in the report)\n"
         "  --logo=FILE        draw a sequence logo of the motif as SVG\n"
         "  --trace=FILE       write one tab-separated line per iteration (the chain's trace;\n"
         "                     with --chains, chain k's goes to FILE with .k before the extension)\n"
         "  --trace-plot=FILE  draw the trace of the log posterior as SVG (with --chains: every\n"
         "                     chain's, the reported one emphasised)\n"
         "  --html=FILE        write a self-contained HTML page of the run: the sequence map, the\n"
         "                     logo, the motif, the copies, every chain's trace and convergence\n"
         "  --map=FILE         draw the sequence map (every sequence to scale, its copies coloured\n"
         "                     by log-odds) as SVG\n"
         "  --chains=K         run K (1 to 1024) independent chains (seeds seed, seed+1, ...) and report the best\n"
         "                     (default 1 in the positional form)\n"
         "  --threads=T        run the chains on at most T threads (default: the number of cores)\n"
         "  --rungs=R          make each chain a ladder of R (1 to 64) tempered chains at temperatures\n"
         "                     1, 1+L, 1+2L, ... that swap states (Metropolis coupling); default 1\n"
         "  --heat=L           the temperature step L of --rungs (default 1.5)\n"
         "  --search=MODE      plain (the default of the positional form) or thorough: also start from\n"
         "                     the self-similar runs of period W and redraw each whole segment every\n"
         "                     iteration; finds repeats that fill most of their sequences\n"
         "  --null=S           significance: run the same search on S shuffled copies of the input\n"
         "                     and compare best scores (p-values on standard error and in --json);\n"
         "                     each sequence's segment is tested against its own shuffles as well\n"
         "  --shuffle-order=k  the shuffles keep every k-let count (default 2 for DNA, 1 for protein)\n"
         "  --help             this text\n"
         "  --version          the version, the commit built from and the vector kernel in use\n";
}

}  // namespace kelvor
