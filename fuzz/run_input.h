#pragma once
// One fuzz input as a whole short run; shared by the fuzz target and the test that replays
// the inputs it once crashed on. The first byte chooses the form:
//  - 'P' (picked): each number is drawn from values at the edges of its range (0, 1, the
//    int limits, 1e-300, 1e300, ...) or made from the input's bytes, which are taken from
//    the end; the bytes left at the front are the sequence file;
//  - anything else (text): an argument line, a NUL byte, and the sequence file; the
//    arguments (split at blanks) go to parseCommandLine as they are.
// Either way the run reads the file from inputPath and writes its report to /dev/null,
// with the iterations and the unit width bounded so that one input stays a few
// milliseconds. Options that write files are dropped before parsing; --fasta, --chains,
// --threads, --search, --strands, --motif-prior and the named form's values are kept, the chains bounded to 1 .. 3 on
// 1 .. 2 threads (1 by default). A named-form line is completed from the file first.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "driver/command_line.h"
#include "driver/kelvor.h"
#include "driver/named_form.h"

namespace fuzzinput {

using namespace kelvor;

// Bytes taken from the end for choices, the front left for the file.
struct ByteSource {
  const std::uint8_t* data;
  std::size_t size;

  unsigned byte() {
    if (size == 0) return 0;
    return data[--size];
  }
  std::uint64_t bits(int bytes) {
    std::uint64_t value = 0;
    for (int k = 0; k < bytes; ++k) value = (value << 8) | byte();
    return value;
  }
  bool flag() { return byte() & 1; }
  int inRange(int lowest, int highest) {
    return lowest + static_cast<int>(byte() % static_cast<unsigned>(highest - lowest + 1));
  }
  template <typename T>
  T pick(std::initializer_list<T> values) {
    return values.begin()[byte() % values.size()];
  }
  std::string rest() { return std::string(reinterpret_cast<const char*>(data), size); }
};

inline std::string pickInteger(ByteSource& bytes, std::initializer_list<long long> edges) {
  if (bytes.flag()) return std::to_string(static_cast<std::int32_t>(bytes.bits(4)));
  return std::to_string(bytes.pick(edges));
}

inline std::string pickReal(ByteSource& bytes) {
  if (bytes.flag()) {
    const std::uint64_t raw = bytes.bits(8);
    double value;
    std::memcpy(&value, &raw, sizeof value);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }
  return bytes.pick<const char*>({"0.5", "1", "2", "1e-300", "1e300", "4.9e-324", "1.7976931348623157e308", "0",
                                  "-1", "nan", "inf", "1e-3", "7"});
}

inline std::vector<std::string> pickedArguments(ByteSource& bytes, std::string& fileText) {
  std::vector<std::string> arguments = {"in", "out", bytes.flag() ? "1" : "0",
                                        std::to_string(bytes.inRange(1, 6)), std::to_string(bytes.inRange(1, 8))};
  arguments.push_back(pickInteger(bytes, {1, 2, 3, 5, 10, 1000, INT_MAX - 1, INT_MAX, 0, -1}));
  arguments.push_back(pickInteger(bytes, {0, 1, 2, 5, 100, 65535, INT_MAX - 1, INT_MAX, -1}));
  arguments.push_back(pickReal(bytes));
  arguments.push_back(pickReal(bytes));
  arguments.push_back(std::to_string(bytes.inRange(1, 25)));
  arguments.push_back(pickInteger(bytes, {0, 1, 2, -1, INT_MIN}));
  arguments.push_back("--seed=" + std::to_string(bytes.bits(4)));
  fileText = bytes.rest();
  return arguments;
}

inline std::vector<std::string> splitArguments(const std::string& text) {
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

inline bool safeOption(const std::string& argument) {
  if (argument.rfind("--", 0) != 0 || argument == "--fasta" || argument == "--help" || argument == "--version")
    return true;
  for (const char* kept : {"--seed", "--chains", "--threads", "--search", "--strands", "--motif-prior", "--type",
                           "--sequences", "--width", "--copies", "--gap", "--epsilon1", "--epsilon2", "--iterations",
                           "--mode"})
    if (argument.rfind(kept, 0) == 0) return true;
  return false;
}

// What became of one input.
enum class Outcome { notRun, refused, finished };

inline Outcome runInput(const std::uint8_t* data, std::size_t size, const std::string& inputPath) {
  if (size == 0) return Outcome::notRun;
  std::vector<std::string> arguments;
  std::string fileText;
  if (data[0] == 'P') {
    ByteSource bytes{data + 1, size - 1};
    arguments = pickedArguments(bytes, fileText);
  } else {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t split = all.find('\0');
    fileText = split == std::string::npos ? "" : all.substr(split + 1);
    for (const std::string& argument : splitArguments(all.substr(0, split)))
      if (safeOption(argument)) arguments.push_back(argument);
  }
  // The two paths are inputPath and /dev/null, whatever the input says.
  int positional = 0;
  for (std::string& argument : arguments) {
    if (argument.rfind("--", 0) == 0) continue;
    if (positional == 0) argument = inputPath;
    if (positional == 1) argument = "/dev/null";
    ++positional;
  }

  CommandLine line;
  try {
    line = parseCommandLine(arguments);
  } catch (const RunError&) {
    return Outcome::refused;
  }
  if (line.action != CommandAction::run) return Outcome::notRun;
  RunParameters& run = line.parameters;
  if (run.InputFilePath != inputPath || run.OutputFilePath != "/dev/null") std::abort();
  std::ostream nowhere(nullptr);
  run.IterationNumber = 1 + (run.IterationNumber - 1) % 25;
  if (run.PatterWidth > 8) run.PatterWidth = 1 + run.PatterWidth % 8;
  line.options.search.chains = 1 + (line.options.search.chains - 1) % 3;
  line.options.search.threads = line.options.search.threads == 0 ? 1 : 1 + (line.options.search.threads - 1) % 2;
  {
    std::ofstream input(inputPath, std::ios::binary | std::ios::trunc);
    input << fileText;
  }
  try {
    // The named form takes its type and sequence count from the file.
    SequenceFile input = readRunInput(line);
    completeNamedForm(line, input, nowhere);
    if (!line.options.seedGiven) {
      line.options.seedGiven = true;
      line.options.seed = static_cast<unsigned>(size);
    }
    if (KELVOR(run, line.options, std::move(input), nowhere, nowhere) != 0) std::abort();
  } catch (const RunError& error) {
    if (error.status != 1) std::abort();
    return Outcome::refused;
  }
  return Outcome::finished;
}

}  // namespace fuzzinput
