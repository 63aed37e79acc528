/*
 * Draws the report's sequences as one SVG picture, a row per sequence on a common scale of
 * letters. sequenceMapSvg first fixes the geometry, because the width of the name column decides
 * where the plot begins, then writes the title, the colour legend, the scale and the rows. Within
 * a row the segment lies over the sequence line and the copies over the segment, coloured by
 * logOddsColour relative to the best possible unit, as the legend is. The rows share one forward
 * walk through report.copies, which must therefore be grouped by sequence in row order.
 */
#include "report/sequence_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <sstream>

#include "report/interchange.h"
#include "report/svg_document.h"

namespace kelvor {

namespace {

constexpr double kNameLeft = 8.0;       // no name starts left of this
constexpr double kNameRight = 170.0;    // names end here, or further right for wider names
constexpr double kWidestNames = 360.0;  // the name column at its widest; longer names are cut
// The right margin holds the presence p-values, which start 8 pixels beyond the plot.
constexpr double kPlotGap = 10.0, kPlotWidth = 700.0, kRightMargin = 80.0;
// The top band has to hold the title, the legend (down to about y = 31) and the scale, whose line
// lies at y = 56.
constexpr double kTop = 64.0, kBottom = 12.0;
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";
// Grey for copies whose score is not above 0, kept off the ramp so that they do not look like weak
// evidence.
constexpr const char* kNoEvidence = "#9aa3ad";

struct Rgb {
  double r, g, b;
};
// Pale yellow to dark red.
constexpr Rgb kRamp[] = {{255, 237, 160}, {254, 178, 76}, {240, 59, 32}, {128, 0, 38}};
constexpr int kRampStops = sizeof kRamp / sizeof kRamp[0];

// Rows shrink as their number grows: 30 rows take 660 pixels and 150 take 2100. The font follows
// in sequenceMapSvg, 12 pixels for the two taller rows and 8 for the lowest.
double rowHeight(int N) { return N <= 30 ? 22.0 : N <= 150 ? 14.0 : 9.0; }

// digits counts significant digits, not decimals: 0.000123456 with 3 gives 0.000123.
std::string general(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The characters of a UTF-8 text: where each begins.
std::vector<std::size_t> characterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte letter adds one
  // entry, at its first byte.
  for (std::size_t x = 0; x < text.size(); ++x)
    if ((static_cast<unsigned char>(text[x]) & 0xc0) != 0x80) starts.push_back(x);
  return starts;
}

// A generous estimate of a character's advance in ems, in the map's fonts: wide capitals,
// other capitals, narrow letters and marks, the rest; a character beyond ASCII as a full em.
double characterEms(unsigned char lead) {
  if (lead >= 0x80) return 1.0;
  // The wide letters must be tested before the general rule for capitals, which would give M and W
  // only 0.8.
  if (std::strchr("MWmw@%", lead) != nullptr) return 1.0;
  if (std::strchr("iljtfr.,:;'|!()[] -", lead) != nullptr) return 0.42;
  return lead >= 'A' && lead <= 'Z' ? 0.8 : 0.66;
}

// The estimated width in pixels of characters [from, to) of text at fontSize.
double textWidth(const std::string& text, const std::vector<std::size_t>& starts, std::size_t from, std::size_t to,
                 double fontSize) {
  double ems = 0.0;
  // from and to count characters; starts turns them into byte positions, and the lead byte alone
  // decides the width.
  for (std::size_t c = from; c < to; ++c) ems += characterEms(static_cast<unsigned char>(text[starts[c]]));
  return ems * fontSize;
}

// The name as the map shows it: whole when it fits width pixels at fontSize, else its first
// and last characters around an ellipsis (a little more of the start than of the end), so
// that names differing at either end stay apart. The row's title holds the whole name.
std::string shownName(const std::string& name, double fontSize, double width) {
  const std::vector<std::size_t> starts = characterStarts(name);
  const std::size_t n = starts.size();
  if (textWidth(name, starts, 0, n, fontSize) <= width) return name;
  const double room = width - fontSize;  // the ellipsis takes an em
  std::size_t head = 0, tail = 0;        // characters kept at each end
  while (head + tail < n) {
    // The kept counts (head, tail) grow as 1,0; 1,1; 2,1; 3,1; 3,2; 4,2; 4,3; 5,3; 6,3; 6,4.
    const bool atHead = 2 * head <= 3 * tail + 1;  // about three of the start for two of the end
    const std::size_t h = head + (atHead ? 1 : 0), t = tail + (atHead ? 0 : 1);
    // The loop ends at the first character that does not fit, even if a narrower one at the other
    // end would. If not even one fits, the ellipsis stands alone.
    if (textWidth(name, starts, 0, h, fontSize) + textWidth(name, starts, n - t, n, fontSize) > room) break;
    head = h;
    tail = t;
  }
  // Cutting at entries of starts never splits a multi-byte character. The two conditions keep the
  // index below n, since starts has no entry for the end of the text.
  return name.substr(0, head < n ? starts[head] : name.size()) + "\u2026" +
         (tail > 0 ? name.substr(starts[n - tail]) : std::string());
}

// Where the names of the first N sequences end: kNameRight, or further right as the widest
// needs, up to kWidestNames of column.
double namesRight(const ReportModel& report, int N, double fontSize) {
  double widest = 0.0;
  for (int j = 0; j < N; ++j) {
    const std::string& name = report.names[j];
    const std::vector<std::size_t> starts = characterStarts(name);
    widest = std::max(widest, textWidth(name, starts, 0, starts.size(), fontSize));
  }
  // A widest name of 100 pixels leaves the edge at 170, one of 200 moves it to 208, and one of 500
  // stops at 368 and is then shortened by shownName.
  return kNameLeft + std::max(kNameRight - kNameLeft, std::min(kWidestNames, widest));
}

void drawScale(std::ostringstream& svg, double plotLeft, double scale, int longest) {
  const double y = kTop - 8.0;
  svg << "<g stroke=\"#000\" stroke-width=\"1\">\n<line x1=\"" << svgNumber(plotLeft) << "\" y1=\"" << svgNumber(y)
      << "\" x2=\"" << svgNumber(plotLeft + longest * scale) << "\" y2=\"" << svgNumber(y) << "\"/>\n";
  // Ticks and labels belong to groups with different styles, so the labels are collected here and
  // written once the tick group is closed.
  std::ostringstream labels;
  // Ticks less than one letter apart would mark positions between letters, hence the lower bound
  // of 1.
  const double step = std::max(1.0, tickStep(0.0, static_cast<double>(longest), 8));
  // The small tolerance keeps the last tick when repeated addition ends slightly above longest.
  // Tick t lies at the right edge of letter t, since letter 1 begins at 0.
  for (double t = 0.0; t <= longest + 1e-9; t += step) {
    const double x = plotLeft + t * scale;
    svg << "<line x1=\"" << svgNumber(x) << "\" y1=\"" << svgNumber(y - 4.0) << "\" x2=\"" << svgNumber(x)
        << "\" y2=\"" << svgNumber(y) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(x) << "\" y=\"" << svgNumber(y - 7.0) << "\" text-anchor=\"middle\">"
           << svgNumber(t, 0) << "</text>\n";
  }
  svg << "</g>\n<g font-size=\"10\" fill=\"#000\">\n" << labels.str() << "</g>\n";
}

void drawLegend(std::ostringstream& svg, double plotLeft, double best) {
  const double x0 = plotLeft + 380.0, y = 10.0, step = 24.0;
  const int boxes = 8;
  svg << "<g font-size=\"10\" fill=\"#000\">\n<text x=\"" << svgNumber(x0 - 6.0) << "\" y=\"" << svgNumber(y + 9.0)
      << "\" text-anchor=\"end\">copy log-odds</text>\n"
      << "<rect x=\"" << svgNumber(x0) << "\" y=\"" << svgNumber(y) << "\" width=\"" << svgNumber(step - 2.0)
      << "\" height=\"10\" fill=\"" << kNoEvidence << "\"/>\n"
      << "<text x=\"" << svgNumber(x0 + step / 2.0 - 1.0) << "\" y=\"" << svgNumber(y + 21.0)
      << "\" text-anchor=\"middle\">&#8804;0</text>\n";
  // Each box shows the colour at its middle: the first of the eight stands for 1/16 of best, the
  // last for 15/16. Taking it from logOddsColour keeps the legend in step with the copies.
  for (int k = 0; k < boxes; ++k) {
    const double x = x0 + step * (k + 1) + 6.0;
    svg << "<rect x=\"" << svgNumber(x) << "\" y=\"" << svgNumber(y) << "\" width=\"" << svgNumber(step)
        << "\" height=\"10\" fill=\"" << logOddsColour(best * (k + 0.5) / boxes, best) << "\"/>\n";
  }
  const double left = x0 + step + 6.0, right = left + step * boxes;
  svg << "<text x=\"" << svgNumber(left) << "\" y=\"" << svgNumber(y + 21.0) << "\" text-anchor=\"middle\">0</text>\n"
      << "<text x=\"" << svgNumber(right) << "\" y=\"" << svgNumber(y + 21.0) << "\" text-anchor=\"middle\">"
      << general(best, 3) << " (best unit)</text>\n</g>\n";
}

}  // namespace

std::string logOddsColour(double score, double best) {
  // Written as negations so that NaN also takes the grey instead of reaching the index
  // computation.
  if (!(score > 0.0) || !(best > 0.0)) return kNoEvidence;
  // t runs from 0 to 3 over the four stops. Score 5 against best 10 gives t = 1.5, so k = 1 and f
  // = 0.5, halfway between the second and third stop: #f77736.
  const double t = std::min(1.0, score / best) * (kRampStops - 1);
  // At score >= best t is 3; holding k at 2 with f = 1 gives the last stop without reading past
  // the end of kRamp.
  const int k = std::min(kRampStops - 2, static_cast<int>(t));
  const double f = t - k;
  const Rgb& a = kRamp[k];
  const Rgb& b = kRamp[k + 1];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(a.r + f * (b.r - a.r))),
                static_cast<int>(std::lround(a.g + f * (b.g - a.g))),
                static_cast<int>(std::lround(a.b + f * (b.b - a.b))));
  return text;
}

// A negative sequences draws every row. copies limits only the copy boxes, counted over the whole
// report; the rows and their segments are still drawn in full.
std::string sequenceMapSvg(const ReportModel& report, int sequences, std::size_t copies) {
  const int N = sequences < 0 ? report.N : std::min(sequences, report.N), W = report.W;
  const std::size_t drawnCopies = std::min(copies, report.copies.size());
  const double h = rowHeight(N);
  const double fontSize = std::min(12.0, h - 1.0);
  const double height = kTop + N * h + kBottom;
  const double nameRight = namesRight(report, N, fontSize);
  const double plotLeft = nameRight + kPlotGap, plotRight = plotLeft + kPlotWidth;
  const double width = plotRight + kRightMargin;
  // Starting at 1 keeps the division for scale defined when there are no rows or only empty
  // sequences.
  int longest = 1;
  for (int j = 0; j < N; ++j) longest = std::max(longest, report.sequenceLength[j]);
  const double scale = (plotRight - plotLeft) / longest;
  const double best = bestUnitLogOdds(report);
  // Empty when there are no presence p-values; the rows then leave out both the column and the
  // mention in their titles.
  const std::vector<double>& presence = report.significance.presenceP;

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" class=\"sequence-map\" width=\""
      << svgNumber(width) << "\" height=\"" << svgNumber(height) << "\" viewBox=\"0 0 " << svgNumber(width) << " "
      << svgNumber(height) << "\" font-family=\"" << kFontFamily << "\">\n"
      << "<title>Sequence map: " << N << " sequence" << (N == 1 ? "" : "s");
  if (N < report.N) svg << " of " << report.N;
  svg << ", " << report.copies.size() << " copies of a " << W << "-letter unit";
  if (N < report.N || drawnCopies < report.copies.size()) svg << " (the first drawn)";
  svg << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
      << "<text x=\"8\" y=\"20\" font-size=\"14\">Sequence map (positions in letters)</text>\n";
  drawLegend(svg, plotLeft, best);
  drawScale(svg, plotLeft, scale, longest);

  // next is the row's first copy, last the one after its final copy, and drawnLast applies the
  // limit. With a limit of 5 and rows of 4 and 3 copies, the second row has next = 4, last = 7 and
  // drawnLast = 5: one box is drawn, but the segment still reaches to copy 6.
  std::size_t next = 0;
  for (int j = 0; j < N; ++j) {
    const double top = kTop + j * h, middle = top + h / 2.0;
    const int start = report.bestSegmentStart[j];
    std::size_t last = next;
    while (last < report.copies.size() && report.copies[last].sequence == j) ++last;
    const std::size_t drawnLast = std::min(last, drawnCopies);
    // offset + W is both the 0-based end past the segment and its 1-based last letter, so it
    // serves the drawing and the title alike. Copies run left to right on either strand, so the
    // last one ends the segment.
    const int end = last > next ? report.copies[last - 1].offset + W : start + W;
    // Escaped for the titles only. shownName gets the raw name and its result is escaped
    // afterwards, since a cut through an escaped name could split an entity.
    const std::string name = markupText(report.names[j]);
    svg << "<g class=\"maprow\"><title>" << name << ": " << report.sequenceLength[j] << " letters; segment "
        << start + 1 << "-" << end << ", " << report.bestCopyNumber[j] << " cop"
        << (report.bestCopyNumber[j] == 1 ? "y" : "ies");
    if (report.strands == 2) svg << " on the " << strandSign(report, j) << " strand";
    if (!presence.empty()) svg << "; presence p = " << general(presence[j], 3);
    // SVG paints later elements over earlier ones, so the line comes first, then the segment, then
    // the taller copy boxes.
    svg << "</title>\n<text x=\"" << svgNumber(nameRight) << "\" y=\"" << svgNumber(middle + fontSize * 0.35)
        << "\" font-size=\"" << svgNumber(fontSize) << "\" text-anchor=\"end\">"
        << markupText(shownName(report.names[j], fontSize, nameRight - kNameLeft)) << "</text>\n"
        << "<line x1=\"" << svgNumber(plotLeft) << "\" y1=\"" << svgNumber(middle) << "\" x2=\""
        << svgNumber(plotLeft + report.sequenceLength[j] * scale) << "\" y2=\"" << svgNumber(middle)
        << "\" stroke=\"#555\" stroke-width=\"1\"/>\n"
        << "<rect class=\"segment\" x=\"" << svgNumber(plotLeft + start * scale) << "\" y=\""
        << svgNumber(middle - h * 0.18) << "\" width=\"" << svgNumber(std::max(1.0, (end - start) * scale))
        << "\" height=\"" << svgNumber(h * 0.36) << "\" fill=\"#b9c9e4\"/>\n";
    if (report.strands == 2)
      svg << "<text class=\"strand\" x=\"" << svgNumber(plotLeft + start * scale - 2.0) << "\" y=\""
          << svgNumber(middle - h * 0.2) << "\" font-size=\"" << svgNumber(fontSize) << "\" text-anchor=\"end\">"
          << strandSign(report, j) << "</text>\n";
    // At least one pixel, so that copies stay visible on long sequences: with 7000 letters on 700
    // pixels a 6-letter unit would be 0.6 wide. Boxes under 4 pixels get no outline, which would
    // cover much of their colour.
    const double boxWidth = std::max(1.0, W * scale);
    for (; next < drawnLast; ++next) {
      const CopyRecord& copy = report.copies[next];
      svg << "<rect class=\"copy\" x=\"" << svgNumber(plotLeft + copy.offset * scale) << "\" y=\""
          << svgNumber(middle - h * 0.35) << "\" width=\"" << svgNumber(boxWidth) << "\" height=\""
          << svgNumber(h * 0.7) << "\" fill=\"" << logOddsColour(copy.score, best) << "\""
          << (boxWidth >= 4.0 ? " stroke=\"#333\" stroke-width=\"0.5\"" : "") << "><title>" << name << " copy "
          << copy.copy << ": " << copy.offset + 1 << "-" << copy.offset + W << " " << markupText(copy.letters)
          << ", log-odds " << general(copy.score, 4) << ", p-value " << general(copy.pValue, 3)
          << "%</title></rect>\n";
    }
    // Steps over copies left undrawn by the limit; otherwise the next row would start on this
    // row's records and find none of its own.
    next = last;
    // Values up to 0.05 are black, larger ones red.
    if (!presence.empty())
      svg << "<text x=\"" << svgNumber(plotRight + 8.0) << "\" y=\"" << svgNumber(middle + fontSize * 0.35)
          << "\" font-size=\"" << svgNumber(fontSize) << "\" fill=\"" << (presence[j] <= 0.05 ? "#000" : "#b00")
          << "\">p " << general(presence[j], 2) << "</text>\n";
    svg << "</g>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace kelvor
