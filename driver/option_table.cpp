/*
 * Holds the command line's options as one table that both reads and spells them. A row's reader
 * checks a text and stores it in the CommandLine, throwing RunError on a bad value; its speller
 * turns the stored value back into text, or gives nullopt to leave the option out. The two must
 * stay inverse, so that a spelled line read again gives the same run. optionRow finds a row by its
 * option and parameterAt by its place in the positional form.
 */
#include "driver/option_table.h"

#include <climits>
#include <cctype>
#include <cmath>
#include <optional>

#include "data/run_error.h"
#include "driver/number_text.h"
#include "sampler/search_method.h"
#include "report/outputs.h"

namespace kelvor {

namespace {

// A width scan searches at most this many widths.
constexpr int kMostWidths = 100;
// Replicates beyond this add nothing a fitted tail does not give; k-lets beyond this keep
// almost every sequence as it is.
constexpr int kMostReplicates = 100000;
// The most that --shuffle-order takes; countValue puts the number into its refusal, so changing it
// here is enough for that message.
constexpr int kHighestShuffleOrder = 100;
// Rungs of one ladder; all the ladders' rungs together at most kMostChains (command_line.cpp).
constexpr int kMostRungs = 64;
// The refusal in readHeat writes this bound out as 1000, so the two change together.
constexpr double kHighestHeat = 1000.0;

// ---- The readers: every number by the rule of driver/number_text.h.

// A whole number from 1 to most, or a RunError naming the option.
int countValue(const std::string& name, const std::string& text, int most) {
  // A text that is no number or too large leaves count at 0; the first test refuses it before the
  // range is looked at.
  int count = 0;
  if (readInteger(text, count) != IntegerText::integer || count < 1 || count > most)
    throw RunError(name + " needs a whole number from 1 to " + std::to_string(most) + ", not '" + text + "'");
  return count;
}

// Reads an integer from lowest up to INT_MAX and gives each way of failing its own message.
// INT_MIN as lowest means that there is no lower bound, and the range is then worded as any 32-bit
// integer.
int integerValue(const std::string& name, const std::string& text, long long lowest) {
  int value = 0;
  const IntegerText kind = readInteger(text, value);
  const std::string range = lowest == INT_MIN ? "any 32-bit integer"
                                              : "an integer from " + std::to_string(lowest) + " to " +
                                                    std::to_string(INT_MAX);
  if (kind == IntegerText::notInteger)
    throw RunError(name + " is '" + text + "', which is not a whole number; allowed: " + range);
  if (kind == IntegerText::tooLarge)
    throw RunError(name + " is '" + text + "', which does not fit a 32-bit integer; allowed: " + range);
  // Shows the value as read beside the text as typed, since the two can differ: with a lowest of
  // 1, '+0' is reported as 0 ('+0').
  if (value < lowest) throw RunError(name + " is " + std::to_string(value) + " ('" + text + "'); allowed: " + range);
  return value;
}

double positiveValue(const std::string& name, const std::string& text) {
  double value = 0.0;
  // A text such as 1e400 reads as an infinity, which isfinite refuses; one so small that it reads
  // as 0 fails the second test.
  if (!readRealNumber(text, value) || !(std::isfinite(value) && value > 0.0))
    throw RunError(name + " is '" + text + "'; allowed: a positive finite number such as 0.5 or 1e-3");
  return value;
}

// A width W, or a range MIN-MAX: a '-' after the first character that is not a blank, whole
// numbers on both sides.
void readWidth(CommandLine& line, const std::string& name, const std::string& text) {
  // These are the blanks that the number readers trim as well, so ' 4-12' is a range just as
  // '4-12' is.
  const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
  // The search starts after the first character, so a leading minus sign is not taken for the dash
  // of a range.
  const std::size_t dash = first == std::string::npos ? std::string::npos : text.find('-', first + 1);
  // A text that starts with a minus goes to integerValue, which refuses it: -4 as below 1, -4-12
  // as no whole number.
  if (dash == std::string::npos || text[first] == '-') {
    line.parameters.PatterWidth = integerValue(name, text, 1);
    return;
  }
  int low = 0, high = 0;
  // The order of the tests matters: once low >= 1 and high >= low hold, high - low + 1 cannot
  // overflow. 4-12 counts as 9 widths, 1-100 as the full 100, and 1-101 is refused.
  if (readInteger(text.substr(0, dash), low) != IntegerText::integer ||
      readInteger(text.substr(dash + 1), high) != IntegerText::integer || low < 1 || high < low ||
      high - low + 1 > kMostWidths)
    throw RunError(name + " is '" + text + "'; allowed: a width of at least 1, or a range MIN-MAX of at most " +
                   std::to_string(kMostWidths) + " widths with 1 <= MIN <= MAX (e.g. 4-12)");
  line.options.widthMin = low;
  line.options.widthMax = high;
  // A scan also sets the single width, to its first one; completeNamedForm divides by it to get
  // the copy bound.
  line.parameters.PatterWidth = low;
}

// A whole integer (1 protein, any other DNA) or the word dna or protein, in any case.
void readType(CommandLine& line, const std::string& name, const std::string& text) {
  // Only the comparison with the two words uses the lower-cased copy; the refusals quote the text
  // as typed.
  std::string word;
  for (char c : text) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Keeps completeNamedForm from deciding the type from the letters.
  line.named.typeGiven = true;
  if (word == "dna" || word == "protein") {
    line.parameters.SequenceType = word == "protein" ? 1 : 0;
    return;
  }
  const std::string allowed = "allowed: 1 or protein, 0 or dna (any other 32-bit integer is DNA as well)";
  // readInteger writes straight into SequenceType, and only on success. A number such as 7 is
  // stored as it is and counts as DNA.
  switch (readInteger(text, line.parameters.SequenceType)) {
    case IntegerText::integer: return;
    case IntegerText::tooLarge:
      throw RunError(name + " is '" + text + "', which does not fit a 32-bit integer; " + allowed);
    case IntegerText::notInteger: break;
  }
  // Reached only for a text that is neither one of the words nor a whole number.
  throw RunError(name + " is '" + text + "'; " + allowed);
}

// A whole number of iterations, or in the named form auto: the first round of an automatic
// count (sampler/settling.h). The positional form keeps its number.
void readIterations(CommandLine& line, const std::string& name, const std::string& text) {
  // Set on each call, so a number in a later --iterations takes back an earlier auto. The word is
  // compared exactly: AUTO or ' auto' goes on to the number reader and is refused there.
  line.options.search.settle = line.named.used && text == "auto";
  if (line.options.search.settle) {
    // IterationNumber holds only the first round here, and settle marks that the count is not
    // final.
    line.parameters.IterationNumber = kAutomaticFirstRound;
    return;
  }
  if (!line.named.used) {
    // Caught before integerValue, whose message would only say that the word is not a whole
    // number.
    if (text == "auto")
      throw RunError(name + " is 'auto', which only the named form takes (--iterations=auto); give a whole number");
    line.parameters.IterationNumber = integerValue(name, text, 1);
    return;
  }
  // The number reader knows nothing of auto, so its refusal is caught and thrown again with that
  // choice added.
  try {
    line.parameters.IterationNumber = integerValue(name, text, 1);
  } catch (const RunError& refusal) {
    throw RunError(std::string(refusal.what()) + "; or auto");
  }
}

// Reads through a long long because the upper half of the seeds does not fit an int: 3000000000 is
// a valid seed, yet readInteger would call it too large. The range test makes the cast to unsigned
// int exact.
void readSeed(CommandLine& line, const std::string& name, const std::string& text) {
  long long seed = 0;
  if (readWholeNumber(text, seed) != IntegerText::integer || seed < 0 || seed > 4294967295LL)
    throw RunError(name + " needs a number from 0 to 4294967295, not '" + text + "'");
  // The same flag that completeNamedForm sets for a clock seed; the speller of --seed looks at
  // nothing else.
  line.options.seedGiven = true;
  line.options.seed = static_cast<unsigned int>(seed);
}

void readHeat(CommandLine& line, const std::string& name, const std::string& text) {
  double heat = 0.0;
  // The upper bound is included and 0 is not: 1000 is accepted, 0 and 1000.5 are refused.
  if (!readRealNumber(text, heat) || !(std::isfinite(heat) && heat > 0.0 && heat <= kHighestHeat))
    throw RunError(name + " needs a number above 0 and at most 1000, such as 0.5, not '" + text + "'");
  line.options.search.heat = heat;
}

// Looks the name up and stores only the mode of the method found; the speller of --search goes
// back from that mode to the name.
void readSearch(CommandLine& line, const std::string& name, const std::string& text) {
  const SearchMethod* method = searchMethodNamed(text);
  if (method == nullptr) throw RunError(name + " needs " + searchMethodNames() + ", not '" + text + "'");
  line.options.search.method = method->mode;
}

// Matches the text against the names of kMotifPriors, case included. The refusal lists the names
// by hand, so a prior added to kMotifPriors also has to be added there and to the row of
// --motif-prior.
void readMotifPrior(CommandLine& line, const std::string& name, const std::string& text) {
  for (MotifPrior prior : kMotifPriors)
    if (text == motifPriorName(prior)) {
      line.parameters.motifPrior = prior;
      // Keeps completeNamedForm from replacing the prior, even when the one given is uniform.
      line.named.priorGiven = true;
      return;
    }
  throw RunError(name + " needs uniform, substitution or mixed, not '" + text + "'");
}

// Stores the number of strands, 1 or 2, rather than the word; the speller of --strands tests for
// 2.
void readStrands(CommandLine& line, const std::string& name, const std::string& text) {
  if (text == "one")
    line.parameters.strands = 1;
  else if (text == "both")
    line.parameters.strands = 2;
  else
    throw RunError(name + " needs one or both, not '" + text + "'");
}

void readPath(CommandLine& line, const std::string& name, const std::string& text) {
  // An empty path is how spellPath tells that a file was not asked for, so an empty name is
  // refused instead of being stored.
  if (text.empty()) throw RunError("option " + name + " needs a file name: " + name + "=FILE");
  // One reader serves all the output files: outputKind finds the entry for the option, and its
  // path says which member of RunOptions to set. The entry is used without a null test, so an
  // option made by outputRow needs one of the same name.
  line.options.*outputKind(name)->path = text;
}

// ---- The spellers.

using Spelled = std::optional<std::string>;

// A value spelled only when the line gives one; a flag is spelled bare when set.
Spelled when(bool given, const std::string& value) { return given ? Spelled(value) : std::nullopt; }
// Turns a bool into the speller's answer: nullopt leaves the option out of the line, while a set
// flag gives a value that holds no text.
Spelled flag(bool set) { return when(set, ""); }

// The counterpart of readPath, reaching the same member through row.option, so no output row needs
// a speller of its own.
Spelled spellPath(const CommandLine& line, const OptionRow& row) {
  const std::string& path = line.options.*outputKind(row.option)->path;
  return path.empty() ? std::nullopt : Spelled(path);
}

// An output file beside the report.
OptionRow outputRow(const char* option, const char* help) {
  // The place of -1 says that the positional form has no value for the option; the two null
  // pointers at the end say that it depends on no other option.
  return {option, "FILE", OptionGroup::output, -1, nullptr, nullptr, nullptr, help, "FILE", readPath, spellPath,
          nullptr, nullptr};
}

// Serves both as the condition of --heat and as the test in the spellers of --rungs and --heat, so
// a spelled line has --heat only where its condition holds.
bool ladders(const CommandLine& line) { return line.options.search.rungs > 1; }

}  // namespace

// Each row gives the option, the word for its value (null for a flag), its group, its positional
// place, parameter name and default, a message for when it is required, the help, the words it
// takes, the reader and the speller. The last two fields are a condition on the line and the
// message that goes with it, both null where the option stands alone. Places 2 to 10 each occur
// once, and rows without one hold -1. The fields go by position, so a new field must be added to
// all rows and to outputRow.
const std::vector<OptionRow> kOptions = {
    // The named parameters (the positional form's values by name).
    {"--width", "W", OptionGroup::parameter, 4, "PatterWidth", nullptr,
     "--width is required: --width=W for a unit of W letters, or --width=MIN-MAX to scan (e.g. 4-12)",
     "width of the repeat unit in letters (required); or a range MIN-MAX\n"
     "(e.g. 4-12): every width is searched and the best reported",
     "", readWidth,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // readWidth stores at least 1 in widthMin for a range, so a value above 0 marks a scan. A
       // scan of 4 to 12 is spelled 4-12, not as its PatterWidth of 4.
       const RunOptions& o = line.options;
       return Spelled(o.widthMin > 0 ? std::to_string(o.widthMin) + "-" + std::to_string(o.widthMax)
                                            : std::to_string(line.parameters.PatterWidth));
     },
     nullptr, nullptr},
    {"--type", "dna|protein", OptionGroup::parameter, 2, "SequenceType", nullptr, nullptr,
     "the alphabet (default: decided from the letters, with a note)", "dna protein", readType,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Any number other than 1 is spelled dna, so --type=7 comes back as --type=dna and means
       // the same.
       return Spelled(line.parameters.SequenceType == 1 ? "protein" : "dna");
     },
     nullptr, nullptr},
    {"--sequences", "N", OptionGroup::parameter, 3, "SequenceNumber", nullptr, nullptr,
     "use the first N sequences (default: all)", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.SequenceNumber = integerValue(name, text, 1);
       // Makes readRunInput pass the number on to the parser and keeps completeNamedForm from
       // overwriting it with the count of sequences read.
       line.named.sequencesGiven = true;
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Spelled without a condition: by the time completeNamedForm writes the command, the number
       // is either the user's or the count of the sequences read.
       return Spelled(std::to_string(line.parameters.SequenceNumber));
     },
     nullptr, nullptr},
    {"--copies", "M", OptionGroup::parameter, 5, "MaximumCopyNumber", nullptr, nullptr,
     "most copies of the unit in one segment (default: as many as the\nlongest sequence holds, its length / W)", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.MaximumCopyNumber = integerValue(name, text, 1);
       // Without this flag completeNamedForm would put its own bound, worked out from the longest
       // sequence, in place of the number.
       line.named.copiesGiven = true;
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return Spelled(std::to_string(line.parameters.MaximumCopyNumber));
     },
     nullptr, nullptr},
    {"--gap", "G", OptionGroup::parameter, 6, "MaximumGapLength", kDefaultGap, nullptr,
     "most letters between two consecutive copies (default {})", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // 0 is allowed here, unlike for the counts above: the copies then follow each other without
       // a letter between them.
       line.parameters.MaximumGapLength = integerValue(name, text, 0);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return Spelled(std::to_string(line.parameters.MaximumGapLength));
     },
     nullptr, nullptr},
    {"--epsilon1", "E", OptionGroup::parameter, 7, "Epsilon_1", kDefaultEpsilon1, nullptr,
     "prior factor per copy, > 0 (default {})", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.Epsilon_1 = positiveValue(name, text);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // exactText gives the shortest text that reads back as the same double, so a repeated run
       // uses exactly this factor; std::to_string would round it to six decimals.
       return Spelled(exactText(line.parameters.Epsilon_1));
     },
     nullptr, nullptr},
    {"--epsilon2", "E", OptionGroup::parameter, 8, "Epsilon_2", kDefaultEpsilon2, nullptr,
     "prior factor per gap letter, > 0 (default {})", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.parameters.Epsilon_2 = positiveValue(name, text);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return Spelled(exactText(line.parameters.Epsilon_2));
     },
     nullptr, nullptr},
    {"--iterations", "I", OptionGroup::parameter, 9, "IterationNumber", kDefaultIterations, nullptr,
     "sampler iterations, or auto: 1000, then twice as many again and again\n"
     "until the chains' best scores lie within 3 nats, at most 16000 (default {})",
     "auto", readIterations,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // With settle on, IterationNumber is just the first round; spelling it would turn an
       // automatic count into a fixed one.
       return Spelled(line.options.search.settle ? "auto" : std::to_string(line.parameters.IterationNumber));
     },
     nullptr, nullptr},
    {"--mode", "R", OptionGroup::parameter, 10, "RunningMode", kDefaultMode, nullptr,
     "0: resample segment starts every iteration; 1: every 10th; other: never\n(default {})", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // Negative numbers are accepted too: anything except 0 and 1 means that segment starts are
       // not resampled.
       line.parameters.RunningMode = integerValue(name, text, INT_MIN);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return Spelled(std::to_string(line.parameters.RunningMode));
     },
     nullptr, nullptr},

    // How the input is read, the seed, the progress lines.
    {"--seed", "N", OptionGroup::input, -1, nullptr, nullptr, nullptr,
     "seed the random stream with N (0 to 4294967295) instead of the clock", "", readSeed,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // After completeNamedForm the flag is set even for a clock seed, so the equivalent command
       // names it.
       return when(line.options.seedGiven, std::to_string(line.options.seed));
     },
     nullptr, nullptr},
    {"--fasta", nullptr, OptionGroup::input, -1, nullptr, nullptr, nullptr,
     "read FASTA: a record is a '>' header and the lines up to the next one", "",
     [](CommandLine& line, const std::string&, const std::string&) { line.options.fasta = true; },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Also true when readRunInput recognised the format by itself; the spelled line then asks
       // for FASTA outright.
       return flag(line.options.fasta);
     },
     nullptr, nullptr},
    {"--uppercase", nullptr, OptionGroup::input, -1, nullptr, nullptr, nullptr,
     "upper-case the sequences before the run (soft-masked lower-case\n"
     "letters then count as the letters they are, as the named form reads them)",
     "", [](CommandLine& line, const std::string&, const std::string&) { line.options.uppercase = true; },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return flag(line.options.uppercase);
     },
     nullptr, nullptr},
    {"--mask-lowercase", nullptr, OptionGroup::input, -1, nullptr, nullptr, nullptr,
     "lower-case (soft-masked) letters count as no letter, as in the positional\n"
     "form (the named form reads them as the letters they are)",
     "", [](CommandLine& line, const std::string&, const std::string&) { line.options.maskLowercase = true; },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return flag(line.options.maskLowercase);
     },
     [](const CommandLine& line) { return !line.options.uppercase; },
     "--mask-lowercase leaves out the lower-case letters that --uppercase counts; give one or the other"},
    {"--quiet", nullptr, OptionGroup::input, -1, nullptr, nullptr, nullptr, "no progress lines", "",
     [](CommandLine& line, const std::string&, const std::string&) { line.options.quiet = true; },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       return flag(line.options.quiet);
     },
     nullptr, nullptr},

    // The files beside the report, in the order of kOutputs.
    outputRow("--bed", "write one BED6 line per copy of the best state; its score is\n"
                               "1000 x log-odds / the best log-odds any unit can reach (0 if <= 0)"),
    outputRow("--gff3", "write the segments (tandem_repeat) and copies (repeat_unit) as GFF3"),
    outputRow("--meme", "write the motif in MEME minimal motif format (version 4)"),
    outputRow("--json", "write the whole report as JSON (positions 1-based, as in the report)"),
    outputRow("--logo", "draw a sequence logo of the motif as SVG"),
    outputRow("--trace", "write one tab-separated line per iteration (the chain's trace;\n"
                                 "with --chains, chain k's goes to FILE with .k before the extension)"),
    outputRow("--trace-plot", "draw the trace of the log posterior as SVG (with --chains: every\n"
                                      "chain's, the reported one emphasised)"),
    outputRow("--html", "write a self-contained HTML page of the run: the sequence map, the\n"
                                "logo, the motif, the copies, every chain's trace and convergence"),
    outputRow("--map", "draw the sequence map (every sequence to scale, its copies coloured\n"
                               "by log-odds) as SVG"),

    // The chains and how they search.
    {"--chains", "K", OptionGroup::search, -1, nullptr, kDefaultChains, nullptr,
     "run K (1 to 1024) independent chains (seeds seed, seed+1, ...) and report the best\n"
     "(default 1 in the positional form)",
     "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // kMostChains is the bound; the help text gives it as 1 to 1024 and has to follow if it
       // changes.
       line.options.search.chains = countValue(name, text, kMostChains);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Spelled even for a single chain, so the line does not lean on a default that may differ
       // between the two forms.
       return Spelled(std::to_string(line.options.search.chains));
     },
     nullptr, nullptr},
    {"--threads", "T", OptionGroup::search, -1, nullptr, nullptr, nullptr,
     "run the chains on at most T threads (default: the number of cores)", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // Shares its bound with --chains, because threads beyond the number of chains would have
       // nothing to run.
       line.options.search.threads = countValue(name, text, kMostChains);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // countValue gives at least 1, so 0 is free to mean that no number was given. Leaving the
       // option out lets a repeated run choose by its own cores.
       return when(line.options.search.threads > 0, std::to_string(line.options.search.threads));
     },
     nullptr, nullptr},
    {"--rungs", "R", OptionGroup::search, -1, nullptr, nullptr, nullptr,
     "make each chain a ladder of R (1 to 64) tempered chains at temperatures\n"
     "1, 1+L, 1+2L, ... that swap states (Metropolis coupling); default 1",
     "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // With --rungs=3 and --heat=0.5 the temperatures of one ladder are 1, 1.5 and 2.
       line.options.search.rungs = countValue(name, text, kMostRungs);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // A single rung is the default and is left out, even when --rungs=1 was given.
       return when(ladders(line), std::to_string(line.options.search.rungs));
     },
     nullptr, nullptr},
    {"--heat", "L", OptionGroup::search, -1, nullptr, nullptr, nullptr,
     "the temperature step L of --rungs (default 1.5)", "", readHeat,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Spelled for every ladder, whether or not --heat was given, so the line shows the step in
       // use.
       return when(ladders(line), exactText(line.options.search.heat));
     },
     ladders, "--heat sets the temperature step of the ladders of --rungs=R; give --rungs=2 or more as well"},
    {"--search", "MODE", OptionGroup::search, -1, nullptr, kDefaultSearch, nullptr,
     "plain (the default of the positional form) or thorough: also start from\n"
     "the self-similar runs of period W and redraw each whole segment every\n"
     "iteration; finds repeats that fill most of their sequences",
     "plain thorough", readSearch,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // Spelled even when it is the default, since plain is described as the default of the
       // positional form only.
       return Spelled(searchMethod(line.options.search.method).name);
     },
     nullptr, nullptr},
    {"--motif-prior", "NAME", OptionGroup::search, -1, nullptr, nullptr, nullptr,
     "uniform (one pseudocount per letter, the default), substitution\n"
     "(protein): the same weight spread by BLOSUM62 substitutions, so units\n"
     "that differ by like residues count as copies; for divergent repeats;\n"
     "or mixed (protein): each column either, as its letters favour (the\n"
     "named form's default for one protein)",
     "uniform substitution mixed", readMotifPrior,
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       const MotifPrior prior = line.parameters.motifPrior;
       // Spelled wherever the form chooses it, so that the line says what one protein took.
       const bool chosen = line.named.used && namedMotifPrior(line.parameters) != MotifPrior::uniform;
       // Uniform is usually left out as the default. Where the named form would choose another
       // prior it must be spelled, or a run given --motif-prior=uniform would take mixed when
       // repeated from its line.
       return when(prior != MotifPrior::uniform || chosen, motifPriorName(prior));
     },
     nullptr, nullptr},
    {"--strands", "WHICH", OptionGroup::search, -1, nullptr, nullptr, nullptr,
     "one (the strand as given, the default) or both (DNA): each sequence's\n"
     "segment may lie on either strand, its copies read there; for sets of\n"
     "mixed or unknown orientation",
     "one both", readStrands,
     [](const CommandLine& line, const OptionRow&) -> Spelled { return when(line.parameters.strands == 2, "both"); },
     nullptr, nullptr},

    // Is the repeat real?
    {"--null", "S", OptionGroup::significance, -1, nullptr, nullptr, nullptr,
     "significance: run the same search on S shuffled copies of the input\n"
     "and compare best scores (p-values on standard error and in --json);\n"
     "each sequence's segment is tested against its own shuffles as well",
     "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       line.options.nullReplicates = countValue(name, text, kMostReplicates);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // 0 means that no shuffled copies were asked for; countValue cannot give it, so --null=0 is
       // refused rather than read as off.
       return when(line.options.nullReplicates > 0, std::to_string(line.options.nullReplicates));
     },
     nullptr, nullptr},
    {"--shuffle-order", "k", OptionGroup::significance, -1, nullptr, nullptr, nullptr,
     "the shuffles keep every k-let count (default 2 for DNA, 1 for protein)", "",
     [](CommandLine& line, const std::string& name, const std::string& text) {
       // Stores the k of the k-lets to keep: 2 keeps the counts of letter pairs, 1 those of single
       // letters.
       line.options.shuffleOrder = countValue(name, text, kHighestShuffleOrder);
     },
     [](const CommandLine& line, const OptionRow&) -> Spelled {
       // 0 leaves the order to the default for the sequence type, and the option then stays out of
       // the line.
       return when(line.options.shuffleOrder > 0, std::to_string(line.options.shuffleOrder));
     },
     [](const CommandLine& line) { return line.options.nullReplicates > 0; },
     "--shuffle-order sets the shuffles of --null=S; give --null as well"},

    // What the tool says about itself.
    {"--help", nullptr, OptionGroup::information, -1, nullptr, nullptr, nullptr, "this text", "",
     [](CommandLine& line, const std::string&, const std::string&) { line.action = CommandAction::help; },
     [](const CommandLine&, const OptionRow&) -> Spelled { return std::nullopt; }, nullptr, nullptr},
    {"--version", nullptr, OptionGroup::information, -1, nullptr, nullptr, nullptr,
     "the version, the commit built from and the vector kernel in use", "",
     [](CommandLine& line, const std::string&, const std::string&) {
       // Help wins over version in either order: --help sets its action outright, while --version
       // sets its own only when no other action has been chosen.
       if (line.action == CommandAction::run) line.action = CommandAction::version;
     },
     [](const CommandLine&, const OptionRow&) -> Spelled { return std::nullopt; }, nullptr, nullptr},
};

// Walks the table for an exact match, leading dashes included, and gives null for an unknown
// option. The pointer leads into kOptions and stays valid as long as the table does.
const OptionRow* optionRow(const std::string& option) {
  for (const OptionRow& row : kOptions)
    if (option == row.option) return &row;
  return nullptr;
}

// Finds the row behind a value of the positional form: place 4 gives --width, place 10 gives
// --mode. Callers ask for 2 to 10.
const OptionRow& parameterAt(int place) {
  for (const OptionRow& row : kOptions)
    if (row.place == place) return row;
  // Reached only for a place that no row holds, such as 1 or 11. That comes from the calling code
  // rather than from a value the user typed.
  throw RunError("no named parameter at place " + std::to_string(place));
}

}  // namespace kelvor
