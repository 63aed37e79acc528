// Inputs on which the whole-run fuzz target once failed, replayed through the same code:
// each must now finish or be refused cleanly (a sanitizer build turns any relapse into an abort).
#include "fuzz/run_input.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

TEST(FuzzRegressions, CrashInputsRunSoundly) {
  struct Case {
    const char* file;
    fuzzinput::Outcome outcome;
  };
  // end_copy_gap_bound_overflow: MaximumGapLength 2147483647 (and MaximumCopyNumber 67305985)
  // made last + W + G overflow when a copy was added behind the last one.
  for (const Case& c : {Case{"end_copy_gap_bound_overflow", fuzzinput::Outcome::finished}}) {
    SCOPED_TRACE(c.file);
    const std::string data = readFile(std::string(KELVOR_SOURCE_DIR) + "/tests/fuzz/crashes/" + c.file);
    ASSERT_FALSE(data.empty());
    const TemporaryFolder folder;
  const std::string& dir = folder.path;
    const fuzzinput::Outcome outcome =
        fuzzinput::runInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), dir + "/in.txt");
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(FuzzRegressions, SeedInputsOfBothFormsRun) {
  // The shipped seeds must keep reaching a whole run, or the fuzzer starts from nothing.
  for (const char* seed : {"dna", "protein", "extreme", "picked", "chains", "named"}) {
    SCOPED_TRACE(seed);
    const std::string data = readFile(std::string(KELVOR_SOURCE_DIR) + "/fuzz/seeds/run/" + seed);
    const TemporaryFolder folder;
  const std::string& dir = folder.path;
    EXPECT_EQ(fuzzinput::runInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), dir + "/in.txt"),
              fuzzinput::Outcome::finished);
  }
}
