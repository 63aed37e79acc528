#pragma once
// Pieces shared by the SVG pictures: coordinates printed short and locale-free.
#include <string>

namespace kelvor {

// value with at most `decimals` decimals, trailing zeros dropped ("12.5", "-3", "0.07");
// non-finite values print as 0.
std::string svgNumber(double value, int decimals = 2);

}  // namespace kelvor
