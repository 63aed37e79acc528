// PatterWidth as a range: every width searched, the chosen one's run reported.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <regex>
#include <string>

#include "report/width_scan.h"
#include "test_support.h"

namespace {

// The text without what differs between runs of the same result: the runtime, and the JSON's
// "run" object (the command line, the date, the width range asked for).
std::string withoutRuntime(const std::string& text) {
  // The patterns rely on the layout of the JSON: the "run" object is cut at its first closing
  // brace, so it must hold no nested object, and runtimeSeconds is cut through the next comma, so
  // another member must follow it.
  const std::string report = std::regex_replace(text, std::regex("The total runtime is [^\n]*\n"), "");
  const std::string json = std::regex_replace(report, std::regex("\"run\": \\{[^}]*\\},\\s*"), "");
  return std::regex_replace(json, std::regex("\"runtimeSeconds\": [^,]*,"), "");
}

// Five DNA lines with four to six copies of a 7-letter unit (one letter in ten changed)
// between random flanks.
std::string plantedLines() {
  // A fixed seed gives the same lines on every call, which lets the scan and the single run of
  // width 7 be compared although each writes its own input.
  std::mt19937 generator(17);
  const std::string letters = "ACGT", unit = "GATCCTA";
  std::string file;
  for (int j = 0; j < 5; ++j) {
    std::string line;
    for (int x = 0; x < 25; ++x) line += letters[generator() % 4];
    // 4 + (0, 1 or 2) gives four to six copies, below the bound of 8 that runWidths passes. A
    // letter picked for change is drawn anew from all four, so it may come out the same.
    for (int c = 0, copies = 4 + static_cast<int>(generator() % 3); c < copies; ++c)
      for (char x : unit) line += generator() % 10 == 0 ? letters[generator() % 4] : x;
    for (int x = 0; x < 25; ++x) line += letters[generator() % 4];
    file += line + "\n";
  }
  return file;
}

struct ScanRun {
  ProcessResult result;
  std::string report, json;
};

// The width is passed as text because it may be one number or a range such as 4-14. The JSON is
// read from run.json, so the options must include --json=run.json for that field to be filled.
ScanRun runWidths(const std::string& width, std::vector<std::string> options) {
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", plantedLines());
  for (const std::string argument : {"in.txt", "report.txt", "0", "5", width.c_str(), "8", "1", "0.5", "0.5", "300", "0"})
    options.push_back(argument);
  // Initializers in braces are evaluated from left to right, so the program has ended before its
  // two files are read.
  ScanRun run{runKelvor(options, folder.path), readFile(folder / "report.txt"), readFile(folder / "run.json")};
  return run;
}

TEST(WidthScan, ReportsTheChosenWidthsRunAsASingleRunWould) {
  const ScanRun scan = runWidths("4-14", {"--seed=2", "--search=thorough", "--json=run.json", "--threads=3"});
  ASSERT_EQ(scan.result.status, 0) << scan.result.err;
  std::smatch chosen;
  ASSERT_TRUE(std::regex_search(scan.json, chosen, std::regex(R"("chosen": (\d+))"))) << scan.json;
  EXPECT_EQ(chosen[1], "7");
  EXPECT_NE(scan.result.err.find("<- chosen"), std::string::npos) << scan.result.err;
  // The chosen row of the table on standard error: the width, a score with four decimals, a whole
  // number and a second score, then the mark. The blanks are matched loosely so that column widths
  // may change.
  EXPECT_TRUE(std::regex_search(scan.result.err, std::regex(R"(KELVOR:\s+7\s+-\d+\.\d{4}\s+\d+\s+-\d+\.\d{4}  <- chosen)")))
      << scan.result.err;
  const ScanRun single = runWidths("7", {"--seed=2", "--search=thorough", "--json=run.json"});
  EXPECT_EQ(withoutRuntime(scan.report), withoutRuntime(single.report));
  EXPECT_EQ(withoutRuntime(scan.result.out), withoutRuntime(single.result.out));
  // The JSON is the single run's with the scan's table added.
  const std::size_t table = scan.json.find(",\n  \"widthScan\"");
  ASSERT_NE(table, std::string::npos);
  EXPECT_TRUE(withoutRuntime(scan.json.substr(0, table) + "\n}\n") == withoutRuntime(single.json));

  // Standard error is compared unmasked, so the table's rows must come in the same order with the
  // same figures however the widths are shared among threads.
  const ScanRun oneThread = runWidths("4-14", {"--seed=2", "--search=thorough", "--json=run.json", "--threads=1"});
  EXPECT_EQ(withoutRuntime(oneThread.report), withoutRuntime(scan.report));
  EXPECT_EQ(oneThread.result.err, scan.result.err);
  EXPECT_TRUE(withoutRuntime(oneThread.json) == withoutRuntime(scan.json));
}

TEST(WidthScan, ReportsTheStateItChoseOn) {
  // An irregular (AAAT)n array between random flanks: after 200 iterations width 2's own
  // search holds 5 copies, while width 4's best state read as copies of 2 letters scores
  // higher, so width 2 is chosen on that reading; that reading is what is reported.
  const TemporaryFolder folder;
  writeFile(folder / "in.fa",
            ">s1\nGGATCACAGTCTACACTGCTCACTCCAACCCCGGCCCCTGAGTCCGAGGAGAGGGTGCTTAAATAAATACATTCATCTGTAAATAAATAAAT"
            "AATAAATAAATAATAAATAATCACAAGTGCAAACATAAATAGACAGAGTATGTATACCACTGGGTAGGATACGGCGGAGGGCACGTCAATACGGTTCAA"
            "TGCC\n");
  const ProcessResult run = runKelvor(
      {"--width=2-4", "--iterations=200", "--seed=1", "--quiet", "--json=run.json", "--html=page.html", "in.fa"},
      folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(readFile(folder / "run.json"));
  ASSERT_EQ(json["widthScan"]["chosen"], 2) << run.err;
  // The rows follow the range, so the first one belongs to width 2.
  const nlohmann::json& row = json["widthScan"]["widths"][0];
  // Must stop the test when it fails: reading a missing key of a const JSON object with [] is
  // undefined behaviour.
  ASSERT_TRUE(row.contains("readAs")) << "the fixture no longer chooses width 2 on width 4's state:\n" << run.err;
  EXPECT_EQ(row["readAs"]["fromWidth"], 4);
  EXPECT_NE(run.err.find("that state is reported"), std::string::npos) << run.err;
  EXPECT_NE(readFile(folder / "page.html").find("chosen: width 4's best state read as copies of 2 letters, reported"),
            std::string::npos);
  // The row's own count is that of width 2's search. The reported segments must together hold
  // more, which shows that they come from the reading of width 4's state, and the list of copies
  // must agree with their sum.
  int copies = 0;
  for (const nlohmann::json& segment : json["segments"]) copies += segment["copyNumber"].get<int>();
  EXPECT_GT(copies, row["copies"].get<int>());
  EXPECT_EQ(json["copies"].size(), static_cast<std::size_t>(copies));
  // The reported state's criterion is the one the width was chosen on.
  const double score = json["statistics"]["maxLogPosterior"].get<double>();
  // The criterion is computed again from the reported score and copies, hence the wider tolerance;
  // the next check compares two written figures.
  EXPECT_NEAR(widthCriterion(score, copies, 0.5), row["readAs"]["criterion"].get<double>(), 1e-9);
  EXPECT_NEAR(row["criterion"].get<double>(), row["readAs"]["criterion"].get<double>(), 1e-12);
}

TEST(WidthScan, MalformedRangesAreRefusedBeforeAnyFileIsTouched) {
  // Among these are a reversed range, a minimum of 0, a missing end, letters, a third number, and
  // 1-200, which is well formed but spans 200 widths where 100 are allowed.
  for (const std::string width : {"12-4", "0-5", "4-", "a-b", "4-x", "3-2-1", "1-200"}) {
    SCOPED_TRACE(width);
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", plantedLines());
    // An earlier report stands in the folder, so opening the report for writing before the width
    // is checked would lose its text and show below.
    writeFile(folder / "report.txt", "kept");
    const ProcessResult result = runKelvor(
        {"--bed=b.bed", "in.txt", "report.txt", "0", "5", width, "8", "1", "0.5", "0.5", "10", "0"}, folder.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "KELVOR: PatterWidth is '" + width +
                              "'; allowed: a width of at least 1, or a range MIN-MAX of at most 100 widths with "
                              "1 <= MIN <= MAX (e.g. 4-12)\n");
    EXPECT_EQ(readFile(folder / "report.txt"), "kept");
    EXPECT_EQ(result.out, "");
  }
}

TEST(WidthScan, ChoiceTakesTheBestCriterionAndPrefersADivisorThatIsClose) {
  const auto rows = [](std::vector<std::pair<int, double>> criteria) {
    std::vector<WidthRow> table;
    for (const auto& [width, criterion] : criteria) table.push_back(WidthRow{width, criterion, 0, criterion});
    return table;
  };
  struct Case {
    const char* name;
    std::vector<WidthRow> table;
    int chosenWidth;
  };
  // The last three cases trace the rule for divisors around a best width of 6 at -100. Width 3
  // divides 6 and wins when 2.5 nats behind, but not when 3.5 behind, as the limit is 3. Width 4
  // is only 1 nat behind but does not divide 6, so 6 stays.
  const std::vector<Case> cases{
      {"best", rows({{3, -120}, {4, -100}, {5, -130}}), 4},
      {"tie to the smaller", rows({{3, -100}, {4, -100}}), 3},
      {"close divisor", rows({{3, -102.5}, {4, -120}, {6, -100}}), 3},
      {"divisor too far", rows({{3, -103.5}, {4, -120}, {6, -100}}), 6},
      {"close non-divisor stays", rows({{4, -101}, {6, -100}}), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // chooseWidth returns an index into the table, not a width.
    EXPECT_EQ(c.table[chooseWidth(c.table)].width, c.chosenWidth);
  }
  // Here the smaller width is already the best, and 8 lies 1 nat behind it; the choice stays at 4
  // and the closing line mentions the multiple.
  const std::vector<WidthRow> doubled = rows({{4, -100}, {8, -101}});
  const std::vector<std::string> lines = widthScanLines(doubled, chooseWidth(doubled));
  EXPECT_NE(lines.back().find("width 8, a multiple of 4, scores within 3 nats"), std::string::npos) << lines.back();
  // Ten copies at 0.5 add 10 * ln 2, about 6.93, so the criterion is about -93.07.
  EXPECT_DOUBLE_EQ(widthCriterion(-100.0, 10, 0.5), -100.0 + 10 * std::log(2.0));
  // With --null: both p-values, or "no fit" where too few replicates allow none (never "nan").
  std::vector<WidthRow> assessed = rows({{4, -100}, {5, -110}});
  // A pFit of NAN stands for a tail that could not be fitted.
  assessed[0].pEmpirical = 0.25, assessed[0].pFit = NAN;
  assessed[1].pEmpirical = 0.05, assessed[1].pFit = 0.0123456;
  const std::vector<std::string> withP = widthScanLines(assessed, 0);
  // Two lines precede the rows, so width 4 is at index 2 and width 5 at index 3.
  EXPECT_NE(withP[2].find("  0.25, no fit  <- chosen"), std::string::npos) << withP[2];
  EXPECT_NE(withP[3].find("  0.05, 0.0123"), std::string::npos) << withP[3];
  for (const std::string& line : withP) EXPECT_EQ(line.find("nan"), std::string::npos) << line;
}

}  // namespace
