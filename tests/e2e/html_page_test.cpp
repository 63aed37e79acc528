// Whole runs with --html and --map, the page loaded in a real browser: one map row per
// sequence and one box per copy in what the browser built, a screenshot that shows something,
// a page that parses as HTML5 and refers to nothing outside itself; the map alone renders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "../report/page_check.h"
#include "../report/render_check.h"
#include "report/html_page.h"
#include "report/svg_document.h"
#include "test_support.h"

namespace {

const std::string kExample = std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt";
constexpr int kWindowWidth = 1000, kWindowHeight = 800;
constexpr std::size_t kLargestPage = 3000000;  // bytes, for a thousand sequences

// N FASTA records of 60 to 160 random letters with 2 to 4 copies of unit (one letter in ten
// changed) at a random place; the first record's name holds markup characters.
std::string plantedFasta(int N, const std::string& letters, const std::string& unit, unsigned int seed) {
  std::mt19937 generator(seed);
  std::string file;
  for (int j = 0; j < N; ++j) {
    std::string line;
    const int flank = 60 + static_cast<int>(generator() % 101);
    for (int x = 0; x < flank; ++x) line += letters[generator() % letters.size()];
    std::string copies;
    for (int c = 0, count = 2 + static_cast<int>(generator() % 3); c < count; ++c)
      for (char x : unit) copies += generator() % 10 == 0 ? letters[generator() % letters.size()] : x;
    line.insert(generator() % line.size(), copies);
    file += (j == 0 ? std::string(">first<1>&\"x\" a description") : ">r" + std::to_string(j + 1)) + "\n" + line + "\n";
  }
  return file;
}

struct PageCase {
  const char* name;
  int type;                  // SequenceType
  int N;                     // 0: the example's six DNA lines
  const char* width;         // PatterWidth, or a range
  const char* iterations;
  std::vector<std::string> options;
  int chains;
};

const PageCase kCases[] = {
    {"dna1", 0, 1, "5", "200", {}, 1},
    {"dna6", 0, 0, "5", "200", {"--chains=3", "--null=9", "--trace-plot=trace.svg"}, 3},
    {"dna1000", 0, 1000, "6", "40", {"--chains=2"}, 2},
    {"protein1", 1, 1, "8", "200", {}, 1},
    {"protein6", 1, 6, "5-7", "200", {}, 1},
    {"protein1000", 1, 1000, "8", "40", {}, 1},
};

void PrintTo(const PageCase& run, std::ostream* out) { *out << run.name; }

class HtmlPage : public testing::TestWithParam<PageCase> {};

TEST_P(HtmlPage, LoadsInABrowserWithARowPerSequenceAndABoxPerCopy) {
  const PageCase& run = GetParam();
  const TemporaryFolder folder;
  std::string input = kExample;
  int N = 6;
  if (run.N > 0) {
    N = run.N;
    input = folder / "input.fa";
    writeFile(input, plantedFasta(N, run.type == 1 ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT",
                                  run.type == 1 ? "WKDLPQ" : "TGCAAC", 11u + static_cast<unsigned>(N)));
  }
  std::vector<std::string> arguments = run.options;
  for (const char* option : {"--seed=5", "--html=page.html", "--map=map.svg", "--json=run.json"})
    arguments.push_back(option);
  if (run.N > 0) arguments.push_back("--fasta");
  for (const std::string& argument : {input, std::string("report.txt"), std::to_string(run.type), std::to_string(N),
                                      std::string(run.width), std::string("5"), std::string("2"), std::string("0.5"),
                                      std::string("0.5"), std::string(run.iterations), std::string("0")})
    arguments.push_back(argument);
  const ProcessResult result = runKelvor(arguments, folder.path, 120);
  ASSERT_EQ(result.status, 0) << result.err;

  const std::string page = readFile(folder / "page.html");
  const nlohmann::json json = nlohmann::json::parse(readFile(folder / "run.json"));
  const int copies = static_cast<int>(json["copies"].size());
  EXPECT_LT(page.size(), kLargestPage);
  EXPECT_EQ(json["chains"]["chains"].size(), static_cast<std::size_t>(run.chains));
  int reported = 0, reached = 0;
  for (const nlohmann::json& chain : json["chains"]["chains"]) {
    reported += chain["reported"].get<bool>() ? 1 : 0;
    reached += chain["reachedBest"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(reported, 1);
  if (run.chains > 1) {
    // The convergence figures are standard error's.
    const nlohmann::json& convergence = json["chains"]["convergence"];
    EXPECT_EQ(convergence["reachedBest"].get<int>(), reached);
    std::smatch printed;
    ASSERT_TRUE(std::regex_search(result.err, printed, std::regex("split R-hat ([0-9.]+), bulk ESS ([0-9]+)")))
        << result.err;
    char rHat[32], ess[32];
    std::snprintf(rHat, sizeof rHat, "%.3f", convergence["splitRHat"].get<double>());
    std::snprintf(ess, sizeof ess, "%.0f", convergence["bulkESS"].get<double>());
    EXPECT_EQ(printed[1].str(), rHat);
    EXPECT_EQ(printed[2].str(), ess);
  }
  // The sections that depend on the options, and the verdict.
  EXPECT_EQ(page.find("id=\"widths\"") != std::string::npos, std::string(run.width).find('-') != std::string::npos);
  const bool tested = json.contains("significance");
  EXPECT_EQ(page.find("<th>presence p</th>") != std::string::npos, tested);
  EXPECT_EQ(page.find("Run again with --null=99") == std::string::npos, tested);
  if (run.N > 0) {
    EXPECT_NE(page.find("first&lt;1&gt;&amp;&quot;x&quot;"), std::string::npos);
  }
  const std::string plot = readFile(folder / "trace.svg");
  if (!plot.empty()) {
    // The trace plot file is the page's picture of every chain.
    EXPECT_NE(page.find(kelvor::inlineSvg(plot)), std::string::npos);
  }

  if (rendererMissing().empty()) {
    const std::string map = readFile(folder / "map.svg");
    if (N <= 6) {
      const Rendering rendering = renderSvg(map);
      EXPECT_EQ(rendering.status, 0) << rendering.message;
      EXPECT_EQ(rendering.width, 960);
      EXPECT_GT(rendering.inked, 1000 + 200 * N);
    } else {  // too tall to measure pixel by pixel here: rendered only
      EXPECT_EQ(runShell("rsvg-convert -o " + shellQuote(folder / "map.png") + " " + shellQuote(folder / "map.svg"), 60),
                0);
    }
  }

  SKIP_WITHOUT_BROWSER();
  const PageCheck check = checkPage(folder / "page.html", kWindowWidth, kWindowHeight);
  ASSERT_EQ(check.status, 0) << check.message;
  EXPECT_TRUE(check.parsed) << check.message;
  EXPECT_EQ(check.external, 0) << check.message;
  EXPECT_EQ(check.page.rows, N);
  EXPECT_EQ(check.page.copies, copies);
  EXPECT_EQ(check.page.traces, run.chains > 1 ? run.chains : 0);
  EXPECT_EQ(check.dom.rows, N) << "rows the browser built";
  EXPECT_EQ(check.dom.copies, copies) << "copy boxes the browser built";
  EXPECT_EQ(check.width, kWindowWidth);
  EXPECT_EQ(check.height, kWindowHeight);
  // Not blank: text and pictures ink a good part of the first screen, in many colours.
  EXPECT_GT(check.inked, kWindowWidth * kWindowHeight / 50) << check.message;
  EXPECT_GT(check.colours, 20) << check.message;
}

INSTANTIATE_TEST_SUITE_P(Runs, HtmlPage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The page and the map change nothing else: the report and standard output are those of the
// same run without them (the traces they record are observers only).
TEST(HtmlPageRun, LeavesTheReportAndStandardOutputAsTheyWere) {
  const TemporaryFolder folder;
  const std::vector<std::string> numbers = {"0", "6", "5", "6", "3", "0.5", "0.5", "300", "0"};
  std::vector<std::string> plain = {"--seed=3", "--chains=2", kExample, "plain.txt"};
  plain.insert(plain.end(), numbers.begin(), numbers.end());
  std::vector<std::string> paged = {"--seed=3", "--chains=2", "--html=page.html", "--map=map.svg", kExample, "paged.txt"};
  paged.insert(paged.end(), numbers.begin(), numbers.end());
  const ProcessResult first = runKelvor(plain, folder.path), second = runKelvor(paged, folder.path);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  const auto withoutRuntime = [](std::string text) {
    const std::size_t at = text.find("The total runtime is ");
    return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
  };
  EXPECT_EQ(withoutRuntime(readFile(folder / "paged.txt")), withoutRuntime(readFile(folder / "plain.txt")));
  EXPECT_EQ(withoutRuntime(second.out), withoutRuntime(first.out));
  EXPECT_EQ(second.err, first.err);
}

}  // namespace

TEST(HtmlPageWarnings, TheSearchWarningsStandUnderTheVerdict) {
  Chain chain = testChain({"ACGTACGTTTGA", "GGACGTACGTAA"}, 4, 3, 0);
  ReportModel report = reportOf(chain);
  EXPECT_EQ(htmlPage(report).find("class=\"verdict not-significant warning\""), std::string::npos);
  report.warnings = {"KELVOR: warning: the chains' best scores differ by up to 9.5 nats (1 of 4 reached the best)"};
  const std::string page = htmlPage(report);
  const std::size_t verdict = page.find("<p class=\"verdict"), warning = page.find("warning: the chains");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_LT(verdict, warning);
  EXPECT_EQ(page.find("KELVOR: warning"), std::string::npos);
}
