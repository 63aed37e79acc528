// Whole runs compared byte for byte with reports kept under tests/e2e/golden (the runtime
// line masked): one per kind of run the demo's golden report does not cover. Each golden
// file is the output of the command in its row, run in tests/e2e/golden with the input copied
// there (examples/tandem_dna.txt for the DNA example), e.g.
//   KELVOR --seed=3 tandem_protein.txt protein_seed3.report 1 5 6 4 1 0.5 0.5 300 0
// then the runtime line replaced by "The total runtime is (masked)s"; standard error goes to
// NAME.err and standard output (runtime masked too) to NAME.out where a row expects them. The outputs were checked equal to those of the build before
// the sampler layer came in. Inputs: tandem_protein.txt, five proteins with 2 to 4 copies of
// WKDLPH (some mutated) 0 to 1 letters apart; gapped_dna.txt, five DNA lines with 3 to 4
// copies of GATTACA 2 to 5 letters apart; soft_masked_dna.txt, five 430-letter windows (FASTA
// records of one line), (tgcaa)6 at 201 in each.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kGolden = std::string(KELVOR_SOURCE_DIR) + "/tests/e2e/golden/";

std::string maskRuntime(const std::string& report) {
  return std::regex_replace(report, std::regex("The total runtime is [^\n]*s\n"), "The total runtime is (masked)s\n");
}

struct GoldenRun {
  const char* name;   // NAME.report (and NAME.err) under tests/e2e/golden
  const char* input;  // copied into the run's folder from its path under the source tree
  std::vector<std::string> options;
  std::vector<std::string> numbers;  // the nine numbers after the two paths
  bool expectsErr;
  bool expectsOut = false;  // NAME.out holds its standard output, runtime masked
};

const GoldenRun kRuns[] = {
    {"protein_seed3", "tests/e2e/golden/tandem_protein.txt", {"--seed=3"},
     {"1", "5", "6", "4", "1", "0.5", "0.5", "300", "0"}, false},
    {"gaps_seed5", "tests/e2e/golden/gapped_dna.txt", {"--seed=5"},
     {"0", "5", "7", "4", "5", "0.5", "0.5", "300", "0"}, false},
    {"mode1_seed2", "examples/tandem_dna.txt", {"--seed=2"},
     {"0", "6", "5", "6", "3", "0.5", "0.5", "400", "1"}, false},
    // Without start sampling the run misses a better state and says so on standard error.
    {"mode2_seed4", "examples/tandem_dna.txt", {"--seed=4"},
     {"0", "6", "5", "6", "3", "0.5", "0.5", "400", "2"}, true},
    // The reported chain is chain 1 (seed 8); standard error lists the three chains.
    {"chains3_seed7", "examples/tandem_dna.txt", {"--seed=7", "--chains=3"},
     {"0", "6", "5", "6", "3", "0.5", "0.5", "300", "0"}, true},
    // Soft-masked windows (a (TGCAA)6 array in lower case between 200-letter flanks): the
    // positional form reads lower case as no letter, as it always has (report and standard output
    // made by a build from before the named form read lower case), and says so on standard error.
    {"soft_masked_seed3", "tests/e2e/golden/soft_masked_dna.txt", {"--seed=3"},
     {"0", "5", "5", "6", "2", "0.5", "0.5", "300", "0"}, true, true},
};

}  // namespace

TEST(GoldenRuns, ReportsEqualTheKeptOnes) {
  for (const GoldenRun& t : kRuns) {
    SCOPED_TRACE(t.name);
    const TemporaryFolder folder;
    const std::string input = std::string(t.input).substr(std::string(t.input).rfind('/') + 1);
    writeFile(folder / input, readFile(std::string(KELVOR_SOURCE_DIR) + "/" + t.input));
    std::vector<std::string> arguments = t.options;
    arguments.push_back(input);
    arguments.push_back(std::string(t.name) + ".report");
    arguments.insert(arguments.end(), t.numbers.begin(), t.numbers.end());
    const ProcessResult run = runKelvor(arguments, folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string golden = readFile(kGolden + t.name + ".report");
    ASSERT_FALSE(golden.empty()) << "missing " << kGolden << t.name << ".report";
    EXPECT_EQ(maskRuntime(readFile(folder / (std::string(t.name) + ".report"))), golden);
    EXPECT_EQ(run.err, t.expectsErr ? readFile(kGolden + t.name + ".err") : "");
    if (t.expectsOut) {
      EXPECT_EQ(maskRuntime(run.out), readFile(kGolden + t.name + ".out"));
    }
  }
}
