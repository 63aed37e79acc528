#include "report/sequence_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "report/interchange.h"
#include "report/svg_document.h"

namespace kelvor {

namespace {

constexpr double kWidth = 960.0;
constexpr double kNameRight = 170.0;  // names end here
constexpr double kPlotLeft = 180.0, kPlotRight = 880.0;
constexpr double kTop = 64.0, kBottom = 12.0;
constexpr std::size_t kLongestName = 24;  // characters shown; the title holds the whole name
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";
constexpr const char* kNoEvidence = "#9aa3ad";

struct Rgb {
  double r, g, b;
};
// Pale yellow to dark red.
constexpr Rgb kRamp[] = {{255, 237, 160}, {254, 178, 76}, {240, 59, 32}, {128, 0, 38}};
constexpr int kRampStops = sizeof kRamp / sizeof kRamp[0];

double rowHeight(int N) { return N <= 30 ? 22.0 : N <= 150 ? 14.0 : 9.0; }

std::string general(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The first kLongestName characters (UTF-8 characters, not bytes) and an ellipsis.
std::string shortName(const std::string& name) {
  std::size_t characters = 0, x = 0;
  for (; x < name.size(); ++x) {
    if ((static_cast<unsigned char>(name[x]) & 0xc0) == 0x80) continue;
    if (++characters > kLongestName) break;
  }
  return x >= name.size() ? name : name.substr(0, x) + "\u2026";
}

void drawScale(std::ostringstream& svg, double scale, int longest) {
  const double y = kTop - 8.0;
  svg << "<g stroke=\"#000\" stroke-width=\"1\">\n<line x1=\"" << svgNumber(kPlotLeft) << "\" y1=\"" << svgNumber(y)
      << "\" x2=\"" << svgNumber(kPlotLeft + longest * scale) << "\" y2=\"" << svgNumber(y) << "\"/>\n";
  std::ostringstream labels;
  const double step = std::max(1.0, tickStep(0.0, static_cast<double>(longest), 8));
  for (double t = 0.0; t <= longest + 1e-9; t += step) {
    const double x = kPlotLeft + t * scale;
    svg << "<line x1=\"" << svgNumber(x) << "\" y1=\"" << svgNumber(y - 4.0) << "\" x2=\"" << svgNumber(x)
        << "\" y2=\"" << svgNumber(y) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(x) << "\" y=\"" << svgNumber(y - 7.0) << "\" text-anchor=\"middle\">"
           << svgNumber(t, 0) << "</text>\n";
  }
  svg << "</g>\n<g font-size=\"10\" fill=\"#000\">\n" << labels.str() << "</g>\n";
}

void drawLegend(std::ostringstream& svg, double best) {
  const double x0 = 560.0, y = 10.0, step = 24.0;
  const int boxes = 8;
  svg << "<g font-size=\"10\" fill=\"#000\">\n<text x=\"" << svgNumber(x0 - 6.0) << "\" y=\"" << svgNumber(y + 9.0)
      << "\" text-anchor=\"end\">copy log-odds</text>\n"
      << "<rect x=\"" << svgNumber(x0) << "\" y=\"" << svgNumber(y) << "\" width=\"" << svgNumber(step - 2.0)
      << "\" height=\"10\" fill=\"" << kNoEvidence << "\"/>\n"
      << "<text x=\"" << svgNumber(x0 + step / 2.0 - 1.0) << "\" y=\"" << svgNumber(y + 21.0)
      << "\" text-anchor=\"middle\">&#8804;0</text>\n";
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
  if (!(score > 0.0) || !(best > 0.0)) return kNoEvidence;
  const double t = std::min(1.0, score / best) * (kRampStops - 1);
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

std::string sequenceMapSvg(const ReportModel& report) {
  const int N = report.N, W = report.W;
  const double h = rowHeight(N);
  const double fontSize = std::min(12.0, h - 1.0);
  const double height = kTop + N * h + kBottom;
  int longest = 1;
  for (int length : report.sequenceLength) longest = std::max(longest, length);
  const double scale = (kPlotRight - kPlotLeft) / longest;
  const double best = bestUnitLogOdds(report);
  const std::vector<double>& presence = report.significance.presenceP;

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" class=\"sequence-map\" width=\""
      << svgNumber(kWidth) << "\" height=\"" << svgNumber(height) << "\" viewBox=\"0 0 " << svgNumber(kWidth) << " "
      << svgNumber(height) << "\" font-family=\"" << kFontFamily << "\">\n"
      << "<title>Sequence map: " << N << " sequence" << (N == 1 ? "" : "s") << ", " << report.copies.size()
      << " copies of a " << W << "-letter unit</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
      << "<text x=\"8\" y=\"20\" font-size=\"14\">Sequence map (positions in letters)</text>\n";
  drawLegend(svg, best);
  drawScale(svg, scale, longest);

  std::size_t next = 0;
  for (int j = 0; j < N; ++j) {
    const double top = kTop + j * h, middle = top + h / 2.0;
    const int start = report.bestSegmentStart[j];
    std::size_t last = next;
    while (last < report.copies.size() && report.copies[last].sequence == j) ++last;
    const int end = last > next ? report.copies[last - 1].offset + W : start + W;
    const std::string name = markupText(report.names[j]);
    svg << "<g class=\"maprow\"><title>" << name << ": " << report.sequenceLength[j] << " letters; segment "
        << start + 1 << "-" << end << ", " << report.bestCopyNumber[j] << " cop"
        << (report.bestCopyNumber[j] == 1 ? "y" : "ies");
    if (!presence.empty()) svg << "; presence p = " << general(presence[j], 3);
    svg << "</title>\n<text x=\"" << svgNumber(kNameRight) << "\" y=\"" << svgNumber(middle + fontSize * 0.35)
        << "\" font-size=\"" << svgNumber(fontSize) << "\" text-anchor=\"end\">"
        << markupText(shortName(report.names[j])) << "</text>\n"
        << "<line x1=\"" << svgNumber(kPlotLeft) << "\" y1=\"" << svgNumber(middle) << "\" x2=\""
        << svgNumber(kPlotLeft + report.sequenceLength[j] * scale) << "\" y2=\"" << svgNumber(middle)
        << "\" stroke=\"#555\" stroke-width=\"1\"/>\n"
        << "<rect class=\"segment\" x=\"" << svgNumber(kPlotLeft + start * scale) << "\" y=\""
        << svgNumber(middle - h * 0.18) << "\" width=\"" << svgNumber(std::max(1.0, (end - start) * scale))
        << "\" height=\"" << svgNumber(h * 0.36) << "\" fill=\"#b9c9e4\"/>\n";
    const double boxWidth = std::max(1.0, W * scale);
    for (; next < last; ++next) {
      const CopyRecord& copy = report.copies[next];
      svg << "<rect class=\"copy\" x=\"" << svgNumber(kPlotLeft + copy.offset * scale) << "\" y=\""
          << svgNumber(middle - h * 0.35) << "\" width=\"" << svgNumber(boxWidth) << "\" height=\""
          << svgNumber(h * 0.7) << "\" fill=\"" << logOddsColour(copy.score, best) << "\""
          << (boxWidth >= 4.0 ? " stroke=\"#333\" stroke-width=\"0.5\"" : "") << "><title>" << name << " copy "
          << copy.copy << ": " << copy.offset + 1 << "-" << copy.offset + W << " " << markupText(copy.letters)
          << ", log-odds " << general(copy.score, 4) << ", p-value " << general(copy.pValue, 3)
          << "%</title></rect>\n";
    }
    if (!presence.empty())
      svg << "<text x=\"" << svgNumber(kPlotRight + 8.0) << "\" y=\"" << svgNumber(middle + fontSize * 0.35)
          << "\" font-size=\"" << svgNumber(fontSize) << "\" fill=\"" << (presence[j] <= 0.05 ? "#000" : "#b00")
          << "\">p " << general(presence[j], 2) << "</text>\n";
    svg << "</g>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace kelvor
