#include "report/trace_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render_check.h"

using namespace kelvor;

namespace {

// A noisy climbing series with rare deep dips, like a chain finding its repeat.
std::vector<TracePoint> noisySeries(int n) {
  std::vector<TracePoint> points;
  unsigned int r = 12345;
  for (int t = 0; t < n; ++t) {
    r = r * 1103515245u + 12345u;
    const double noise = static_cast<double>((r >> 8) % 1000) / 100.0;
    const double dip = (r >> 20) % 997 == 0 ? -80.0 : 0.0;
    points.push_back({t, -900.0 + 50.0 * (1.0 - std::exp(-t / 5000.0)) + noise + dip});
  }
  return points;
}

std::vector<TraceRow> rowsOf(const std::vector<TracePoint>& points) {
  std::vector<TraceRow> rows;
  double best = -INFINITY;
  for (const TracePoint& point : points) {
    best = std::max(best, point.value);
    rows.push_back({point.iteration, point.value, best, 3, 0, 1.0});
  }
  return rows;
}

}  // namespace

// Every bucket keeps its first, lowest, highest and last point, so the drawn line has the
// same extent in every pixel column as the full series.
TEST(TracePlot, ThinningKeepsEveryBucketsEnvelope) {
  const std::vector<TracePoint> points = noisySeries(100003);
  const int buckets = 1000;
  const std::vector<TracePoint> thinned = thinSeries(points, buckets);
  EXPECT_LE(thinned.size(), 4u * buckets);
  ASSERT_FALSE(thinned.empty());
  EXPECT_EQ(thinned.front().iteration, 0);
  EXPECT_EQ(thinned.back().iteration, 100002);
  for (std::size_t k = 1; k < thinned.size(); ++k) ASSERT_LT(thinned[k - 1].iteration, thinned[k].iteration);
  const std::size_t n = points.size();
  for (int b = 0; b < buckets; ++b) {
    const std::size_t first = n * b / buckets, end = n * (b + 1) / buckets;
    double low = INFINITY, high = -INFINITY, keptLow = INFINITY, keptHigh = -INFINITY;
    for (std::size_t k = first; k < end; ++k) low = std::min(low, points[k].value), high = std::max(high, points[k].value);
    for (const TracePoint& point : thinned)
      if (point.iteration >= static_cast<int>(first) && point.iteration < static_cast<int>(end))
        keptLow = std::min(keptLow, point.value), keptHigh = std::max(keptHigh, point.value);
    ASSERT_EQ(keptLow, low) << "bucket " << b;
    ASSERT_EQ(keptHigh, high) << "bucket " << b;
  }
  // A series short enough to draw point by point stays whole.
  const std::vector<TracePoint> shortSeries = noisySeries(4000);
  EXPECT_EQ(thinSeries(shortSeries, buckets).size(), shortSeries.size());
}

TEST(TracePlot, BestIsWhereTheFinalBestWasFirstReached) {
  std::vector<TraceRow> rows = rowsOf({{0, -9}, {1, -5}, {2, -7}, {3, -2}, {4, -2}, {5, -3}});
  EXPECT_EQ(bestIteration(rows), 3);
  EXPECT_EQ(bestIteration({}), -1);
}

TEST(TracePlot, RendersLineAndBestMark) {
  SKIP_WITHOUT_RENDERER();
  const std::string line = "#1f5fd1", mark = "#d62728";
  const Rendering picture = renderSvg(tracePlotSvg(rowsOf(noisySeries(20000))), {line, mark});
  ASSERT_EQ(picture.status, 0) << picture.message;
  EXPECT_EQ(picture.width, 800);
  EXPECT_EQ(picture.height, 420);
  EXPECT_GT(picture.colours.at(line).count, 500) << picture.message;
  EXPECT_GT(picture.colours.at(mark).count, 10) << picture.message;
  // The best mark stands inside the plot's frame, in its upper part.
  const ColourBox& best = picture.colours.at(mark);
  EXPECT_GE(best.y0, 40);
  EXPECT_LT(best.y1, 200);
}

TEST(TracePlot, DegenerateTracesStillRender) {
  SKIP_WITHOUT_RENDERER();
  const std::vector<std::vector<TraceRow>> traces = {
      rowsOf({{0, -4}, {1, -4}, {2, -4}}),                             // flat: no span to scale
      {{0, NAN, NAN, 1, 0, 0.0}, {1, -INFINITY, NAN, 1, 0, 0.0}},  // nothing finite
      {},                                                              // IterationNumber 0
  };
  for (const std::vector<TraceRow>& rows : traces) {
    const std::string svg = tracePlotSvg(rows);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    const Rendering picture = renderSvg(svg);
    ASSERT_EQ(picture.status, 0) << picture.message;
    EXPECT_GT(picture.inked, 1000);
  }
}

// Several chains share one frame: one trace gives the single chain's plot; with three, every
// chain's line is drawn in its own colour, the emphasised one last and named as reported.
TEST(TracePlot, OverlaysEveryChainWithTheReportedOneEmphasised) {
  std::vector<std::vector<TraceRow>> traces;
  for (int k = 0; k < 3; ++k) {
    std::vector<TracePoint> points = noisySeries(3000);
    for (TracePoint& point : points) point.value += 40.0 * k;  // chain 2 highest, chain 0 stuck lowest
    traces.push_back(rowsOf(points));
  }
  EXPECT_EQ(tracePlotSvg({traces[1]}, 0), tracePlotSvg(traces[1]));
  const std::string svg = tracePlotSvg(traces, 2);
  EXPECT_NE(svg.find("chain 2 (reported)"), std::string::npos);
  std::size_t groups = 0;
  for (std::size_t at = svg.find("class=\"chain-trace"); at != std::string::npos; at = svg.find("class=\"chain-trace", at + 1))
    ++groups;
  EXPECT_EQ(groups, 3u);
  EXPECT_GT(svg.rfind("chain-trace reported"), svg.rfind("<title>chain 1:")) << "the reported line is drawn last";

  SKIP_WITHOUT_RENDERER();
  const std::string reported = "#1f5fd1", first = "#e6872e", second = "#3a9e4a";
  const Rendering picture = renderSvg(svg, {reported, first, second});
  ASSERT_EQ(picture.status, 0) << picture.message;
  // Each chain's line is there, chain 0 (lowest) below chain 2 (highest) on the picture.
  for (const std::string& colour : {reported, first, second}) EXPECT_GT(picture.colours.at(colour).count, 200) << colour;
  EXPECT_GT(picture.colours.at(first).y1, picture.colours.at(reported).y1);
}

// Many chains: the legend names the first ones and counts the rest.
TEST(TracePlot, ListsAtMostSomeChains) {
  std::vector<std::vector<TraceRow>> traces(40, rowsOf(noisySeries(50)));
  const std::string svg = tracePlotSvg(traces, 5);
  EXPECT_NE(svg.find("chain 5 (reported)"), std::string::npos);
  EXPECT_NE(svg.find("and 18 more"), std::string::npos);
}
