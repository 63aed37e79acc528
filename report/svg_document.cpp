#include "report/svg_document.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "data/run_error.h"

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

void writeSvgFile(const std::string& path, const std::string& text, const std::string& what) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) throw RunError("cannot create the " + what + " file '" + path + "': " + std::strerror(errno));
  file << text;
  file.close();
  if (!file) throw RunError("the " + what + " file '" + path + "' could not be written completely");
}
