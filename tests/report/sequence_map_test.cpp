#include "report/sequence_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "render_check.h"
#include "report/interchange.h"
#include "test_support.h"

namespace {

// A run's end with best segments set by hand: (start, gaps in use) per line, W 4, M 3, G 3.
ReportModel mapped(const std::vector<std::string>& lines, const std::vector<std::pair<int, std::vector<int>>>& best,
                   const std::vector<std::string>& names = {}) {
  Chain chain = testChain(lines, 4, 3, 3);
  setBestSegments(chain, best);
  return reportOf(chain, 0.0, names);
}

struct Box {
  double x, width;
};

// The x and width of every element of the class, in document order.
std::vector<Box> boxesOf(const std::string& svg, const std::string& kind) {
  std::vector<Box> boxes;
  const std::regex pattern("<rect class=\"" + kind + "\" x=\"([-0-9.]+)\" y=\"[-0-9.]+\" width=\"([0-9.]+)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), pattern), end; it != end; ++it)
    boxes.push_back({std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str())});
  return boxes;
}

// Perceived lightness of a #rrggbb colour.
double lightness(const std::string& colour) {
  const long value = std::strtol(colour.c_str() + 1, nullptr, 16);
  return 0.299 * (value >> 16) + 0.587 * ((value >> 8) & 255) + 0.114 * (value & 255);
}

}  // namespace

// Copies of both sequences are placed on one scale: a box's left edge and width are the
// same multiples of its offset and of W in every row, and separated copies leave the gap
// between their boxes.
TEST(SequenceMap, DrawsEveryCopyToOneScale) {
  const ReportModel report = mapped({"GGACGTACGTTTACGTGGGGGGGGGGGGGGGGGGGG", "CCCCCCCCACGTCCCCCC"},
                                    {{2, {0, 2}}, {8, {}}});
  const std::string svg = sequenceMapSvg(report);
  const std::vector<Box> copies = boxesOf(svg, "copy"), segments = boxesOf(svg, "segment");
  ASSERT_EQ(copies.size(), report.copies.size());
  ASSERT_EQ(segments.size(), 2u);
  // One scale: letters per pixel from the first sequence's copies 1 and 3 (offsets 2, 12).
  const double scale = (copies[2].x - copies[0].x) / (report.copies[2].offset - report.copies[0].offset);
  ASSERT_GT(scale, 0.0);
  const double left = copies[0].x - scale * report.copies[0].offset;
  for (std::size_t k = 0; k < copies.size(); ++k) {
    EXPECT_NEAR(copies[k].x, left + scale * report.copies[k].offset, 0.02) << "copy " << k;
    EXPECT_NEAR(copies[k].width, scale * report.W, 0.02) << "copy " << k;
  }
  // The first segment runs from its first copy to the end of its last, gap included.
  EXPECT_NEAR(segments[0].x, copies[0].x, 0.02);
  EXPECT_NEAR(segments[0].width, scale * (12 + 4 - 2), 0.02);
  EXPECT_GT(copies[2].x - (copies[1].x + copies[1].width), scale * 2 - 0.02) << "the gap of 2 shows";

  SKIP_WITHOUT_RENDERER();
  const std::string best = logOddsColour(report.copies[0].score, bestUnitLogOdds(report));
  const Rendering picture = renderSvg(svg, {best});
  ASSERT_EQ(picture.status, 0) << picture.message;
  // The copies of that colour lie where their boxes are (one pixel of antialiasing aside).
  const ColourBox& drawn = picture.colours.at(best);
  EXPECT_GT(drawn.count, 0);
  EXPECT_GE(drawn.x0, static_cast<int>(copies[0].x) - 1);
  EXPECT_LE(drawn.x1, static_cast<int>(copies[2].x + copies[2].width) + 1);
}

// One row per sequence with the names escaped; a name that is not valid UTF-8 still gives a
// picture that parses. Presence p-values appear only when computed.
TEST(SequenceMap, NamesAndPresenceAreShownSafely) {
  ReportModel report = mapped({"GGACGTACGTTT", "ACGTCCCC", "CCACGTCC"}, {{2, {0}}, {0, {}}, {2, {}}},
                              {"<b>&\"one\"", "two\xff\xfe", "a-very-long-name-that-goes-on-and-on-and-on"});
  std::string svg = sequenceMapSvg(report);
  std::size_t rows = 0;
  for (std::size_t at = svg.find("class=\"maprow\""); at != std::string::npos; at = svg.find("class=\"maprow\"", at + 1))
    ++rows;
  EXPECT_EQ(rows, 3u);
  EXPECT_NE(svg.find("&lt;b&gt;&amp;&quot;one&quot;"), std::string::npos);
  EXPECT_NE(svg.find("two??"), std::string::npos);
  EXPECT_NE(svg.find("a-very-long-name-that-go\u2026"), std::string::npos) << "shortened in the row";
  EXPECT_NE(svg.find("a-very-long-name-that-goes-on-and-on-and-on:"), std::string::npos) << "whole in the title";
  EXPECT_EQ(svg.find("presence p"), std::string::npos);
  report.significance.replicates = 19;
  report.significance.presenceP = {0.05, 0.5, 0.01};
  svg = sequenceMapSvg(report);
  EXPECT_NE(svg.find("presence p = 0.5"), std::string::npos);

  SKIP_WITHOUT_RENDERER();
  const Rendering picture = renderSvg(svg);
  EXPECT_EQ(picture.status, 0) << picture.message;
}

// The scale runs from grey (no evidence) through pale to dark as the log-odds nears the
// best unit's, and stops there.
TEST(SequenceMap, ColourDarkensWithLogOdds) {
  const double best = 8.0;
  EXPECT_EQ(logOddsColour(0.0, best), logOddsColour(-3.0, best));
  EXPECT_EQ(logOddsColour(NAN, best), logOddsColour(-3.0, best));
  EXPECT_EQ(logOddsColour(best, best), logOddsColour(2 * best, best));
  double previous = lightness(logOddsColour(0.01, best));
  for (int k = 1; k <= 16; ++k) {
    const double now = lightness(logOddsColour(best * k / 16.0, best));
    EXPECT_LT(now, previous) << k;
    previous = now;
  }
}
