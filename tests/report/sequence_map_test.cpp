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
  EXPECT_NE(svg.find(">a-very-long-name-that-goes-on-and-on-and-on</text>"), std::string::npos) << "whole in the row";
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

// Names of every width stay readable: each label starts inside the picture and ends before
// the sequences begin, as the real renderer draws them (the labels alone are drawn into the
// strip left of the picture and into the plot's start: nothing may land there); a name too
// wide for the column keeps its start and its end around an ellipsis. Until the column
// followed the names, a label cut at 24 letters was right-aligned at 170 pixels, and wide
// letters put its start beyond the left edge.
TEST(SequenceMap, LongAndWideNamesStayReadable) {
  const std::string lower = "chr17_window_000123456789_from_the_assembly_of_2026";
  const std::string wide = std::string(40, 'W') + "_M_end";
  const std::string capitals = "NM_ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789_UTR";
  const std::string accented = "\u00e9chantillon_\u00e0_r\u00e9p\u00e9titions_\u00e7\u00e0_et_l\u00e0_fin";
  struct Row {
    std::vector<std::string> names;
    int lines;  // 3 lines, or 151 (the smallest rows)
  };
  const Row rows[] = {{{lower, wide, "seq3"}, 3}, {{capitals, accented, wide}, 3}, {{wide, lower, capitals}, 151}};
  for (const Row& row : rows) {
    std::vector<std::string> lines(static_cast<std::size_t>(row.lines), "ACGTCCCC");
    std::vector<std::pair<int, std::vector<int>>> best(lines.size(), {0, {}});
    std::vector<std::string> names = row.names;
    for (std::size_t j = names.size(); j < lines.size(); ++j) names.push_back(row.names[j % row.names.size()]);
    const std::string svg = sequenceMapSvg(mapped(lines, best, names));
    SCOPED_TRACE(row.names[0].substr(0, 10) + ", " + std::to_string(row.lines) + " lines");
    // The labels: the text elements of the rows, right-aligned.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(svg, found, std::regex("<line x1=\"([0-9.]+)\" y1=\"[0-9.]+\" x2=")));
    const double plotLeft = std::atof(found[1].str().c_str());
    std::vector<std::string> labels, shown;
    const std::string rowsPart = svg.substr(svg.find("class=\"maprow\""));
    const std::regex label("<text x=\"[0-9.]+\" y=\"[0-9.]+\" font-size=\"[0-9.]+\" text-anchor=\"end\">([^<]*)</text>");
    for (std::sregex_iterator it(rowsPart.begin(), rowsPart.end(), label), end; it != end; ++it) {
      labels.push_back((*it)[0]);
      shown.push_back((*it)[1]);
    }
    ASSERT_EQ(labels.size(), lines.size());
    for (std::size_t j = 0; j < row.names.size(); ++j) {
      const std::string& name = row.names[j];
      EXPECT_EQ(shown[j].substr(0, 4), name.substr(0, 4)) << shown[j];
      EXPECT_EQ(shown[j].substr(shown[j].size() - 3), name.substr(name.size() - 3)) << shown[j];
      EXPECT_TRUE(shown[j] == name || shown[j].find("\u2026") != std::string::npos) << shown[j];
    }
    for (std::size_t j = 0; j < row.names.size(); ++j)
      if (row.names[j] == wide && row.lines == 3) {
        EXPECT_NE(shown[j], wide) << "46 wide letters at 12 pixels are cut";
      }

    if (!rendererMissing().empty()) continue;
    std::smatch head;
    ASSERT_TRUE(std::regex_search(svg, head, std::regex("height=\"([0-9.]+)\" viewBox=\"0 0 [0-9.]+ [0-9.]+\" (font-family=\"[^\"]*\")")));
    const auto drawn = [&](double x0, double x1) {
      std::string alone = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(x1 - x0) + "\" height=\"" +
                          head[1].str() + "\" viewBox=\"" + std::to_string(x0) + " 0 " + std::to_string(x1 - x0) + " " +
                          head[1].str() + "\" " + head[2].str() + ">\n";
      for (const std::string& text : labels) alone += text + "\n";
      const Rendering picture = renderSvg(alone + "</svg>\n");
      EXPECT_EQ(picture.status, 0) << picture.message;
      return picture.inked;
    };
    EXPECT_GT(drawn(0.0, plotLeft), 100) << "the labels are drawn";
    EXPECT_EQ(drawn(-400.0, 0.0), 0) << "no label starts left of the picture";
    EXPECT_EQ(drawn(plotLeft, plotLeft + 400.0), 0) << "no label reaches the sequences";
  }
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
