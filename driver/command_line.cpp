/*
 * Turns the program's arguments into a CommandLine, and builds the help, the version text and a
 * fully spelled-out command from the same option table. parseCommandLine sorts arguments into
 * options and positional ones; the number of positional ones then decides between the named and
 * the positional form. Search, input and output options are read at once, but parameter options
 * wait until the form is known. The checks follow in a fixed order, and fixRunConstants comes
 * last, once the parameters are filled in. Errors leave as RunError; a wrong number of arguments
 * may instead give the usage action.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "data/run_error.h"
#include "driver/build_commit.h"
#include "driver/option_table.h"
#include "model/start_weights.h"
#include "report/version.h"

namespace kelvor {

const char* const kUsageLine =
    "The right format is: KELVOR InputFilePath OutputFilePath SequenceType SequenceNumber PatterWidth "
    "MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode";
const char* const kNamedUsageLine = "KELVOR [options] --width=W InputFilePath [ReportPath] (see KELVOR --help)";

namespace {

// The help line of a row: the option and its value word in a column of 19, then its help
// lines ("{}" the fallback), the later ones under the first.
std::string helpLines(const OptionRow& row) {
  std::string head = std::string(row.option) + (row.value != nullptr ? std::string("=") + row.value : "");
  // At least one space follows the option, however long it is. Two leading spaces and the column
  // of 19 make the 21 by which later help lines are indented.
  head.resize(std::max<std::size_t>(head.size() + 1, 19), ' ');
  std::string help = row.help;
  // Only the first mark is replaced, and a row whose help holds one must have a fallback, since it
  // is inserted without a null test.
  if (const std::size_t mark = help.find("{}"); mark != std::string::npos) help.replace(mark, 2, row.fallback);
  std::string lines = "  " + head;
  for (char c : help) lines += c == '\n' ? std::string("\n") + std::string(21, ' ') : std::string(1, c);
  return lines + "\n";
}

// The named parameters by their places among the positional arguments, then the other rows
// of `group` in table order.
std::vector<const OptionRow*> rowsOf(OptionGroup group) {
  std::vector<const OptionRow*> rows;
  if (group == OptionGroup::parameter) {
    // Places count from 0 over the eleven positional arguments; 0 and 1 are the two paths, so the
    // parameters take 2 to 10.
    for (int place = 2; place <= 10; ++place) rows.push_back(&parameterAt(place));
    return rows;
  }
  for (const OptionRow& row : kOptions)
    if (row.group == group) rows.push_back(&row);
  return rows;
}

// The named form: the positional arguments (one or two) and the named parameters in the order
// given; every option not given that has a fallback takes it (the type and the number of
// sequences are left to completeNamedForm).
void applyNamedForm(CommandLine& line, const std::vector<std::string>& positional,
                    const std::vector<std::pair<const OptionRow*, std::string>>& values,
                    const std::set<std::string>& given) {
  line.named.used = true;
  line.named.reportGiven = positional.size() == 2;
  // Taken before the fallbacks are read below, so it tells a format asked for by the user from one
  // set later.
  line.named.fastaGiven = line.options.fasta;
  line.parameters.InputFilePath = positional[0];
  // Without a report path the output goes to /dev/null; reportGiven remembers this, so that
  // equivalentCommand does not print that path.
  line.parameters.OutputFilePath = line.named.reportGiven ? positional[1] : "/dev/null";
  for (const auto& [row, text] : values) row->read(line, row->option, text);
  // Runs after the given values are read, so a malformed value is reported before a missing
  // option.
  for (const OptionRow& row : kOptions)
    if (row.required != nullptr && given.count(row.option) == 0) throw RunError(row.required);
  // A fallback goes through the same reader as a typed value, so both are parsed by one set of
  // rules.
  for (const OptionRow& row : kOptions)
    if (row.fallback != nullptr && given.count(row.option) == 0) row.read(line, row.option, row.fallback);
}

// The positional form: the paths and the nine numbers, read in the order of their places.
void applyPositionalForm(CommandLine& line, const std::vector<std::string>& positional) {
  line.parameters.InputFilePath = positional[0];
  line.parameters.OutputFilePath = positional[1];
  for (int place = 2; place <= 10; ++place) {
    // The reader gets the positional name here where the named form passes the option, so one
    // table row serves both forms.
    const OptionRow& row = parameterAt(place);
    row.read(line, row.positional, positional[place]);
  }
}

// Refuses more chains than kMostChains in all, and every option given that would do nothing.
void checkOptionsAct(const CommandLine& line, const std::set<std::string>& given) {
  const SearchOptions& search = line.options.search;
  // Multiplied as long long, because the product of two large int values could overflow before the
  // limit is tested.
  const long long chains = static_cast<long long>(search.chains) * search.rungs;
  if (chains > kMostChains)
    throw RunError("--chains=" + std::to_string(search.chains) + " with --rungs=" + std::to_string(search.rungs) +
                   " makes " + std::to_string(chains) + " chains; at most " + std::to_string(kMostChains) + " in all");
  // Asked once all options are read, so their order on the line does not matter. The parameter
  // values are not read yet at this point, so an acts test cannot rely on them.
  for (const OptionRow& row : kOptions)
    if (row.acts != nullptr && given.count(row.option) > 0 && !row.acts(line)) throw RunError(row.idle);
}

// The argument in $'...': a line feed, tab and carriage return as \n, \t, \r, a quote and a
// backslash behind a backslash, every other control byte as \xHH.
std::string escapedWord(const std::string& argument) {
  static const char* const hex = "0123456789abcdef";
  std::string quoted = "$'";
  for (char c : argument) {
    // Made unsigned so that the range test and the shift work for bytes from 0x80 up, which are
    // copied as they are. Byte 0x1b, for example, has the digits 1 and b.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') quoted += "\\n";
    else if (c == '\t') quoted += "\\t";
    else if (c == '\r') quoted += "\\r";
    else if (c == '\\' || c == '\'') quoted += std::string("\\") + c;
    else if (byte < 0x20 || byte == 0x7f) quoted += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace

// SequenceType 1 is protein. Both values must be final when this is called, since a single protein
// gets a different prior from two.
MotifPrior namedMotifPrior(const RunParameters& run) {
  return run.SequenceType == 1 && run.SequenceNumber == 1 ? MotifPrior::mixed : MotifPrior::uniform;
}

// Needs the final sequence type. parseCommandLine calls it at once for the positional form, but
// for the named form only when the type was given.
void checkSequenceOptions(const CommandLine& line) {
  if (line.parameters.motifPrior != MotifPrior::uniform && line.parameters.SequenceType != 1)
    throw RunError(std::string("--motif-prior=") + motifPriorName(line.parameters.motifPrior) +
                   " is for protein; DNA motifs take the uniform prior");
  if (line.parameters.strands == 2 && line.parameters.SequenceType == 1)
    throw RunError("--strands=both is for DNA; a protein has one strand");
}

std::string shellWord(const std::string& argument) {
  static const std::string safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-";
  // Words made only of these characters mean themselves to a shell. An empty argument must be
  // quoted, or it would vanish from the command.
  if (!argument.empty() && argument.find_first_not_of(safe) == std::string::npos) return argument;
  // One control byte is enough to switch the whole word to the escaped form, which keeps a line
  // feed from splitting the printed command.
  for (char c : argument)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return escapedWord(argument);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
  // quote and opens it again.
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Rebuilt from the arguments with quoting, so that it can be pasted into a shell and give the
  // same arguments.
  line.options.commandLine = "KELVOR";
  for (const std::string& argument : arguments) line.options.commandLine += ' ' + shellWord(argument);
  std::vector<std::string> positional;
  std::vector<std::pair<const OptionRow*, std::string>> parameters;  // read once the form is known
  std::set<std::string> given;
  std::string repeated;  // the first option given twice
  for (const std::string& argument : arguments) {
    // Only two dashes make an option, so a negative number such as -1 stays positional.
    if (argument.rfind("--", 0) != 0) {
      positional.push_back(argument);
      continue;
    }
    // Split at the first '=', so a value may hold more of them: --name=a=b has the value a=b.
    // Without one, substr takes the whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    const OptionRow* row = optionRow(name);
    if (row == nullptr) throw RunError("unknown option '" + argument + "' (see KELVOR --help)");
    // An empty value, as in --name=, passes this test and is left to the row's reader.
    if (row->value != nullptr && equals == std::string::npos)
      throw RunError("option " + name + " needs a value, joined by '=': " + name + "=" + row->value);
    if (row->value == nullptr && equals != std::string::npos)
      throw RunError("option " + name + " takes no value: give " + name + " alone, not '" + argument + "'");
    // insert runs for every option outside the information group, so given is complete for the
    // later checks. A repeat is only noted here, because it is refused in the named form alone.
    if (row->group != OptionGroup::information && !given.insert(name).second && repeated.empty()) repeated = name;
    // Whether these values are allowed depends on the number of positional arguments, known only
    // after the loop.
    if (row->group == OptionGroup::parameter)
      parameters.push_back({row, value});
    else
      row->read(line, name, value);
  }
  // Help, version and the like need no input file, so they return before any check on the form.
  // The loop has still seen every argument, so an unknown option is refused even beside them.
  if (line.action != CommandAction::run) return line;
  checkOptionsAct(line, given);
  if (positional.size() == 1 || positional.size() == 2) {
    if (!repeated.empty()) throw RunError("option " + repeated + " is given twice; give each option once");
    applyNamedForm(line, positional, parameters, given);
    // Without a type on the line the alphabet is still open, and the check has to wait until it is
    // settled.
    if (line.named.typeGiven) checkSequenceOptions(line);
    fixRunConstants(line.parameters);
    return line;
  }
  // Named values without a file show that the named form was meant, so the message gives that
  // form; with no arguments at all the usage action below applies.
  if (positional.empty() && !parameters.empty())
    throw RunError("no input file: KELVOR [options] --width=W InputFilePath [ReportPath]");
  // Arguments after the eleventh have no effect, as always.
  if (positional.size() < 11) {
    // Reached with no positional argument or with 3 to 10 of them, which fit neither form.
    line.action = CommandAction::usage;
    line.positionalCount = static_cast<int>(positional.size());
    return line;
  }
  // The message names the first such option on the line and the positional argument that it
  // repeats.
  if (!parameters.empty()) {
    const OptionRow& row = *parameters.front().first;
    throw RunError(std::string(row.option) + " sets " + row.positional +
                   ", which the eleven positional arguments give already; use the named form (KELVOR [options] "
                   "--width=W InputFilePath [ReportPath]) or the positional one, not both");
  }
  // Eleven arguments are certain here, so places 2 to 10 can be read without a bounds test.
  applyPositionalForm(line, positional);
  checkSequenceOptions(line);
  fixRunConstants(line.parameters);
  return line;
}

// Expects a line whose values are all settled. A row whose spell gives no value is left out, a row
// without a value word is written as the bare option, and information options are never included,
// since they do not describe a run.
std::string equivalentCommand(const CommandLine& line) {
  std::string command = "KELVOR";
  for (const OptionGroup group : {OptionGroup::parameter, OptionGroup::search, OptionGroup::input,
                                  OptionGroup::significance, OptionGroup::output})
    for (const OptionRow* row : rowsOf(group))
      if (const std::optional<std::string> value = row->spell(line, *row))
        command += ' ' + shellWord(row->value != nullptr ? std::string(row->option) + "=" + *value : row->option);
  // The paths come last, and the report path only if one was given, so the command parses as the
  // named form again.
  command += ' ' + shellWord(line.parameters.InputFilePath);
  if (line.named.reportGiven) command += ' ' + shellWord(line.parameters.OutputFilePath);
  return command;
}

std::string versionText() {
  return std::string("KELVOR ") + kVersionNumber + "\ncommit: " + kBuildCommit +
         "\nkernel: " + startKernelName(chooseStartKernel()) + "\n";
}

// Option lines and fallbacks come from kOptions, so a changed row shows up here by itself. The
// text on the positional form is fixed and must be edited by hand when a parameter changes.
std::string helpText() {
  std::string text =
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
      "run, every value spelled out (the seed too), goes to standard error.\n";
  for (const OptionRow& row : kOptions)
    if (row.group == OptionGroup::parameter) text += helpLines(row);
  text += "  and";
  // Parameters are skipped because their help lines stand just above; this lists the fallbacks of
  // the remaining options.
  for (const OptionRow& row : kOptions)
    if (row.group != OptionGroup::parameter && row.fallback != nullptr)
      text += std::string(" ") + row.option + "=" + row.fallback;
  text +=
      " unless given, and --motif-prior=mixed for\n"
      "  one protein; every option below applies as well.\n"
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
      "Options (anywhere on the line, each once in the named form):\n";
  // Sets the order of the groups in the help; inside a group the table's order holds. The
  // parameter group is absent because it was printed first.
  for (const OptionGroup group : {OptionGroup::input, OptionGroup::output, OptionGroup::search,
                                  OptionGroup::significance, OptionGroup::information})
    for (const OptionRow& row : kOptions)
      if (row.group == group) text += helpLines(row);
  return text;
}

}  // namespace kelvor
