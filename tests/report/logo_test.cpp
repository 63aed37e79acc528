#include "report/logo.h"

#include <gtest/gtest.h>

#include <vector>

#include "render_check.h"

using namespace kelvor;

namespace {

// A x W matrix, row per letter, from columns given letter by letter.
std::vector<double> matrixOf(const std::vector<std::vector<double>>& columns, int A) {
  const int W = static_cast<int>(columns.size());
  std::vector<double> matrix(A * W);
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) matrix[a * W + p] = columns[p][a];
  return matrix;
}

}  // namespace

// Information = log2 A - H(q) worked out by hand; letters bottom to top in the stack.
TEST(Logo, StackHeightsAreTheColumnsInformationContent) {
  struct Case {
    std::vector<double> percent;  // DNA order A T C G
    double information;
    std::vector<int> bottomToTop;
  };
  const std::vector<Case> cases = {
      {{100, 0, 0, 0}, 2.0, {3, 2, 1, 0}},
      {{25, 25, 25, 25}, 0.0, {3, 2, 1, 0}},
      {{50, 50, 0, 0}, 1.0, {3, 2, 1, 0}},             // equal shares: the earlier letter higher
      {{10, 20, 30, 40}, 0.15356065532898455, {0, 1, 2, 3}},  // 2 - 1.84644 bits
      {{40, 20, 20, 20}, 0.07807190511263773, {3, 2, 1, 0}},  // one copy of A beside the pseudocounts
      {{40, 20, 20, 0}, 0.5, {3, 2, 1, 0}},             // sum 80: q = (1/2, 1/4, 1/4, 0), H = 1.5
  };
  std::vector<std::vector<double>> columns;
  for (const Case& t : cases) columns.push_back(t.percent);
  const std::vector<LogoColumn> stacks = logoColumns(matrixOf(columns, 4), 4, static_cast<int>(cases.size()));
  ASSERT_EQ(stacks.size(), cases.size());
  for (std::size_t p = 0; p < cases.size(); ++p) {
    SCOPED_TRACE("column " + std::to_string(p + 1));
    const Case& t = cases[p];
    const double sum = t.percent[0] + t.percent[1] + t.percent[2] + t.percent[3];
    EXPECT_NEAR(stacks[p].information, t.information, 1e-12);
    ASSERT_EQ(stacks[p].letters.size(), 4u);
    double bottom = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      const LogoLetter& letter = stacks[p].letters[k];
      EXPECT_EQ(letter.letter, t.bottomToTop[k]);
      EXPECT_NEAR(letter.height, t.percent[letter.letter] / sum * t.information, 1e-12);
      EXPECT_NEAR(letter.bottom, bottom, 1e-12);
      bottom += letter.height;
    }
    EXPECT_NEAR(bottom, t.information, 1e-12);
  }
}

TEST(Logo, ProteinAndEmptyColumns) {
  std::vector<double> sure(20, 0.0), none(20, 0.0);
  sure[18] = 100.0;  // W
  const std::vector<LogoColumn> stacks = logoColumns(matrixOf({sure, none}, 20), 20, 2);
  EXPECT_NEAR(stacks[0].information, 4.321928094887363, 1e-12);
  EXPECT_EQ(stacks[0].letters.back().letter, 18);
  EXPECT_NEAR(stacks[0].letters.back().height, 4.321928094887363, 1e-12);
  // A column holding nothing at all cannot be normalised: an empty stack, not NaN.
  EXPECT_EQ(stacks[1].information, 0.0);
  EXPECT_TRUE(stacks[1].letters.empty());
}

// The drawn letters fill their share of the stack: 200 pixels stand for the 2 bits of DNA,
// the plot's base line is at y = 224 and column p spans x = 64 + 40 p .. 64 + 40 (p + 1).
TEST(Logo, RenderedLettersHaveTheirStackHeights) {
  SKIP_WITHOUT_RENDERER();
  const std::vector<LogoColumn> stacks = logoColumns(matrixOf({{100, 0, 0, 0}, {0, 50, 0, 50}}, 4), 4, 2);
  const std::string svg = logoSvg(stacks, 0);
  const std::string green = letterColour(0, 0), red = letterColour(1, 0), orange = letterColour(3, 0);
  const Rendering picture = renderSvg(svg, {green, red, orange});
  ASSERT_EQ(picture.status, 0) << picture.message;
  EXPECT_EQ(picture.width, 160);
  EXPECT_EQ(picture.height, 272);
  struct Expected {
    std::string colour;
    int x0, x1, y0, y1;  // the letter's rectangle, exclusive ends
  };
  // Column 1: A over the whole 2 bits. Column 2: 1 bit, T above G, 50 pixels each.
  for (const Expected& e : {Expected{green, 66, 102, 24, 224}, Expected{red, 106, 142, 124, 174},
                            Expected{orange, 106, 142, 174, 224}}) {
    SCOPED_TRACE(e.colour);
    const ColourBox& box = picture.colours.at(e.colour);
    ASSERT_GT(box.count, 0) << picture.message;
    const int slack = 2;  // anti-aliased edges
    EXPECT_NEAR(box.y0, e.y0, slack);
    EXPECT_NEAR(box.y1 + 1, e.y1, slack);
    EXPECT_NEAR(box.x0, e.x0, slack);
    EXPECT_NEAR(box.x1 + 1, e.x1, slack);
  }
}

TEST(Logo, ProteinLogoRendersEveryLetter) {
  SKIP_WITHOUT_RENDERER();
  // One column per letter, the letter at 81 percent and the rest shared.
  std::vector<std::vector<double>> columns;
  for (int a = 0; a < 20; ++a) {
    std::vector<double> column(20, 1.0);
    column[a] = 81.0;
    columns.push_back(column);
  }
  const std::string svg = logoSvg(logoColumns(matrixOf(columns, 20), 20, 20), 1);
  const Rendering picture = renderSvg(svg, {letterColour(2, 1), letterColour(8, 1), letterColour(11, 1)});
  ASSERT_EQ(picture.status, 0) << picture.message;
  EXPECT_EQ(picture.width, 64 + 20 * 40 + 16);
  for (const auto& [colour, box] : picture.colours) EXPECT_GT(box.count, 100) << colour;
  EXPECT_GT(picture.inked, 20 * 500);
}
