#pragma once
// Messages for a terminal: standard error receives record names and paths from the input, and
// a control byte among them (ESC, BEL, a carriage return) would drive the terminal (set its
// title, ring, overwrite a line). A buffer that writes every control byte as text.
//
// Escaped as \xHH (lower-case hex): every byte below 0x20 but the line feed, DEL, the C1
// controls U+0080 .. U+009F in UTF-8 (written as their two bytes, \xc2\x9b), and every byte
// of 0x80 .. 0xFF that is not part of a well-formed UTF-8 sequence within one write (a lone
// 0x9b is CSI on an 8-bit terminal). Other UTF-8 text passes as it is.
#include <streambuf>
#include <string>

namespace kelvor {

// text with its control bytes escaped as above.
std::string escapedControls(const std::string& text);

// Passes what it is given to target, escaped as above, at once (no buffering of its own), so
// that it keeps target's flushing and may be written from several threads as target may.
struct EscapingBuffer : std::streambuf {
  explicit EscapingBuffer(std::streambuf* target) : target(target) {}
  std::streambuf* target;

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;
};

}  // namespace kelvor
