/*
 * Draws the log posterior against the iteration as an SVG document, for one chain or for several
 * laid over each other. Rows are filtered to finite values and thinned to at most four points a
 * bucket; the ranges of what is left go into a Frame, whose px and py place axes, lines and the
 * marker of the best value alike. The ranges must therefore be final before drawAxes runs. SVG
 * paints in document order, so what is written later lies on top. Several chains share one frame
 * and get a legend column at the right, while the plot area keeps its size.
 */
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

// Must have high > low: Frame divides by the difference, and tickStep takes its logarithm.
struct Range {
  double low, high;
};

double tickStep(const Range& range, int count) { return kelvor::tickStep(range.low, range.high, count); }

// Decimals needed to tell neighbouring ticks apart: step 0.05 has log10 of about -1.3, floor -2,
// so 2 decimals; step 20 gives 0. The 1e-9 keeps a power of ten such as 0.1 from falling to the
// next floor through rounding.
int tickDecimals(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

// The picture's width and its right margin (the overlay of several chains lists them there).
struct Layout {
  double width = kWidth, right = kRight;
};

// Maps data to pixels. With the default layout x.low lands at 84 and x.high at 776, the edges of
// the box that drawAxes draws.
struct Frame {
  Range x, y;
  Layout layout;
  double px(double value) const {
    return kLeft + (value - x.low) / (x.high - x.low) * (layout.width - kLeft - layout.right);
  }
  // SVG's y grows downwards, so the value is subtracted from the bottom edge: y.low lands at 364
  // and y.high at 40.
  double py(double value) const {
    return kHeight - kBottom - (value - y.low) / (y.high - y.low) * (kHeight - kTop - kBottom);
  }
};

void drawAxes(std::ostringstream& svg, const Frame& frame) {
  const double x0 = kLeft, x1 = frame.layout.width - frame.layout.right, y0 = kHeight - kBottom, y1 = kTop;
  svg << "<g stroke=\"#000\" stroke-width=\"1\" fill=\"none\">\n"
      << "<rect x=\"" << svgNumber(x0) << "\" y=\"" << svgNumber(y1) << "\" width=\"" << svgNumber(x1 - x0)
      << "\" height=\"" << svgNumber(y0 - y1) << "\"/>\n";
  // Labels are gathered apart because the ticks are written into a group with a stroke and no
  // fill, which would draw text as outlines; they follow in a group of their own.
  std::ostringstream labels;
  // For 0 to 3 iterations tickStep gives 0.5, which is raised to 1.
  const double xStep = std::max(1.0, tickStep(frame.x, 8));  // iterations are whole numbers
  // Starts at the first multiple of the step inside the range. The small tolerance at the end
  // keeps a last tick that repeated addition has pushed just past high.
  for (double t = std::ceil(frame.x.low / xStep) * xStep; t <= frame.x.high + 1e-9 * xStep; t += xStep) {
    const double x = frame.px(t);
    svg << "<line x1=\"" << svgNumber(x) << "\" y1=\"" << svgNumber(y0) << "\" x2=\"" << svgNumber(x)
        << "\" y2=\"" << svgNumber(y0 + 5.0) << "\"/>\n";
    labels << "<text x=\"" << svgNumber(x) << "\" y=\"" << svgNumber(y0 + 19.0) << "\" text-anchor=\"middle\">"
           << svgNumber(t, tickDecimals(xStep)) << "</text>\n";
  }
  const double yStep = tickStep(frame.y, 6);
  // Example: from -105 with step 20, ceil(-5.25) is -5, so the first tick stands at -100.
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

// style is pasted into the tag as it is, so it must be complete, well-formed attributes. Points
// are joined in the order given; where a non-finite value was filtered out, a straight line
// bridges the gap.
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

// Cuts a long series down without losing its peaks: each bucket of neighbouring points keeps its
// first, lowest, highest and last point, so the line drawn spans the same heights as the full one.
std::vector<TracePoint> thinSeries(const std::vector<TracePoint>& points, int buckets) {
  const std::size_t n = points.size();
  // A bucket can yield four points, so a series of up to 4 * buckets would gain nothing. Past this
  // test each bucket also holds at least four points, so first <= last holds below.
  if (buckets < 1 || n <= 4 * static_cast<std::size_t>(buckets)) return points;
  std::vector<TracePoint> thinned;
  for (int b = 0; b < buckets; ++b) {
    // Buckets meet without gap or overlap: 10000 points in 1000 buckets give 0 to 9, then 10 to
    // 19, and the last one ends at n - 1. The product is computed as std::size_t because n is one.
    const std::size_t first = n * b / buckets, last = n * (b + 1) / buckets - 1;
    std::size_t low = first, high = first;
    for (std::size_t k = first; k <= last; ++k) {
      // Strict comparisons keep the earliest of equal extremes.
      if (points[k].value < points[low].value) low = k;
      if (points[k].value > points[high].value) high = k;
    }
    // In order of position, so the line never runs backwards. Values 5, 9, 1, 4, 6 have their low
    // at 2 and high at 1 and give 0, 1, 2, 4.
    std::size_t picked[] = {first, std::min(low, high), std::max(low, high), last};
    // The positions ascend, so equal ones are neighbours and this comparison removes all repeats;
    // a steadily rising bucket leaves just its two ends.
    for (int k = 0; k < 4; ++k)
      if (k == 0 || picked[k] != picked[k - 1]) thinned.push_back(points[picked[k]]);
  }
  return thinned;
}

int bestIteration(const std::vector<TraceRow>& rows) {
  if (rows.empty()) return -1;
  // Takes the last row's maximum as the best of the run, which holds as long as the column is a
  // running maximum. The first row with that same value is then where it was reached: -9, -5, -5
  // gives the second row.
  const double best = rows.back().maxLogPosterior;
  for (const TraceRow& row : rows)
    if (row.maxLogPosterior == best) return row.iteration;
  return rows.back().iteration;  // a best value that is not a number
}

std::string tracePlotSvg(const std::vector<TraceRow>& rows) {
  std::vector<TracePoint> current, best;
  for (const TraceRow& row : rows) {
    // An infinite or undefined value would spoil the minimum and maximum below, and with them the
    // whole scale.
    if (std::isfinite(row.logPosterior)) current.push_back({row.iteration, row.logPosterior});
    if (std::isfinite(row.maxLogPosterior)) best.push_back({row.iteration, row.maxLogPosterior});
  }
  current = thinSeries(current, kBuckets);
  best = thinSeries(best, kBuckets);

  // These ranges stay when there is nothing to plot, so that the axes can still be drawn.
  Frame frame{{0.0, 1.0}, {-1.0, 1.0}, Layout{}};
  // At least 1, since a trace that ends at iteration 0 would give a range of no width.
  if (!rows.empty()) frame.x.high = std::max(1.0, static_cast<double>(rows.back().iteration));
  if (!current.empty() || !best.empty()) {
    double low = INFINITY, high = -INFINITY;
    for (const std::vector<TracePoint>* series : {&current, &best})
      for (const TracePoint& point : *series) low = std::min(low, point.value), high = std::max(high, point.value);
    // A constant series has no span of its own; 1 stands in so that the y range does not collapse.
    const double span = high > low ? high - low : 1.0;
    // Values from -100 to 0 give -105 to 15. The larger share on top is an eighth of the plot's
    // height, about 40 pixels, and leaves room for the label above the marker.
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
  // Drawn first, so that the current line lies over the dashed one.
  drawLine(svg, frame, best, "stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  drawLine(svg, frame, current, "stroke=\"#1f5fd1\" stroke-width=\"1\" stroke-linejoin=\"round\"");

  svg << "<g font-family=\"" << kFontFamily << "\" font-size=\"12\">\n";
  const int at = bestIteration(rows);
  // bestIteration gives -1 for no rows, and this test comes first so that rows.back() is not
  // reached then.
  if (at >= 0 && std::isfinite(rows.back().maxLogPosterior)) {
    const double value = rows.back().maxLogPosterior;
    const double x = frame.px(at), y = frame.py(value);
    // Right of the middle (430) the label is written to the left of the marker, so that it does
    // not run out of the picture.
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
  // Starts at 800 - 24 - 190 = 586, in the margin above the plot, whose top edge is at 40.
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

namespace {

// Colours of the chains that are not emphasised, in turn; the emphasised one is drawn as the
// single chain's line.
constexpr const char* kChainColours[] = {"#e6872e", "#3a9e4a", "#c93c3c", "#8c63b8", "#8a5a44",
                                         "#d46cb5", "#7f7f7f", "#a5a323", "#2bb3c4", "#e0a100"};
constexpr int kChainColourCount = sizeof kChainColours / sizeof kChainColours[0];
constexpr double kLegendColumn = 150.0;  // the right margin that lists the chains
// 22 is as many as fit: with more chains than that the "and ... more" line stands at 392 and the
// key below it at 417, in a picture 420 high.
constexpr int kListedChains = 22;        // chains named in the legend at most

std::string chainColour(int k, int emphasised) {
  if (k == emphasised) return "#1f5fd1";
  // The emphasised chain takes no place in the list: with chain 2 emphasised, chains 0, 1, 3 and 4
  // get colours 0, 1, 2 and 3. Past the tenth the colours start again.
  return kChainColours[(k < emphasised ? k : k - 1) % kChainColourCount];
}

// Picks one column of the trace, the running best or the current value, and drops rows where it is
// not finite; the iteration stays with each point, so the others keep their place on the x axis.
std::vector<TracePoint> finitePoints(const std::vector<TraceRow>& rows, bool best) {
  std::vector<TracePoint> points;
  for (const TraceRow& row : rows) {
    const double value = best ? row.maxLogPosterior : row.logPosterior;
    if (std::isfinite(value)) points.push_back({row.iteration, value});
  }
  return points;
}

}  // namespace

std::string tracePlotSvg(const std::vector<std::vector<TraceRow>>& traces, int emphasised) {
  const int K = static_cast<int>(traces.size());
  // One chain needs no legend and gets the plain picture, whatever emphasised says.
  if (K == 1) return tracePlotSvg(traces[0]);
  // Every chain gets its share of the buckets, the emphasised one all of them.
  const int shared = std::max(100, std::min(kBuckets, 4 * kBuckets / std::max(1, K)));
  std::vector<std::vector<TracePoint>> lines(K);
  // Up to 4 chains keep 1000 buckets each, 10 get 400, and from 40 on each has the floor of 100,
  // so the file still grows with the number of chains, but slowly.
  for (int k = 0; k < K; ++k) lines[k] = thinSeries(finitePoints(traces[k], false), k == emphasised ? kBuckets : shared);
  const std::vector<TraceRow> none;
  // none is a named object because main refers to it for the rest of the function. An empty main
  // leaves out the dashed line and the marker.
  const std::vector<TraceRow>& main = emphasised >= 0 && emphasised < K ? traces[emphasised] : none;
  const std::vector<TracePoint> best = thinSeries(finitePoints(main, true), kBuckets);

  // Width and right margin grow by the same 150, so the plot still ends at 776 as in the picture
  // of one chain.
  Frame frame{{0.0, 1.0}, {-1.0, 1.0}, {kWidth + kLegendColumn, kRight + kLegendColumn}};
  double low = INFINITY, high = -INFINITY;
  for (int k = 0; k < K; ++k) {
    // The axis reaches as far as the longest chain; shorter ones simply end earlier.
    if (!traces[k].empty()) frame.x.high = std::max(frame.x.high, static_cast<double>(traces[k].back().iteration));
    for (const TracePoint& point : lines[k]) low = std::min(low, point.value), high = std::max(high, point.value);
  }
  for (const TracePoint& point : best) low = std::min(low, point.value), high = std::max(high, point.value);
  // With no points at all low is still above high, and the range from -1 to 1 stays.
  if (low <= high) {
    const double span = high > low ? high - low : 1.0;
    frame.y = {low - 0.05 * span, high + 0.15 * span};
  }

  const double width = frame.layout.width, plotRight = width - frame.layout.right;
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << svgNumber(width)
      << "\" height=\"" << svgNumber(kHeight) << "\" viewBox=\"0 0 " << svgNumber(width) << " "
      << svgNumber(kHeight) << "\">\n"
      << "<title>Trace of the log joint posterior of " << K << " chains, chain " << emphasised
      << " reported</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  drawAxes(svg, frame);
  for (int k = 0; k < K; ++k) {
    // The emphasised chain is left for later so that the others cannot cover it. A non-empty line
    // also means that the trace has rows, which traces[k].back() below needs.
    if (k == emphasised || lines[k].empty()) continue;
    // The title inside the group is what a viewer shows when the pointer rests on the line.
    svg << "<g class=\"chain-trace\"><title>chain " << k << ": best " << formatted(traces[k].back().maxLogPosterior)
        << "</title>\n";
    drawLine(svg, frame, lines[k],
             "stroke=\"" + chainColour(k, emphasised) + "\" stroke-width=\"1\"");
    svg << "</g>\n";
  }
  // Over the other chains but under the reported one, which follows.
  drawLine(svg, frame, best, "stroke=\"#444\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  if (emphasised >= 0 && emphasised < K && !lines[emphasised].empty()) {
    svg << "<g class=\"chain-trace reported\"><title>chain " << emphasised << " (reported): best "
        << formatted(main.back().maxLogPosterior) << "</title>\n";
    drawLine(svg, frame, lines[emphasised],
             "stroke=\"#1f5fd1\" stroke-width=\"2\" stroke-linejoin=\"round\"");
    svg << "</g>\n";
  }

  svg << "<g font-family=\"" << kFontFamily << "\" font-size=\"12\">\n";
  const int at = bestIteration(main);
  if (at >= 0 && std::isfinite(main.back().maxLogPosterior)) {
    const double value = main.back().maxLogPosterior;
    const double x = frame.px(at), y = frame.py(value);
    // Measured against the plot alone, without the legend column.
    const bool rightHalf = x > (kLeft + plotRight) / 2.0;
    svg << "<circle cx=\"" << svgNumber(x) << "\" cy=\"" << svgNumber(y) << "\" r=\"4\" fill=\"#d62728\"/>\n"
        << "<text x=\"" << svgNumber(x + (rightHalf ? -8.0 : 8.0)) << "\" y=\"" << svgNumber(y - 8.0)
        << "\" text-anchor=\"" << (rightHalf ? "end" : "start") << "\" fill=\"#d62728\">best " << formatted(value)
        << " at iteration " << at << "</text>\n";
  } else {
    svg << "<text x=\"" << svgNumber((kLeft + plotRight) / 2.0) << "\" y=\""
        << svgNumber((kTop + kHeight - kBottom) / 2.0) << "\" text-anchor=\"middle\" fill=\"#000\">"
        << (main.empty() ? "no iterations were run" : "no finite log posterior to plot") << "</text>\n";
  }
  // The legend column: the reported chain first, then the others in order.
  const double legendX = plotRight + 16.0;
  svg << "<text x=\"" << svgNumber(legendX) << "\" y=\"" << svgNumber(kTop + 4.0) << "\" fill=\"#000\">chains ("
      << K << ")</text>\n";
  // The reported chain leads the list, so the cut below never drops it, whatever its number.
  std::vector<int> order{emphasised};
  for (int k = 0; k < K; ++k)
    if (k != emphasised) order.push_back(k);
  const int listed = std::min(K, kListedChains);
  for (int n = 0; n < listed; ++n) {
    const int k = order[n];
    // Rows are 15 pixels apart: the first stands at 62, the 22nd at 377.
    const double y = kTop + 22.0 + 15.0 * n;
    svg << "<line x1=\"" << svgNumber(legendX) << "\" y1=\"" << svgNumber(y - 4.0) << "\" x2=\""
        << svgNumber(legendX + 22.0) << "\" y2=\"" << svgNumber(y - 4.0) << "\" stroke=\"" << chainColour(k, emphasised)
        << "\" stroke-width=\"" << (k == emphasised ? 2 : 1) << "\"/>\n"
        << "<text x=\"" << svgNumber(legendX + 28.0) << "\" y=\"" << svgNumber(y) << "\" fill=\"#000\""
        << (k == emphasised ? " font-weight=\"bold\"" : "") << ">chain " << k
        << (k == emphasised ? " (reported)" : "") << "</text>\n";
  }
  if (listed < K)
    svg << "<text x=\"" << svgNumber(legendX) << "\" y=\"" << svgNumber(kTop + 22.0 + 15.0 * listed)
        << "\" fill=\"#000\">and " << K - listed << " more</text>\n";
  // One more row is skipped when the "and ... more" line was written, then 10 pixels set the key
  // apart: 3 chains put it at 62 + 45 + 10 = 117.
  const double keyY = kTop + 22.0 + 15.0 * (listed + (listed < K ? 1 : 0)) + 10.0;
  svg << "<line x1=\"" << svgNumber(legendX) << "\" y1=\"" << svgNumber(keyY - 4.0) << "\" x2=\""
      << svgNumber(legendX + 22.0) << "\" y2=\"" << svgNumber(keyY - 4.0)
      << "\" stroke=\"#444\" stroke-dasharray=\"4 3\"/>\n"
      << "<text x=\"" << svgNumber(legendX + 28.0) << "\" y=\"" << svgNumber(keyY)
      << "\" fill=\"#000\">best so far</text>\n"
      << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace kelvor
