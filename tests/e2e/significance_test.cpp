// Whole runs with --null: the report, standard output and the files of a run without it stay
// as they were; the significance is reproducible from the seed, independent of --threads, and
// reaches standard error, the JSON, BED and GFF3 files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Built from the source folder because the runs work in a temporary folder, where a path relative
// to the tests would not resolve.
const std::string kExample = std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt";
// The positional values that follow the two file names, among them 6 sequences, a width of 5, at
// most 6 copies and 300 iterations. Tests below rely on the 6 when they count tagged segments.
const std::vector<std::string> kNumbers = {"0", "6", "5", "6", "3", "0.5", "0.5", "300", "0"};

struct NullRun {
  ProcessResult process;
  std::string report, bed, gff3;
  nlohmann::json json;
};

// Each call writes the same file names, so a second run in one folder replaces the files of the
// first. Everything is therefore read into the result before returning, and the caller compares
// those copies, not the files. The seed is fixed at 7, which leaves the given options as the only
// difference between two calls.
NullRun runWith(const TemporaryFolder& folder, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = options;
  for (const char* file : {"--json=o.json", "--bed=o.bed", "--gff3=o.gff3", "--seed=7"})
    arguments.push_back(file);
  arguments.push_back(kExample);
  arguments.push_back("report.txt");
  arguments.insert(arguments.end(), kNumbers.begin(), kNumbers.end());
  NullRun run{runKelvor(arguments, folder.path), "", "", "", {}};
  run.report = readFile(folder / "report.txt");
  run.bed = readFile(folder / "o.bed");
  run.gff3 = readFile(folder / "o.gff3");
  run.json = nlohmann::json::parse(readFile(folder / "o.json"));
  return run;
}

// The runtime line is replaced by a fixed one, not dropped, so a report that lacks the line still
// differs from one that has it.
std::string withoutRuntime(const std::string& report) {
  std::string masked;
  for (const std::string& line : linesOf(report))
    masked += (line.rfind("The total runtime is ", 0) == 0 ? "The total runtime is ...s" : line) + "\n";
  return masked;
}

// The JSON of a run without the figures that vary or that --null adds.
nlohmann::json withoutSignificance(nlohmann::json document) {
  // Erasing a key that is absent from a JSON object does nothing, so the same function serves runs
  // with and without --null. The document is taken by value, which leaves the caller's JSON whole
  // for later checks.
  document.erase("significance");
  document.erase("run");  // the command line and the replicates asked for
  document["statistics"].erase("runtimeSeconds");
  document.erase("verdict");
  for (auto& segment : document["segments"]) {
    segment.erase("presenceP");
    segment.erase("presenceScore");
    segment.erase("tandemP");
    segment.erase("holdsRepeat");
  }
  return document;
}

}  // namespace

TEST(SignificanceRun, LeavesTheReportOutputAndFilesOfTheRunAsTheyWere) {
  const TemporaryFolder folder;
  const NullRun plain = runWith(folder, {});
  ASSERT_EQ(plain.process.status, 0) << plain.process.err;
  // Keeps the comparison below meaningful: withoutSignificance would hide a significance object
  // written by the plain run.
  EXPECT_EQ(plain.json.find("significance"), plain.json.end());
  const NullRun tested = runWith(folder, {"--null=19", "--threads=2"});
  ASSERT_EQ(tested.process.status, 0) << tested.process.err;
  EXPECT_EQ(withoutRuntime(tested.report), withoutRuntime(plain.report));
  EXPECT_EQ(withoutRuntime(tested.process.out), withoutRuntime(plain.process.out));
  EXPECT_EQ(withoutSignificance(tested.json), withoutSignificance(plain.json));
  // BED: the six columns as before, the sequence's presence p-value as a seventh and its tandem
  // p-value as an eighth.
  const std::vector<std::string> bedPlain = linesOf(plain.bed), bedTested = linesOf(tested.bed);
  ASSERT_EQ(bedTested.size(), bedPlain.size());
  for (std::size_t x = 0; x < bedPlain.size(); ++x) {
    // The columns are found from the right. The last tab opens the eighth column, and the search
    // from eighth - 1 finds the tab before it, which opens the seventh; what lies left of that
    // must be the plain line.
    const std::size_t eighth = bedTested[x].rfind('\t'), seventh = bedTested[x].rfind('\t', eighth - 1);
    EXPECT_EQ(bedTested[x].substr(0, seventh), bedPlain[x]);
    // The number in the sequence name counts from 1, the JSON array from 0. For a name such as
    // seq2 the first tab is at 4, substr(3, 1) gives "2", and the segment is at index 1.
    const nlohmann::json& segment = tested.json["segments"][std::stoi(bedPlain[x].substr(3, bedPlain[x].find('\t') - 3)) - 1];
    EXPECT_DOUBLE_EQ(std::stod(bedTested[x].substr(seventh + 1, eighth - seventh - 1)), segment["presenceP"].get<double>());
    EXPECT_DOUBLE_EQ(std::stod(bedTested[x].substr(eighth + 1)), segment["tandemP"].get<double>());
  }
  // GFF3: presence_p and tandem_p on each tandem_repeat, nothing else changed.
  const std::vector<std::string> gffPlain = linesOf(plain.gff3), gffTested = linesOf(tested.gff3);
  ASSERT_EQ(gffTested.size(), gffPlain.size());
  int tagged = 0;
  // A line without the tag must equal the plain one. A tagged line must equal it up to the tag, so
  // the p-values may only be appended at the end, tandem_p after presence_p.
  for (std::size_t x = 0; x < gffPlain.size(); ++x) {
    const std::size_t at = gffTested[x].find(";presence_p=");
    if (at == std::string::npos) {
      EXPECT_EQ(gffTested[x], gffPlain[x]);
      continue;
    }
    ++tagged;
    EXPECT_NE(gffTested[x].find("\ttandem_repeat\t"), std::string::npos);
    EXPECT_NE(gffTested[x].find(";tandem_p=", at), std::string::npos);
    EXPECT_EQ(gffTested[x].substr(0, at), gffPlain[x]);
  }
  // One tagged line for each of the six sequences; without this count the loop would also pass if
  // no line were tagged.
  EXPECT_EQ(tagged, 6);
}

TEST(SignificanceRun, WritesEveryFigureAndDoesNotDependOnTheThreads) {
  const TemporaryFolder folder;
  const NullRun one = runWith(folder, {"--null=19", "--threads=1", "--chains=2"});
  ASSERT_EQ(one.process.status, 0) << one.process.err;
  const nlohmann::json& significance = one.json["significance"];
  EXPECT_EQ(significance["replicates"], 19);
  // No --shuffle-order is given here, so 2 is the default.
  EXPECT_EQ(significance["shuffleOrder"], 2);
  ASSERT_EQ(significance["scores"].size(), 19u);
  EXPECT_EQ(significance["score"].get<double>(), one.json["statistics"]["maxLogPosterior"].get<double>());
  // Recomputes the empirical p-value from the listed scores: replicates that reach the observed
  // score are counted, and one is added to both the count and the 19 replicates. With none
  // reaching it this gives (1 + 0) / 20 = 0.05, the smallest value 19 replicates can give.
  int atLeast = 0;
  for (const auto& score : significance["scores"]) atLeast += score.get<double>() >= significance["score"].get<double>();
  EXPECT_DOUBLE_EQ(significance["pEmpirical"].get<double>(), (1.0 + atLeast) / 20.0);
  // The example's planted repeat: no replicate reaches it, and the fitted tail goes further.
  EXPECT_DOUBLE_EQ(significance["pEmpirical"].get<double>(), 0.05);
  EXPECT_LT(significance["pFit"].get<double>(), 0.05);
  EXPECT_TRUE(significance["fit"].contains("beta"));
  for (const auto& segment : one.json["segments"]) EXPECT_DOUBLE_EQ(segment["presenceP"].get<double>(), 0.05);
  EXPECT_NE(one.process.err.find("KELVOR: null replicates done 19 of 19\n"), std::string::npos);
  EXPECT_NE(one.process.err.find("KELVOR: significance of the best score "), std::string::npos);

  // Four threads test that the scheduling has no influence, and one thread again tests that the
  // very same command repeats itself. Standard error is compared whole, so its progress lines must
  // not depend on the threads either.
  for (const std::string threads : {"--threads=4", "--threads=1"}) {
    SCOPED_TRACE(threads);
    const NullRun again = runWith(folder, {"--null=19", threads, "--chains=2"});
    ASSERT_EQ(again.process.status, 0) << again.process.err;
    EXPECT_EQ(again.json["significance"], significance);
    EXPECT_EQ(again.json["segments"], one.json["segments"]);
    EXPECT_EQ(again.bed, one.bed);
    EXPECT_EQ(again.process.err, one.process.err);
  }
  const NullRun order = runWith(folder, {"--null=19", "--shuffle-order=1"});
  ASSERT_EQ(order.process.status, 0) << order.process.err;
  EXPECT_EQ(order.json["significance"]["shuffleOrder"], 1);
  EXPECT_NE(order.json["significance"]["scores"], significance["scores"]);
}
