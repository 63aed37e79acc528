#include "report/trace_plot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "report/svg_document.h"

namespace kelvor {

namespace {

constexpr double kWidth = 800.0, kHeight = 420.0;
constexpr double kLeft = 84.0, kRight = 24.0, kTop = 40.0, kBottom = 56.0;
constexpr int kBuckets = 1000;  // more than the plot's width in pixels
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";

struct Range {
  double low, high;
};

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks over the range.
double tickStep(const Range& range, int count) {
  const double raw = (range.high - range.low) / count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  return (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * magnitude;
}

int tickDecimals(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

struct Frame {
  Range x, y;
  double px(double value) const { return kLeft + (value - x.low) / (x.high - x.low) * (kWidth - kLeft - kRight); }
  double py(double value) const {
    return kHeight - kBottom - (value - y.low) / (y.high - y.low) * (kHeight - kTop - kBottom);
  }
};

void drawAxes(std::ostringstream& svg, const Frame& frame) {
  const double x0 = kLeft, x1 = kWidth - kRight, y0 = kHeight - kBottom, y1 = kTop;
  svg << "<g stroke=\"#000\" stroke-width=\"1\" fill=\"none\">\n"
      << "<rect x=\"" << svgNumber(x0) << "\" y=\"" << svgNumber(y1) << "\" width=\"" << svgNumber(x1 - x0)
      << "\" height=\"" << svgNumber(y0 - y1) << "\"/>\n";
  std::ostringstream labels;
  const double xStep = std::max(1.0, tickStep(frame.x, 8));  // iterations are whole numbers
  for (double t = std::ceil(frame.x.low / xStep) * xStep; t <= frame.x.high + 1e-9 * xStep; t += xStep) {
    const double x = frame.px(t);
    svg << "<line x1=\"" << svgNumber(x) << "\" y1=\"" << svgNumber(y0) << "\" x2=\"" << svgNumber(x)
        << "\" y2=\"" << svgNumber(y0 + 5.0) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(x) << "\" y=\"" << svgNumber(y0 + 19.0) << "\" text-anchor=\"middle\">"
           << svgNumber(t, tickDecimals(xStep)) << "</text>\n";
  }
  const double yStep = tickStep(frame.y, 6);
  for (double t = std::ceil(frame.y.low / yStep) * yStep; t <= frame.y.high + 1e-9 * yStep; t += yStep) {
    const double y = frame.py(t);
    svg << "<line x1=\"" << svgNumber(x0 - 5.0) << "\" y1=\"" << svgNumber(y) << "\" x2=\"" << svgNumber(x0)
        << "\" y2=\"" << svgNumber(y) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(x0 - 8.0) << "\" y=\"" << svgNumber(y + 4.0) << "\" text-anchor=\"end\">"
           << svgNumber(t, tickDecimals(yStep)) << "</text>\n";
  }
  svg << "</g>\n<g font-family=\"" << kFontFamily << "\" font-size=\"12\" fill=\"#000\">\n" << labels.str()
      << "<text x=\"" << svgNumber((x0 + x1) / 2.0) << "\" y=\"" << svgNumber(kHeight - 14.0)
      << "\" text-anchor=\"middle\">iteration</text>\n"
      << "<text transform=\"translate(18 " << svgNumber((y0 + y1) / 2.0)
      << ") rotate(-90)\" text-anchor=\"middle\">log posterior</text>\n"
      << "<text x=\"" << svgNumber(x0) << "\" y=\"24\" font-size=\"14\">Trace of the log joint posterior</text>\n"
      << "</g>\n";
}

void drawLine(std::ostringstream& svg, const Frame& frame, const std::vector<TracePoint>& points,
              const std::string& style) {
  if (points.empty()) return;
  svg << "<polyline fill=\"none\" " << style << " points=\"";
  for (std::size_t k = 0; k < points.size(); ++k)
    svg << (k == 0 ? "" : " ") << svgNumber(frame.px(points[k].iteration)) << ","
        << svgNumber(frame.py(points[k].value));
  svg << "\"/>\n";
}

std::string formatted(double value) {
  std::ostringstream text;
  text << value;  // six significant digits, as the report prints it
  return text.str();
}

}  // namespace

std::vector<TracePoint> thinSeries(const std::vector<TracePoint>& points, int buckets) {
  const std::size_t n = points.size();
  if (buckets < 1 || n <= 4 * static_cast<std::size_t>(buckets)) return points;
  std::vector<TracePoint> thinned;
  for (int b = 0; b < buckets; ++b) {
    const std::size_t first = n * b / buckets, last = n * (b + 1) / buckets - 1;
    std::size_t low = first, high = first;
    for (std::size_t k = first; k <= last; ++k) {
      if (points[k].value < points[low].value) low = k;
      if (points[k].value > points[high].value) high = k;
    }
    std::size_t picked[] = {first, std::min(low, high), std::max(low, high), last};
    for (int k = 0; k < 4; ++k)
      if (k == 0 || picked[k] != picked[k - 1]) thinned.push_back(points[picked[k]]);
  }
  return thinned;
}

int bestIteration(const std::vector<TraceRow>& rows) {
  if (rows.empty()) return -1;
  const double best = rows.back().maxLogPosterior;
  for (const TraceRow& row : rows)
    if (row.maxLogPosterior == best) return row.iteration;
  return rows.back().iteration;  // a best value that is not a number
}

std::string tracePlotSvg(const std::vector<TraceRow>& rows) {
  std::vector<TracePoint> current, best;
  for (const TraceRow& row : rows) {
    if (std::isfinite(row.logPosterior)) current.push_back({row.iteration, row.logPosterior});
    if (std::isfinite(row.maxLogPosterior)) best.push_back({row.iteration, row.maxLogPosterior});
  }
  current = thinSeries(current, kBuckets);
  best = thinSeries(best, kBuckets);

  Frame frame{{0.0, 1.0}, {-1.0, 1.0}};
  if (!rows.empty()) frame.x.high = std::max(1.0, static_cast<double>(rows.back().iteration));
  if (!current.empty() || !best.empty()) {
    double low = INFINITY, high = -INFINITY;
    for (const std::vector<TracePoint>* series : {&current, &best})
      for (const TracePoint& point : *series) low = std::min(low, point.value), high = std::max(high, point.value);
    const double span = high > low ? high - low : 1.0;
    frame.y = {low - 0.05 * span, high + 0.15 * span};
  }

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << svgNumber(kWidth)
      << "\" height=\"" << svgNumber(kHeight) << "\" viewBox=\"0 0 " << svgNumber(kWidth) << " "
      << svgNumber(kHeight) << "\">\n"
      << "<title>Trace of the log joint posterior over " << rows.size() << " iterations</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  drawAxes(svg, frame);
  drawLine(svg, frame, best, "stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  drawLine(svg, frame, current, "stroke=\"#1f5fd1\" stroke-width=\"1\" stroke-linejoin=\"round\"");

  svg << "<g font-family=\"" << kFontFamily << "\" font-size=\"12\">\n";
  const int at = bestIteration(rows);
  if (at >= 0 && std::isfinite(rows.back().maxLogPosterior)) {
    const double value = rows.back().maxLogPosterior;
    const double x = frame.px(at), y = frame.py(value);
    const bool rightHalf = x > (kLeft + kWidth - kRight) / 2.0;
    svg << "<circle cx=\"" << svgNumber(x) << "\" cy=\"" << svgNumber(y) << "\" r=\"4\" fill=\"#d62728\"/>\n"
        << "<text x=\"" << svgNumber(x + (rightHalf ? -8.0 : 8.0)) << "\" y=\"" << svgNumber(y - 8.0)
        << "\" text-anchor=\"" << (rightHalf ? "end" : "start") << "\" fill=\"#d62728\">best " << formatted(value)
        << " at iteration " << at << "</text>\n";
  } else {
    svg << "<text x=\"" << svgNumber((kLeft + kWidth - kRight) / 2.0) << "\" y=\""
        << svgNumber((kTop + kHeight - kBottom) / 2.0) << "\" text-anchor=\"middle\" fill=\"#000\">"
        << (rows.empty() ? "no iterations were run" : "no finite log posterior to plot") << "</text>\n";
  }
  const double legendX = kWidth - kRight - 190.0;
  svg << "<line x1=\"" << svgNumber(legendX) << "\" y1=\"20\" x2=\"" << svgNumber(legendX + 24.0)
      << "\" y2=\"20\" stroke=\"#1f5fd1\"/>\n"
      << "<text x=\"" << svgNumber(legendX + 28.0) << "\" y=\"24\" fill=\"#000\">current</text>\n"
      << "<line x1=\"" << svgNumber(legendX + 90.0) << "\" y1=\"20\" x2=\"" << svgNumber(legendX + 114.0)
      << "\" y2=\"20\" stroke=\"#888\" stroke-dasharray=\"4 3\"/>\n"
      << "<text x=\"" << svgNumber(legendX + 118.0) << "\" y=\"24\" fill=\"#000\">best so far</text>\n"
      << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace kelvor
