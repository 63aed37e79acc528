// Fuzz target for a whole short run. The input is an argument line, a NUL byte, and the
// sequence file. The arguments (split at blanks) go to parseCommandLine as they are; a run
// then reads the file from a scratch folder and writes its report to /dev/null, with the
// iterations and the unit width bounded so that one input stays a few milliseconds.
// Options that write files are dropped before parsing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "driver/command_line.h"
#include "driver/kelvor.h"

namespace {

char scratchFolder[] = "/tmp/kelvor_fuzz_XXXXXX";

void removeScratch() {
  ::unlink((std::string(scratchFolder) + "/in.txt").c_str());
  ::rmdir(scratchFolder);
}

// The input file of every run of this process, in a folder of its own removed at exit.
const std::string& scratchInput() {
  static const std::string path = [] {
    if (mkdtemp(scratchFolder) == nullptr) std::abort();
    std::atexit(removeScratch);
    return std::string(scratchFolder) + "/in.txt";
  }();
  return path;
}

std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> arguments;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(' ', begin);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return arguments;
}

bool safeOption(const std::string& argument) {
  return argument.rfind("--", 0) != 0 || argument.rfind("--seed", 0) == 0 || argument == "--fasta" ||
         argument == "--help" || argument == "--version";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t split = all.find('\0');
  const std::string argumentText = all.substr(0, split);
  const std::string fileText = split == std::string::npos ? "" : all.substr(split + 1);

  std::vector<std::string> arguments;
  for (const std::string& argument : splitArguments(argumentText))
    if (safeOption(argument)) arguments.push_back(argument);
  // The two paths are the fuzzer's scratch file and /dev/null, whatever the input says.
  int positional = 0;
  for (std::string& argument : arguments) {
    if (argument.rfind("--", 0) == 0) continue;
    if (positional == 0) argument = scratchInput();
    if (positional == 1) argument = "/dev/null";
    ++positional;
  }

  CommandLine line;
  try {
    line = parseCommandLine(arguments);
  } catch (const RunError&) {
    return 0;
  }
  if (line.action != CommandAction::run) return 0;
  RunParameters& run = line.parameters;
  if (run.InputFilePath != scratchInput() || run.OutputFilePath != "/dev/null") std::abort();
  run.IterationNumber = 1 + (run.IterationNumber - 1) % 25;
  if (run.PatterWidth > 8) run.PatterWidth = 1 + run.PatterWidth % 8;
  if (!line.options.seedGiven) {
    line.options.seedGiven = true;
    line.options.seed = static_cast<unsigned>(size);
  }
  line.options.chains = 1;

  {
    std::ofstream input(scratchInput(), std::ios::binary | std::ios::trunc);
    input << fileText;
  }
  std::ostream nowhere(nullptr);
  try {
    KELVOR(run, line.options, nowhere, nowhere);
  } catch (const RunError& error) {
    if (error.status != 1) std::abort();
  }
  return 0;
}
