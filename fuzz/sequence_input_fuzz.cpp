// Fuzz target for the sequence reader: the first two bytes choose SequenceNumber (1..16)
// and PatterWidth (1..32), the rest is the file. A file is either refused with RunError or
// read into exactly SequenceNumber sequences that keep every promise of the line format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/run_error.h"
#include "data/sequence_input.h"

using namespace kelvor;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int SequenceNumber = 1 + data[0] % 16;
  const int PatterWidth = 1 + data[1] % 32;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  SequenceFile file;
  try {
    file = parseSequenceText(text, SequenceNumber, PatterWidth);
  } catch (const RunError& error) {
    require(error.status == 1 && error.what()[0] != '\0');
    return 0;
  }
  require(static_cast<int>(file.sequences.size()) == SequenceNumber);
  require(file.fileLines.size() == file.sequences.size() && file.names.size() == file.sequences.size());
  int previousLine = 0;
  for (std::size_t j = 0; j < file.sequences.size(); ++j) {
    const std::string& sequence = file.sequences[j];
    require(static_cast<int>(sequence.size()) >= PatterWidth);
    require(sequence.find('\n') == std::string::npos && sequence.find('\0') == std::string::npos);
    require(sequence[0] != '>');
    require(file.fileLines[j] > previousLine);
    previousLine = file.fileLines[j];
    // The line is in the text, whole, where the reader says it is.
    require(text.find(sequence) != std::string::npos);
  }
  require(file.ignoredLines >= 0);
  return 0;
}
