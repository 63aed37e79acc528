#pragma once
// Pieces shared by the SVG pictures: coordinates printed short and locale-free, the
// letter glyph boxes of the logo font, and writing a picture file completely.
#include <string>

// value with at most `decimals` decimals, trailing zeros dropped ("12.5", "-3", "0.07");
// non-finite values print as 0.
std::string svgNumber(double value, int decimals = 2);

// Writes text to path, replacing the file. Throws RunError naming `what` (e.g. "logo")
// and the path when the file cannot be created or written completely.
void writeSvgFile(const std::string& path, const std::string& text, const std::string& what);
