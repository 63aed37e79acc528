#include "report/trace_output.h"

#include <charconv>
#include <string>

namespace kelvor {

namespace {

// Doubles in their shortest text that reads back to the same value, integers in decimal:
// a long run's trace is formatted in a fraction of the time a stream takes.
template <typename T>
void appendNumber(std::string& text, T value) {
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, end.ptr);
}

}  // namespace

void writeTrace(const std::vector<TraceRow>& rows, std::ostream& out) {
  std::string text = "state\tlogPosterior\tmaxLogPosterior\ttotalCopies\ttotalGaps\tinformation\n";
  constexpr std::size_t chunk = 1 << 20;
  text.reserve(chunk + 256);
  for (const TraceRow& row : rows) {
    appendNumber(text, row.iteration);
    text += '\t';
    appendNumber(text, row.logPosterior);
    text += '\t';
    appendNumber(text, row.maxLogPosterior);
    text += '\t';
    appendNumber(text, row.totalCopies);
    text += '\t';
    appendNumber(text, row.totalGaps);
    text += '\t';
    appendNumber(text, row.information);
    text += '\n';
    if (text.size() >= chunk) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace kelvor
