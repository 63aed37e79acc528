// The named form's automatic count of iterations, whole runs: the line on standard error, the
// JSON, the progress lines between rounds, the run of the count it ended with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "test_support.h"

namespace {

// Five random DNA lines of 60 letters, no repeat: with seed 3 and --width=4 the four chains'
// best scores lie 3.7 nats apart after 1000 and 2000 iterations, 2.8 after 4000.
const std::string kLines =
    "ATGAACTGGAGTCTACGATGAGTGTACGAACGTCAGCTGGAACAGGCTTCCCACCAGGGT\n"
    "TGCTACTTATCATTTATTGTACGTTCAAAGGCGTGGTTTGTTTCTTGTGGCTGGTTCGAT\n"
    "ACAAGGTACCGATTATCAGGCCGCAAAATTAACACGTTACCTTTTGTAGGGGAAGGGTTT\n"
    "GAACCACGGAACTGACATCTTACAGACCCGCTCCCTCGCATCGTTATCCGGCCCCTAAAA\n"
    "TAAAGAACTCGATAACTAACAATGGTCCCGAGGAAGGACAGGTAGCAAGATATGAGCCCT\n";

struct NamedRun {
  ProcessResult result;
  std::string report;
  nlohmann::json json;
};

NamedRun runIn(const TemporaryFolder& folder, std::vector<std::string> options) {
  for (const char* argument : {"--width=4", "--seed=3", "--json=r.json", "in.txt", "report.txt"})
    options.push_back(argument);
  NamedRun run{runKelvor(options, folder.path), "", {}};
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  run.report = std::regex_replace(readFile(folder / "report.txt"), std::regex("The total runtime is [^\n]*\n"), "");
  run.json = nlohmann::json::parse(readFile(folder / "r.json"));
  for (const char* key : {"commandLine", "date"}) run.json["run"].erase(key);
  run.json["statistics"].erase("runtimeSeconds");
  return run;
}

}  // namespace

TEST(NamedSettling, TheChainsRunOnUntilTheyAgreeAndSayWhy) {
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", kLines);
  const NamedRun run = runIn(folder, {});
  const std::string& err = run.result.err;
  EXPECT_NE(err.find(" --iterations=auto "), std::string::npos) << err;
  EXPECT_NE(err.find("KELVOR: iterations: 4000, chosen automatically: the chains' best scores lay 3.7 nats apart "
                     "after 1000 iterations, 3.7 after 2000 and 2.7 after 4000: within 3, settled\nKELVOR: chain 0: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("logPosterior over iterations 2000 to 3999: "), std::string::npos) << err;
  EXPECT_EQ(err.find("has not settled"), std::string::npos) << err;
  // Between rounds a line, then the next round's share of the count.
  for (const char* between : {"99% has finished\nthe chains' best scores lie 3.7 nats apart after 1000 iterations: "
                              "continuing to 2000\n50% has finished\n",
                              "99% has finished\nthe chains' best scores lie 3.7 nats apart after 2000 iterations: "
                              "continuing to 4000\n50% has finished\n"})
    EXPECT_NE(run.result.out.find(between), std::string::npos) << run.result.out;

  const nlohmann::json& settling = run.json["chains"]["settling"];
  EXPECT_EQ(settling["iterations"], 4000);
  EXPECT_EQ(settling["settled"], true);
  EXPECT_EQ(settling["spreadLimit"], 3.0);
  EXPECT_EQ(settling["cap"], 16000);
  ASSERT_EQ(settling["rounds"].size(), 3u);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(settling["rounds"][r]["iterations"], 1000 << r);
  EXPECT_NEAR(settling["rounds"][2]["spread"].get<double>(), 2.7, 0.05);
  EXPECT_EQ(run.json["parameters"]["IterationNumber"], 4000);
  EXPECT_EQ(run.json["chains"]["convergence"]["iterations"], 4000);
  double top = -1e300, bottom = 1e300;
  for (const nlohmann::json& chain : run.json["chains"]["chains"]) {
    top = std::max(top, chain["maxLogPosterior"].get<double>());
    bottom = std::min(bottom, chain["maxLogPosterior"].get<double>());
  }
  EXPECT_EQ(settling["rounds"][2]["spread"].get<double>(), top - bottom);

  // The run of 4000 iterations writes the same, without the settling; so do other threads.
  NamedRun fixed = runIn(folder, {"--iterations=4000"});
  EXPECT_EQ(fixed.report, run.report);
  EXPECT_FALSE(fixed.json["chains"].contains("settling"));
  EXPECT_EQ(fixed.result.err.find("chosen automatically"), std::string::npos) << fixed.result.err;
  nlohmann::json without = run.json;
  without["chains"].erase("settling");
  EXPECT_EQ(fixed.json, without);
  for (const char* threads : {"--threads=1", "--threads=3"}) {
    const NamedRun other = runIn(folder, {threads});
    EXPECT_EQ(other.report, run.report) << threads;
    EXPECT_EQ(other.json, run.json) << threads;
  }
}
