#pragma once
// The one rule by which every number of the command line is read, in both forms and for every
// option: a number is the whole text, blanks (spaces, tabs, line ends) around it allowed.
//  - A whole number: an optional sign, then decimal digits only: 7, +5, " 12 ", -3.
//  - A real number: an optional sign, decimal digits with at most one '.', at least one digit,
//    then optionally an exponent (e or E, an optional sign, digits): 0.5, +.5, 1e-3, 2.5E0.
// Anything else is no number: 12abc, 2.9 or 1e3 as a whole number, 1,000, 0x10, 0.5abc, inf,
// nan, an empty text, a NUL byte inside.
#include <string>

namespace kelvor {

enum class IntegerText { integer, notInteger, tooLarge };

// Reads text as a whole number. Sets value for IntegerText::integer; tooLarge when the
// digits do not fit a 32-bit int.
IntegerText readInteger(const std::string& text, int& value);

// The same for the range of a long long less a little: tooLarge beyond +-(2^62).
IntegerText readWholeNumber(const std::string& text, long long& value);

// Reads text as a real number; false when it is none. A real number too large for a double
// reads as an infinity (1e400), one too small as 0 or a denormal: callers check the range.
bool readRealNumber(const std::string& text, double& value);

// The shortest decimal text (at most 17 significant digits) that reads back as value.
std::string exactText(double value);

}  // namespace kelvor
