/*
 * Formats the rows of a width scan as lines of text: a heading, column titles, one line per width,
 * then up to two notes about the chosen width. The caller prints them; chosen must be an index
 * into rows.
 */
#include "report/width_scan.h"

#include <cstdio>

namespace kelvor {

std::vector<std::string> widthScanLines(const std::vector<WidthRow>& rows, int chosen) {
  std::vector<std::string> lines;
  // The first row decides for the whole table, so the title and the rows agree on whether p-values
  // appear.
  const bool withP = !rows.empty() && !std::isnan(rows[0].pEmpirical);
  char text[160];
  lines.push_back("KELVOR: width scan " + std::to_string(rows.front().width) + "-" + std::to_string(rows.back().width) +
                  " (criterion: best score less the copies' prior, C ln Epsilon_1); the chosen width's run is reported");
  std::snprintf(text, sizeof text, "KELVOR: %6s %14s %7s %14s%s", "width", "best score", "copies", "criterion",
                withP ? "  p (empirical, fit)" : "");
  lines.push_back(text);
  for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
    const WidthRow& row = rows[k];
    std::snprintf(text, sizeof text, "KELVOR: %6d %14.4f %7d %14.4f", row.width, row.score, row.copies, row.criterion);
    std::string line = text;
    if (withP) {
      // The buffer can be reused because its earlier text was already copied into line.
      std::snprintf(text, sizeof text, "  %.4g, ", row.pEmpirical);
      line += text;
      std::snprintf(text, sizeof text, "%.3g", row.pFit);
      line += std::isnan(row.pFit) ? "no fit" : text;
    }
    if (k == chosen) line += "  <- chosen";
    lines.push_back(line);
  }
  const WidthRow& pick = rows[chosen];
  if (criterionIsAReading(pick)) {
    std::snprintf(text, sizeof text, "%.4f, above its own search's %.4f", pick.readAs, pick.own);
    lines.push_back("KELVOR: note: width " + std::to_string(pick.width) + "'s criterion is width " +
                    std::to_string(pick.readFrom) + "'s best state read as copies of " + std::to_string(pick.width) +
                    " letters (" + text + "): that state is reported (the chains' lines are width " +
                    std::to_string(pick.width) + "'s own)");
  }
  // The chosen row itself is excluded by the strict comparison, since its width divides itself.
  // For a chosen width of 5, widths 10 and 15 are candidates and 12 is not (12 % 5 = 2). The first
  // close multiple in row order ends the loop, so at most one such note appears.
  for (const WidthRow& row : rows)
    if (row.width > pick.width && row.width % pick.width == 0 && row.criterion >= pick.criterion - kCloseWidth) {
      lines.push_back("KELVOR: note: width " + std::to_string(row.width) + ", a multiple of " + std::to_string(pick.width) +
                      ", scores within " + std::to_string(static_cast<int>(kCloseWidth)) +
                      " nats: the unit may be a " + std::to_string(row.width) + "-letter one of similar parts");
      break;
    }
  return lines;
}

}  // namespace kelvor
