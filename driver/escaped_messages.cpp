#include "driver/escaped_messages.h"

namespace kelvor {

namespace {

// Bytes from `at` that form one plain character: 1 for a printable ASCII byte or the line
// feed, 2 to 4 for a well-formed UTF-8 sequence that is not a C1 control; 0 for a byte to
// escape.
std::size_t plainLength(const unsigned char* text, std::size_t left) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return (lead >= 0x20 && lead != 0x7f) || lead == '\n' ? 1 : 0;
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (length == 0 || length > left) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((text[k] & 0xc0) != 0x80) return 0;
  return lead == 0xc2 && text[1] < 0xa0 ? 0 : length;
}

std::string escapedByte(unsigned char byte) {
  static const char* const hex = "0123456789abcdef";
  return std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
}

}  // namespace

std::string escapedControls(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string escaped;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t plain = plainLength(bytes + at, text.size() - at);
    if (plain == 0) {
      escaped += escapedByte(bytes[at++]);
    } else {
      escaped.append(text, at, plain);
      at += plain;
    }
  }
  return escaped;
}

int EscapingBuffer::overflow(int c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EscapingBuffer::xsputn(const char* text, std::streamsize count) {
  const std::string escaped = escapedControls(std::string(text, static_cast<std::size_t>(count)));
  const auto size = static_cast<std::streamsize>(escaped.size());
  return target->sputn(escaped.data(), size) == size ? count : 0;
}

int EscapingBuffer::sync() { return target->pubsync(); }

}  // namespace kelvor
