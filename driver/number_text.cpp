/*
 * Reads and writes numbers as whole texts, so that a valid start followed by other characters is
 * refused. Both kinds of reader trim the blanks first; readInteger narrows what readWholeNumber
 * read, and realWord checks the form before strtod converts it. A reader that fails leaves the
 * caller's value as it was.
 */
#include "driver/number_text.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kelvor {

namespace {

// Leaves room for one more step of magnitude * 10 + 9 below the top of a long long.
constexpr long long kWholeLimit = 1LL << 62;

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The text without the blanks around it.
std::string trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// True when word (no blanks around it) is a real number by the rule of number_text.h.
bool realWord(const std::string& word) {
  std::size_t x = 0;
  if (x < word.size() && (word[x] == '+' || word[x] == '-')) ++x;
  int digits = 0;
  for (; x < word.size() && digit(word[x]); ++x) ++digits;
  if (x < word.size() && word[x] == '.')
    for (++x; x < word.size() && digit(word[x]); ++x) ++digits;
  // Refuses '.', '+' and 'e5', which have no digit before the exponent.
  if (digits == 0) return false;
  if (x < word.size() && (word[x] == 'e' || word[x] == 'E')) {
    ++x;
    if (x < word.size() && (word[x] == '+' || word[x] == '-')) ++x;
    const std::size_t exponent = x;
    while (x < word.size() && digit(word[x])) ++x;
    // An exponent mark needs digits after it: 1e and 1e+ are refused.
    if (x == exponent) return false;
  }
  return x == word.size();
}

}  // namespace

IntegerText readWholeNumber(const std::string& text, long long& value) {
  const std::string word = trimmed(text);
  std::size_t x = 0;
  bool negative = false;
  if (x < word.size() && (word[x] == '+' || word[x] == '-')) negative = word[x++] == '-';
  if (x == word.size()) return IntegerText::notInteger;
  long long magnitude = 0;
  bool tooLarge = false;
  for (; x < word.size(); ++x) {
    if (!digit(word[x])) return IntegerText::notInteger;
    // Tested before multiplying, so the product cannot overflow. The loop still runs on, so that a
    // long row of digits ending in x is notInteger rather than tooLarge.
    tooLarge = tooLarge || magnitude > kWholeLimit / 10;
    if (!tooLarge) magnitude = magnitude * 10 + (word[x] - '0');
    tooLarge = tooLarge || magnitude > kWholeLimit;
  }
  if (tooLarge) return IntegerText::tooLarge;
  value = negative ? -magnitude : magnitude;
  return IntegerText::integer;
}

IntegerText readInteger(const std::string& text, int& value) {
  long long whole = 0;
  const IntegerText kind = readWholeNumber(text, whole);
  if (kind != IntegerText::integer) return kind;
  // 3000000000 passes readWholeNumber but is too large here.
  if (whole > INT_MAX || whole < INT_MIN) return IntegerText::tooLarge;
  value = static_cast<int>(whole);
  return IntegerText::integer;
}

bool readRealNumber(const std::string& text, double& value) {
  const std::string word = trimmed(text);
  // strtod alone would also take 0x10, inf, nan and the front of 0.5abc.
  if (!realWord(word)) return false;
  value = std::strtod(word.c_str(), nullptr);
  return true;
}

std::string exactText(double value) {
  char text[40];
  // 0.25 prints as 0.2 with one digit, which reads back differently, and as 0.25 with two.
  // Seventeen digits are enough for every finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace kelvor
