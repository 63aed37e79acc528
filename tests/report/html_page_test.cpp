// The page of a large run stays small enough to open in a few seconds: beyond a thousand
// sequences or five thousand copies its map and tables show the first ones, say so, point to
// the JSON file and count every sequence by its copy number. Until the page had that bound, a
// run of 100,000 short sequences gave an 84 MB page that a browser took two minutes to open.
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../report/page_check.h"
#include "test_support.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++found;
  return found;
}

}  // namespace

TEST(HtmlPageSize, ALargeRunShowsItsFirstSequencesAndCopiesAndSaysSo) {
  struct Large {
    const char* name;
    int lines, length, copies;  // lines of `length` letters, each with `copies` copies of width 4
    int shownSequences, shownCopies;
    const char* counted;  // the copy-number row counting every sequence
  };
  const Large cases[] = {
      {"100,000 short sequences", 100000, 12, 2, 1000, 2000, "<tr><td>2</td><td>100000</td></tr>"},
      {"one sequence of 12,000 copies", 1, 48000, 12000, 1, 5000, "<tr><td>10 or more</td><td>1</td></tr>"},
  };
  for (const Large& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    for (int x = 0; x < c.length; ++x) line += "ACGT"[(x * 7 + x / 5) % 4];
    const std::vector<std::string> lines(static_cast<std::size_t>(c.lines), line);
    Chain chain = testChain(lines, 4, c.copies, 0);
    setBestSegments(chain, std::vector<std::pair<int, std::vector<int>>>(
                               lines.size(), {0, std::vector<int>(static_cast<std::size_t>(c.copies - 1), 0)}));
    const std::string page = htmlPage(reportOf(chain));
    EXPECT_LT(page.size(), 3000000u);
    EXPECT_NE(page.find("show the first " + std::to_string(c.shownSequences) + " of the " + std::to_string(c.lines) +
                        " sequences and the first " + std::to_string(c.shownCopies) + " of the " +
                        std::to_string(c.lines * c.copies) + " copies"),
              std::string::npos);
    EXPECT_NE(page.find("(<code>--json</code>), which this run did not write"), std::string::npos);
    EXPECT_NE(page.find(c.counted), std::string::npos);
    EXPECT_EQ(occurrences(page, "class=\"maprow\""), static_cast<std::size_t>(c.shownSequences));
    EXPECT_EQ(occurrences(page, "<rect class=\"copy\""), static_cast<std::size_t>(c.shownCopies));
    const std::size_t copiesTable = page.find("<table class=\"copies\">");
    ASSERT_NE(copiesTable, std::string::npos);
    EXPECT_EQ(occurrences(page.substr(copiesTable, page.find("</table>", copiesTable) - copiesTable), "<tr><td>"),
              static_cast<std::size_t>(c.shownCopies));

    if (c.lines == 1 || !browserMissing().empty()) continue;  // one page in the browser: the large run's
    const TemporaryFolder folder;
    writeFile(folder / "page.html", page);
    const PageCheck check = checkPage(folder / "page.html", 1000, 800);
    ASSERT_EQ(check.status, 0) << check.message;
    EXPECT_TRUE(check.parsed) << check.message;
    EXPECT_EQ(check.dom.rows, c.shownSequences);
    EXPECT_EQ(check.dom.copies, c.shownCopies);
  }
  // A run within the bounds shows everything and says nothing of it.
  Chain small = testChain(kPlantedTgcaaLines, 5, 4, 2);
  EXPECT_EQ(htmlPage(reportOf(small)).find("shown-part"), std::string::npos);
}
