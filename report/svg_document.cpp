#include "report/svg_document.h"

#include <cmath>
#include <cstdio>

namespace kelvor {

std::string svgNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string shortened = text;
  if (shortened.find('.') != std::string::npos) {
    while (shortened.back() == '0') shortened.pop_back();
    if (shortened.back() == '.') shortened.pop_back();
  }
  if (shortened == "-0") shortened = "0";
  return shortened;
}

}  // namespace kelvor
