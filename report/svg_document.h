#pragma once
// Pieces shared by the SVG pictures and the HTML page: coordinates printed short and
// locale-free, text made safe for markup, axis steps.
#include <string>

namespace kelvor {

// value with at most `decimals` decimals, trailing zeros dropped ("12.5", "-3", "0.07");
// non-finite values print as 0.
std::string svgNumber(double value, int decimals = 2);

// text for XML or HTML content and attribute values: & < > " ' escaped; bytes that are not
// valid UTF-8 and control characters (but tab) become '?', which an XML parser refuses else.
std::string markupText(const std::string& text);

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks over low .. high
// (high > low).
double tickStep(double low, double high, int count);

// The document without its XML declaration and namespace, for inline use in an HTML page
// (where the svg element needs neither).
std::string inlineSvg(const std::string& document);

}  // namespace kelvor
