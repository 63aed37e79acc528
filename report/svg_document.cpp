/*
 * Helpers for writing SVG and HTML as text: short numbers, escaped strings, round axis steps and
 * the trimming of a whole SVG document for use inside a page. They keep no state and return new
 * values. markupText relies on utf8Length to tell which bytes above ASCII may pass unchanged.
 */
#include "report/svg_document.h"

#include <cmath>
#include <cstdio>

namespace kelvor {

std::string svgNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string shortened = text;
  // Zeros are stripped just behind a decimal point; without this test "100" would shrink to "1".
  if (shortened.find('.') != std::string::npos) {
    while (shortened.back() == '0') shortened.pop_back();
    if (shortened.back() == '.') shortened.pop_back();
  }
  // -0.001 with 2 decimals prints as "-0.00" and is stripped to "-0".
  if (shortened == "-0") shortened = "0";
  return shortened;
}

namespace {

// Length of the valid UTF-8 sequence starting at text[x], or 0.
std::size_t utf8Length(const std::string& text, std::size_t x) {
  const unsigned char c = static_cast<unsigned char>(text[x]);
  std::size_t length = 0;
  unsigned int lowest = 0;
  // lowest is the smallest code point that needs this length; a smaller one is an overlong form,
  // refused below.
  if (c >= 0xc2 && c <= 0xdf) length = 2, lowest = 0x80;
  else if (c >= 0xe0 && c <= 0xef) length = 3, lowest = 0x800;
  else if (c >= 0xf0 && c <= 0xf4) length = 4, lowest = 0x10000;
  else return 0;
  if (x + length > text.size()) return 0;
  // Keeps the payload bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for lengths 2, 3 and
  // 4.
  unsigned int code = c & (0x3f >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[x + k]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3f);
  }
  // Refuses overlong forms, values past the end of Unicode and the surrogates, which UTF-8 may not
  // encode.
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string markupText(const std::string& text) {
  std::string safe;
  for (std::size_t x = 0; x < text.size(); ++x) {
    const unsigned char c = static_cast<unsigned char>(text[x]);
    switch (c) {
      case '&': safe += "&amp;"; continue;
      case '<': safe += "&lt;"; continue;
      case '>': safe += "&gt;"; continue;
      case '"': safe += "&quot;"; continue;
      case '\'': safe += "&#39;"; continue;
      default: break;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, x);
      if (length == 0) {
        // One bad byte costs one '?'; the next byte is examined afresh.
        safe += '?';
      } else {
        safe += text.substr(x, length);
        // The loop's own ++x steps over the last byte.
        x += length - 1;
      }
    } else {
      safe += (c < 0x20 && c != '\t') || c == 0x7f ? '?' : static_cast<char>(c);
    }
  }
  return safe;
}

double tickStep(double low, double high, int count) {
  const double raw = (high - low) / count;
  // Example: 0 to 500 with count 8 gives raw 62.5, magnitude 10 and norm 6.25, so the step is 50.
  // A norm of 7 or more moves up to the next power of ten.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  return (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * magnitude;
}

std::string inlineSvg(const std::string& document) {
  std::string svg = document;
  // rfind with position 0 tests for a prefix. Without a newline, npos + 1 wraps to 0 and nothing
  // is erased.
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);
  const std::string ns = " xmlns=\"http://www.w3.org/2000/svg\"";
  const std::size_t at = svg.find(ns);
  if (at != std::string::npos) svg.erase(at, ns.size());
  return svg;
}

}  // namespace kelvor
