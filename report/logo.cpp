/*
 * Turns a motif matrix into stacks of letters and draws the stacks as an SVG. logoColumns does the
 * arithmetic in bits, without knowing any pixel size, and leaves each stack listed bottom to top
 * with offsets already summed. logoSvg then fixes the pixels per bit, draws the axes, and passes
 * each visible letter's rectangle to drawLetter, which stretches the glyph's ink box onto it. The
 * axis and the stacks agree when the columns were built with the same number of letters that
 * logoSvg derives from SequenceType.
 */
#include "report/logo.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "data/alphabet.h"
#include "report/svg_document.h"

namespace kelvor {

namespace {

// Layout in pixels.
constexpr double kColumnWidth = 40.0;
constexpr double kLetterPadding = 2.0;  // each side of a letter inside its column
constexpr double kPlotHeight = 200.0;   // log2 A bits
constexpr double kLeft = 64.0, kRight = 16.0, kTop = 24.0, kBottom = 48.0;
constexpr double kSmallestDrawn = 0.25;  // letters lower than this many pixels are left out
// Cancels out of the drawn size, since drawLetter divides its scales by it. The letter group in
// logoSvg must declare this same size, or the ink no longer fits its rectangle.
constexpr double kFontSize = 100.0;
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";

// Ink box of each capital in the bold logo font, in units of the font size, measured from
// the glyph origin (x right, y down, baseline at 0). Round letters overshoot the
// baseline and the cap height a little; Q has a tail. Scaling this box onto the letter's
// rectangle makes the ink fill it; with a fallback font the fit is within a few percent.
struct GlyphBox {
  char letter;
  double left, right, top, bottom;
};
// Holds the 4 DNA letters and the 20 amino acids. A letter added to an alphabet needs its own
// measured row here.
constexpr GlyphBox kGlyphBoxes[] = {
    {'A', 0.005, 0.769, -0.729, 0.0},   {'C', 0.050, 0.670, -0.742, 0.014}, {'D', 0.092, 0.778, -0.729, 0.0},
    {'E', 0.092, 0.610, -0.729, 0.0},   {'F', 0.092, 0.599, -0.729, 0.0},   {'G', 0.050, 0.747, -0.742, 0.014},
    {'H', 0.092, 0.745, -0.729, 0.0},   {'I', 0.092, 0.280, -0.729, 0.0},   {'K', 0.092, 0.805, -0.729, 0.0},
    {'L', 0.092, 0.610, -0.729, 0.0},   {'M', 0.092, 0.903, -0.729, 0.0},   {'N', 0.092, 0.745, -0.729, 0.0},
    {'P', 0.092, 0.692, -0.729, 0.0},   {'Q', 0.050, 0.800, -0.742, 0.146}, {'R', 0.092, 0.750, -0.729, 0.0},
    {'S', 0.072, 0.647, -0.742, 0.014}, {'T', 0.005, 0.677, -0.729, 0.0},   {'V', 0.005, 0.769, -0.729, 0.0},
    {'W', 0.030, 1.072, -0.729, 0.0},   {'Y', -0.009, 0.734, -0.729, 0.0},
};

const GlyphBox& glyphBox(char letter) {
  for (const GlyphBox& box : kGlyphBoxes)
    if (box.letter == letter) return box;
  // A letter without a row is still drawn as itself, but scaled by the box of A, so its ink may
  // miss the rectangle's edges.
  return kGlyphBoxes[0];
}

// Expects q to sum to 1 and to have an entry for each letter, zeros included, because its size
// sets the maximum. For (0.5, 0.5, 0, 0) the entropy is 1 and the result 2 - 1 = 1 bit.
double informationContent(const std::vector<double>& q) {
  double entropy = 0.0;
  // Zero entries are skipped because 0 * log2(0) evaluates to NaN and would spoil the whole sum.
  for (double value : q)
    if (value > 0.0) entropy -= value * std::log2(value);
  // For a uniform column rounding can push the difference just below zero, which would give
  // letters negative heights.
  return std::max(0.0, std::log2(static_cast<double>(q.size())) - entropy);
}

// One letter's <text>, its ink box scaled onto the rectangle [x0, x1] x [yTop, yBottom].
void drawLetter(std::ostringstream& svg, char letter, const std::string& colour, double x0, double x1, double yTop,
                double yBottom) {
  const GlyphBox& box = glyphBox(letter);
  if (letter == 'I') {  // a bare stem stretched to the full column would read as a block
    const double middle = (x0 + x1) / 2.0, half = (x1 - x0) * 0.2;
    x0 = middle - half;
    x1 = middle + half;
  }
  // Ratio of the wanted size to the ink size at kFontSize. An A across a 36 pixel rectangle gets
  // 36 / (0.764 * 100) = 0.4712.
  const double sx = (x1 - x0) / ((box.right - box.left) * kFontSize);
  const double sy = (yBottom - yTop) / ((box.bottom - box.top) * kFontSize);
  // The matrix places the glyph origin, not the ink, so the scaled left and bottom ink offsets are
  // taken off. For G, whose ink reaches 0.014 below the baseline, the origin ends up slightly
  // above yBottom and the overshoot stays inside the rectangle.
  const double tx = x0 - sx * box.left * kFontSize;
  const double ty = yBottom - sy * box.bottom * kFontSize;
  svg << "<text fill=\"" << colour << "\" transform=\"matrix(" << svgNumber(sx, 5) << " 0 0 " << svgNumber(sy, 5)
      << " " << svgNumber(tx, 3) << " " << svgNumber(ty, 3) << ")\">" << letter << "</text>\n";
}

// Needs A of at least 2, since tick positions are divided by log2 A.
void drawAxes(std::ostringstream& svg, int A, int W) {
  const double bits = std::log2(static_cast<double>(A));
  const double axisX = kLeft - 6.0, baseY = kTop + kPlotHeight;
  svg << "<g stroke=\"#000\" stroke-width=\"1\" fill=\"none\">\n"
      << "<line x1=\"" << svgNumber(axisX) << "\" y1=\"" << svgNumber(kTop) << "\" x2=\"" << svgNumber(axisX)
      << "\" y2=\"" << svgNumber(baseY) << "\"/>\n"
      << "<line x1=\"" << svgNumber(kLeft) << "\" y1=\"" << svgNumber(baseY) << "\" x2=\""
      << svgNumber(kLeft + W * kColumnWidth) << "\" y2=\"" << svgNumber(baseY) << "\"/>\n";
  // Four letters give 2 bits and ticks at 0, 0.5, 1, 1.5 and 2. Twenty give about 4.32 bits and
  // ticks at 0 to 4, so the axis runs on a little above its last tick.
  const double step = bits <= 2.0 ? 0.5 : 1.0;
  // Labels are collected apart so that one loop can serve both groups: tick lines go into the
  // stroked group at once, the text into the next group, which has a fill and no stroke.
  std::ostringstream labels;
  // The small tolerance keeps the top tick when rounding leaves log2 A a hair under a multiple of
  // the step.
  for (int k = 0; k * step <= bits + 1e-9; ++k) {
    const double y = baseY - k * step / bits * kPlotHeight;
    svg << "<line x1=\"" << svgNumber(axisX - 5.0) << "\" y1=\"" << svgNumber(y) << "\" x2=\"" << svgNumber(axisX)
        << "\" y2=\"" << svgNumber(y) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(axisX - 8.0) << "\" y=\"" << svgNumber(y + 4.0)
           << "\" text-anchor=\"end\">" << svgNumber(k * step, 1) << "</text>\n";
  }
  svg << "</g>\n<g font-family=\"" << kFontFamily << "\" font-size=\"12\" fill=\"#000\">\n" << labels.str();
  for (int p = 0; p < W; ++p)
    svg << "<text x=\"" << svgNumber(kLeft + (p + 0.5) * kColumnWidth) << "\" y=\"" << svgNumber(baseY + 16.0)
        << "\" text-anchor=\"middle\">" << p + 1 << "</text>\n";
  svg << "<text x=\"" << svgNumber(kLeft + W * kColumnWidth / 2.0) << "\" y=\"" << svgNumber(baseY + 38.0)
      << "\" text-anchor=\"middle\">unit column</text>\n"
      << "<text transform=\"translate(18 " << svgNumber(kTop + kPlotHeight / 2.0)
      << ") rotate(-90)\" text-anchor=\"middle\">bits</text>\n</g>\n";
}

}  // namespace

// The matrix is stored row by row, letter a in column p at a * W + p, and must hold A * W entries.
std::vector<LogoColumn> logoColumns(const std::vector<double>& motifMatrix, int A, int W) {
  std::vector<LogoColumn> columns(W);
  for (int p = 0; p < W; ++p) {
    double sum = 0.0;
    for (int a = 0; a < A; ++a) sum += motifMatrix[a * W + p];
    // The negated test also catches NaN, which fails any comparison. A skipped column keeps its
    // default, zero bits and no letters, so later columns hold their places. The sort below relies
    // on this too, as a NaN would break its ordering.
    if (!(sum > 0.0) || !std::isfinite(sum)) continue;
    std::vector<double> q(A);
    for (int a = 0; a < A; ++a) q[a] = std::max(0.0, motifMatrix[a * W + p] / sum);
    LogoColumn& column = columns[p];
    column.information = informationContent(q);
    std::vector<int> order(A);
    for (int a = 0; a < A; ++a) order[a] = a;
    // Ascending, so the largest comes last and lands on top. Ties put the later letter first,
    // hence lower, which makes the order complete and the picture the same on each run.
    std::sort(order.begin(), order.end(), [&q](int x, int y) { return q[x] < q[y] || (q[x] == q[y] && x > y); });
    double bottom = 0.0;
    // For 50, 25, 25, 0 percent the information is 2 - 1.5 = 0.5 bits. Letter 3 gets height 0,
    // letters 2 and 1 get 0.125 each, and letter 0 spans 0.25 to 0.5, so the heights add up to the
    // information.
    for (int a : order) {
      const double height = q[a] * column.information;
      column.letters.push_back({a, q[a], bottom, height});
      bottom += height;
    }
  }
  return columns;
}

// The type is needed because the alphabets share letters: A is green as a nucleotide but dark as
// an amino acid. The switch returns in each case, so the classes below it are reached for type 1
// alone.
std::string letterColour(int a, int SequenceType) {
  const char letter = letterName(a, SequenceType);
  if (SequenceType != 1) {
    switch (letter) {
      case 'A': return "#1e9e3a";
      case 'C': return "#1f5fd1";
      case 'G': return "#f29d00";
      default: return "#d62728";  // T
    }
  }
  const std::string acidic = "DE", basic = "HKR", polar = "STYCG", amides = "NQ";
  if (acidic.find(letter) != std::string::npos) return "#d62728";
  if (basic.find(letter) != std::string::npos) return "#1f5fd1";
  if (polar.find(letter) != std::string::npos) return "#1e9e3a";
  if (amides.find(letter) != std::string::npos) return "#8e44ad";
  return "#222222";  // hydrophobic: A V L I M F W P
}

std::string logoSvg(const std::vector<LogoColumn>& columns, int SequenceType) {
  const int A = alphabetSize(SequenceType), W = static_cast<int>(columns.size());
  const double bits = std::log2(static_cast<double>(A));
  const double width = kLeft + W * kColumnWidth + kRight, height = kTop + kPlotHeight + kBottom;
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << svgNumber(width) << "\" height=\""
      << svgNumber(height) << "\" viewBox=\"0 0 " << svgNumber(width) << " " << svgNumber(height) << "\">\n"
      << "<title>Sequence logo of the repeat unit, " << W << " column" << (W == 1 ? "" : "s") << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  // Drawn before the letters, because SVG paints later elements over earlier ones.
  drawAxes(svg, A, W);
  svg << "<g font-family=\"" << kFontFamily << "\" font-weight=\"bold\" font-size=\"" << svgNumber(kFontSize)
      << "\">\n";
  // 100 pixels per bit with four letters, about 46.3 with twenty.
  const double pixelsPerBit = kPlotHeight / bits, baseY = kTop + kPlotHeight;
  for (int p = 0; p < W; ++p) {
    const double x0 = kLeft + p * kColumnWidth + kLetterPadding, x1 = kLeft + (p + 1) * kColumnWidth - kLetterPadding;
    for (const LogoLetter& letter : columns[p].letters) {
      // Leaving a letter out does not shift those above it, since their offsets were fixed in
      // logoColumns. With four letters the limit is 0.0025 bits.
      if (letter.height * pixelsPerBit < kSmallestDrawn) continue;
      // SVG y grows downwards, so heights in bits are subtracted from the base line.
      const double yBottom = baseY - letter.bottom * pixelsPerBit;
      const double yTop = yBottom - letter.height * pixelsPerBit;
      drawLetter(svg, letterName(letter.letter, SequenceType), letterColour(letter.letter, SequenceType), x0, x1,
                 yTop, yBottom);
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace kelvor
