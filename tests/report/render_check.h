#pragma once
// Rendering an SVG picture for real (rsvg-convert, Debian package librsvg2-bin) and reading
// back what it drew, through tests/report/render_svg.py (needs python3).
#include <map>
#include <string>
#include <vector>

struct ColourBox {
  long count = 0;  // pixels of exactly this colour
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;  // their bounding box, inclusive
};

struct Rendering {
  int status = -1;      // 0 rendered, 2 not well-formed XML, 3 the renderer refused it; -1 stopped (timeout)
  std::string message;  // the checker's whole output
  int width = 0, height = 0;
  long inked = 0;  // pixels that are not white
  std::map<std::string, ColourBox> colours;
};

// "" when rsvg-convert and python3 are both on the PATH, else why rendering is skipped.
std::string rendererMissing();

// Parses, renders and measures svg; colours are "#rrggbb" texts to locate.
Rendering renderSvg(const std::string& svg, const std::vector<std::string>& colours = {});

// In a test body: skips the test, saying why, when the renderer is missing.
#define SKIP_WITHOUT_RENDERER()                                   \
  do {                                                            \
    const std::string missing = rendererMissing();                \
    if (!missing.empty()) GTEST_SKIP() << missing;                \
  } while (false)
