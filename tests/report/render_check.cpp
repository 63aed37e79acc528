/*
 * Looks for the programs that drawing an SVG needs, and measures a picture by writing it to a
 * temporary folder, running render_svg.py on it through the shell and reading the words the script
 * prints into a Rendering.
 */
#include "render_check.h"

#include <cstdlib>
#include <sstream>

#include "test_support.h"

std::string rendererMissing() {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
    return "rsvg-convert is not installed (apt-get install librsvg2-bin): SVG rendering not checked";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0)
    return "python3 is not installed: rendered SVG pixels not checked";
  return "";
}

Rendering renderSvg(const std::string& svg, const std::vector<std::string>& colours) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/picture.svg", svg);
  std::string command = std::string("python3 '") + KELVOR_SOURCE_DIR + "/tests/report/render_svg.py' '" + dir +
                        "/picture.svg' '" + dir + "/picture.png'";
  // The quotes keep the # of a colour from starting a shell comment.
  for (const std::string& colour : colours) command += " '" + colour + "'";
  command += " >'" + dir + "/measured' 2>&1";
  Rendering rendering;
  rendering.status = runShell(command, 60);
  rendering.message = readFile(dir + "/measured");
  std::istringstream lines(rendering.message);
  std::string word;
  while (lines >> word) {
    if (word == "size") {
      lines >> rendering.width >> rendering.height;
    } else if (word == "inked") {
      lines >> rendering.inked;
    } else if (word == "colour") {
      std::string colour;
      ColourBox box;
      lines >> colour >> box.count >> box.x0 >> box.x1 >> box.y0 >> box.y1;
      rendering.colours[colour] = box;
    } else {
      // A line that begins with an unknown word is dropped whole, so error text mixed in by 2>&1
      // does not stop the reading.
      std::getline(lines, word);
    }
  }
  return rendering;
}
