/*
 * Loads a page in headless Chromium twice, once for a screenshot and once for the DOM that
 * results, then gives the page and both results to a Python script. The script's keyword lines are
 * read back into a PageCheck. Tests ask browserMissing first and skip the browser part when it
 * returns a reason.
 */
#include "page_check.h"

#include <cstdlib>
#include <sstream>

#include "test_support.h"

namespace {

// The browser with nothing of its own running besides the page: a fresh profile, every host
// name resolving to nothing, no background fetches.
std::string browserCommand(const std::string& profile, const std::string& page) {
  return "chromium --headless --disable-gpu --no-sandbox --user-data-dir=" + shellQuote(profile) +
         " --host-resolver-rules='MAP * ~NOTFOUND' --no-first-run --no-default-browser-check"
         " --disable-background-networking --disable-component-update --disable-sync --disable-extensions"
         " --hide-scrollbars --mute-audio " +
         shellQuote("file://" + page);
}

}  // namespace

std::string browserMissing() {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0)
    return "chromium is not installed (apt-get install chromium): the page is not loaded in a browser";
  // Asks the same interpreter that checkPage runs, since html5lib in another Python would not
  // help.
  if (std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") != 0)
    return "html5lib is not installed (apt-get install python3-html5lib): the page is not parsed";
  return "";
}

// The timeout holds for each of the three commands, not for their sum. If a browser run fails, the
// function returns early with that run's log as the message and status left at its initial value.
PageCheck checkPage(const std::string& path, int width, int height, int timeoutSeconds) {
  const TemporaryFolder folder;
  PageCheck check;
  const std::string size = " --window-size=" + std::to_string(width) + "," + std::to_string(height);
  const std::string shot = folder / "screen.png", dom = folder / "dom.html";
  if (runShell(browserCommand(folder / "profile", path) + size + " --screenshot=" + shellQuote(shot) + " >" +
                   shellQuote(folder / "shot.log") + " 2>&1",
               timeoutSeconds) != 0) {
    check.message = "the screenshot failed: " + readFile(folder / "shot.log");
    return check;
  }
  // Standard output is the DOM itself here, so the browser's messages go to a separate log.
  if (runShell(browserCommand(folder / "profile", path) + " --dump-dom >" + shellQuote(dom) + " 2>" +
                   shellQuote(folder / "dom.log"),
               timeoutSeconds) != 0) {
    check.message = "the DOM dump failed: " + readFile(folder / "dom.log");
    return check;
  }
  check.status = runShell("/usr/bin/python3 '" + std::string(KELVOR_SOURCE_DIR) + "/tests/report/check_page.py' " +
                              shellQuote(path) + " " + shellQuote(dom) + " " + shellQuote(shot) + " >" +
                              shellQuote(folder / "checked") + " 2>&1",
                          timeoutSeconds);
  check.message = readFile(folder / "checked");
  std::istringstream lines(check.message);
  for (std::string word; lines >> word;) {
    if (word == "parse") {
      lines >> word;
      check.parsed = word == "ok";
      // Drops the rest of the line so that its words are not taken for keywords.
      std::getline(lines, word);
    } else if (word == "external") {
      lines >> check.external;
    } else if (word == "page" || word == "dom") {
      // The target is chosen before the next read, which overwrites word with the labels in front
      // of the numbers.
      ElementCounts& counts = word == "page" ? check.page : check.dom;
      lines >> word >> counts.rows >> word >> counts.copies >> word >> counts.traces;
    } else if (word == "size") {
      lines >> check.width >> check.height;
    } else if (word == "inked") {
      lines >> check.inked;
    } else if (word == "colours") {
      lines >> check.colours;
    } else {
      std::getline(lines, word);
    }
  }
  return check;
}
