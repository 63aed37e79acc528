#pragma once
// Loading an HTML page in a real browser (headless Chromium, Debian package chromium) from
// disk with the network cut off, and reading back what it shows, through
// tests/report/check_page.py (needs /usr/bin/python3 with html5lib, python3-html5lib).
#include <string>

struct ElementCounts {
  int rows = -1, copies = -1, traces = -1;  // classes maprow, copy, chain-trace
};

struct PageCheck {
  int status = -1;      // 0 checked; anything else: the browser or the checker failed (message)
  std::string message;  // the checker's whole output, or what failed
  bool parsed = false;  // the page parses as HTML5 without an error
  int external = -1;    // references to anything outside the file
  ElementCounts page, dom;
  int width = 0, height = 0;  // of the screenshot
  long inked = 0;             // its pixels that are not white
  int colours = 0;            // its distinct colours
};

// "" when Chromium and html5lib are both there, else why the page is not checked.
std::string browserMissing();

// Loads the page at path (an absolute path) in a window of width x height, takes a screenshot,
// dumps its DOM, and checks the three. Every run of the browser stops after timeoutSeconds.
PageCheck checkPage(const std::string& path, int width, int height, int timeoutSeconds = 60);

#define SKIP_WITHOUT_BROWSER()                       \
  do {                                               \
    const std::string missing = browserMissing();    \
    if (!missing.empty()) GTEST_SKIP() << missing;   \
  } while (false)
