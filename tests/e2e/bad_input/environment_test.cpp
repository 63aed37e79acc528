// Bad input (the fixture: bad_input.h): runs interrupted, failing mid-way, with standard descriptors closed or named, or within a memory limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/bad_input/bad_input.h"
#include "test_support.h"

using namespace badinput;

TEST(BadInput, InterruptedOrFailedRunsKeepEarlierFiles) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  };
  writeFile(dir + "/in.txt", kDna);
  writeFile(dir + "/out.txt", kPreviousReport);
  writeFile(dir + "/run.json", kPreviousOutput);
  std::string command = shellQuote(KELVOR_BINARY) + " --seed=7 --json=run.json in.txt out.txt 0 3 5 3 2 0.5 0.5 ";
  {
    SCOPED_TRACE("stopped by SIGTERM while sampling");
    const std::string endless = command + "2147483647 0 >/dev/null 2>&1";
    EXPECT_EQ(runShell("cd " + shellQuote(dir) + " && timeout -s TERM 1 " + endless + "; echo $? >status"), 0);
    EXPECT_EQ(readFile(dir + "/status"), "124\n");
    std::remove((dir + "/status").c_str());
    EXPECT_EQ(readFile(dir + "/out.txt"), kPreviousReport);
    EXPECT_EQ(readFile(dir + "/run.json"), kPreviousOutput);
    EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.txt", "run.json"}));
  }
  {
    // The report (about 1.1 kB) fits under a limit of 3 blocks (1.5 kB in 512-byte blocks,
    // 3 kB in 1024-byte ones, as shells differ), the JSON file (about 4 kB) does not: that
    // write fails, the earlier JSON file stays and no part of the new one is left.
    SCOPED_TRACE("a file beyond the size limit");
    const int status = runShell("cd " + shellQuote(dir) + " && ulimit -f 3 && " + command +
                                "20 0 >/dev/null 2>err.txt");
    EXPECT_EQ(status, 1);
    const std::string err = readFile(dir + "/err.txt");
    std::remove((dir + "/err.txt").c_str());
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find("KELVOR: the JSON file 'run.json' could not be written completely"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir + "/run.json"), kPreviousOutput);
    EXPECT_EQ(readFile(dir + "/out.txt").rfind("\nThe estimate set of segment locations", 0), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.txt", "run.json"}));
  }
}

// A run stopped while it writes its files leaves every earlier one: the map is a FIFO that
// nobody reads, so the run waits there with the report, the JSON and the page already written
// to their temporary files (the map comes last in the outputs' order); SIGTERM then. Until
// the files of a run were replaced together, the new report and JSON stood beside the old page.
TEST(BadInput, AStopWhileTheFilesAreWrittenReplacesNoneOfThem) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", kDna);
  const std::vector<std::string> earlier = {"out.txt", "run.json", "page.html"};
  for (const std::string& name : earlier) writeFile(dir + "/" + name, kPreviousOutput);
  ASSERT_EQ(runShell("mkfifo " + shellQuote(dir + "/map.svg")), 0);
  const std::string run = shellQuote(KELVOR_BINARY) +
                          " --seed=7 --json=run.json --html=page.html --map=map.svg in.txt out.txt 0 3 5 3 2 0.5 0.5 20 0";
  // Waits (at most 30 s) for the page's temporary file, then stops the run.
  const std::string script = "cd " + shellQuote(dir) + " && { " + run +
                             " >/dev/null 2>err.txt & k=$!; i=0; "
                             "while [ $i -lt 600 ] && ! ls -A | grep -q '^[.]page[.]html[.]'; do sleep 0.05; i=$((i+1)); done; "
                             "kill -TERM $k; wait $k; echo $? >status; }";
  ASSERT_EQ(runShell(script, 90), 0);
  EXPECT_EQ(readFile(dir + "/status"), "143\n") << readFile(dir + "/err.txt");
  for (const std::string& name : earlier) EXPECT_EQ(readFile(dir + "/" + name), kPreviousOutput) << name;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "in.txt", "map.svg", "out.txt", "page.html", "run.json",
                                             "status"}))
      << "no temporary file left";
}

// When some files cannot be written (a full disk, here /dev/full; a size limit the larger
// files exceed, 1.5 or 3 kB as shells differ), every other file is still written and one line
// names each that was not; those keep their earlier text.
TEST(BadInput, EveryFileThatCanBeWrittenIsAndEachThatCannotIsNamed) {
  struct Failing {
    const char* name;
    const char* limit;       // shell commands before the run
    const char* report;      // the report path
    std::vector<std::string> failed;   // a piece of the line for each file not written, in order
    std::vector<std::string> written;  // files written anew
    std::vector<std::string> kept;     // files that keep their earlier text
  };
  const Failing cases[] = {
      {"a full disk takes the report", "", "/dev/full",
       {"the report could not be written to '/dev/full'"},
       {"run.json", "run.bed", "page.html", "map.svg"},
       {}},
      {"the larger files beyond the size limit", "ulimit -f 3 && ", "out.txt",
       {"the JSON file 'run.json' could not be written completely", "the HTML page 'page.html' could not be written",
        "the sequence map file 'map.svg' could not be written"},
       {"out.txt", "run.bed"},
       {"run.json", "page.html", "map.svg"}},
      {"both", "ulimit -f 3 && ", "/dev/full",
       {"the report could not be written to '/dev/full'", "the JSON file 'run.json' could not be written completely",
        "the HTML page 'page.html'", "the sequence map file 'map.svg'"},
       {"run.bed"},
       {"run.json", "page.html", "map.svg"}},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const std::string& dir = folder.path;
    writeFile(dir + "/in.txt", kDna);
    for (const char* name : {"out.txt", "run.json", "run.bed", "page.html", "map.svg"})
      writeFile(dir + "/" + name, kPreviousOutput);
    const int status = runShell("cd " + shellQuote(dir) + " && " + c.limit + shellQuote(KELVOR_BINARY) +
                                " --seed=7 --json=run.json --bed=run.bed --html=page.html --map=map.svg in.txt " +
                                c.report + " 0 3 5 3 2 0.5 0.5 20 0 >/dev/null 2>err.txt");
    EXPECT_EQ(status, 1);
    const std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(lineCount(err), 1) << err;
    std::size_t at = 0;
    for (const std::string& piece : c.failed) {
      at = err.find(piece, at);
      EXPECT_NE(at, std::string::npos) << piece << " in " << err;
    }
    for (const std::string& name : c.written) {
      const std::string text = readFile(dir + "/" + name);
      EXPECT_TRUE(text != kPreviousOutput && !text.empty()) << name;
    }
    for (const std::string& name : c.kept) EXPECT_EQ(readFile(dir + "/" + name), kPreviousOutput) << name;
    int hidden = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      hidden += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(hidden, 0) << "no temporary file left";
  }
}

TEST(BadInput, StandardDescriptorsClosedOrNamedAsOutputs) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", kDna);
  const std::string run = "cd " + shellQuote(dir) + " && " + shellQuote(KELVOR_BINARY) + " --seed=7 ";
  const std::string numbers = " 0 3 5 3 2 0.5 0.5 20 0";
  const auto count = [](const std::string& text, const std::string& piece) {
    int found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
  };
  {
    SCOPED_TRACE("standard output closed");
    EXPECT_EQ(runShell(run + "in.txt closed-out.txt" + numbers + " >&- 2>/dev/null"), 0);
    const std::string report = readFile(dir + "/closed-out.txt");
    EXPECT_EQ(count(report, "The estimate set of segment locations"), 1) << report;
    EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
  }
  {
    // The named form without a report path has nowhere else for the report: status 1 and
    // the line of a standard output that fails later; the files asked for are still written.
    SCOPED_TRACE("standard output closed, no report path");
    const std::string named = "--width=5 --type=dna --iterations=20 --json=closed.json in.txt";
    EXPECT_EQ(runShell(run + named + " >&- 2>closed-err.txt"), 1);
    const std::vector<std::string> err = linesOf(readFile(dir + "/closed-err.txt"));
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().rfind("KELVOR: standard output was closed before the report was written to it; give a "
                               "report path",
                               0),
              0u)
        << err.back();
    EXPECT_NE(readFile(dir + "/closed.json").find("\"motif\""), std::string::npos);
  }
  {
    SCOPED_TRACE("standard error closed");
    EXPECT_EQ(runShell(run + "--chains=2 in.txt closed-err.txt" + numbers + " 2>&- >/dev/null"), 0);
    const std::string report = readFile(dir + "/closed-err.txt");
    EXPECT_EQ(count(report, "KELVOR"), 0) << report;
    EXPECT_EQ(report.rfind("\nThe estimate set of segment locations", 0), 0u) << report.substr(0, 200);
  }
  // The file standard output or standard error goes to cannot also be the report or an
  // output: the two would overwrite each other.
  for (const std::string& arguments : {std::string("in.txt /dev/stdout"), std::string("in.txt out.txt --bed=/dev/stdout"),
                                       std::string("in.txt /dev/stderr")}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(runShell(run + arguments + numbers + " >stdout.txt 2>stderr.txt"), 1);
    const std::string err = readFile(dir + "/stderr.txt"), out = readFile(dir + "/stdout.txt");
    EXPECT_EQ(out, "");
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find(" is the file standard "), std::string::npos) << err;
  }
  // Standard output a pipe: the report reaches it twice, whole, one after the other.
  EXPECT_EQ(runShell(run + "in.txt /dev/stdout" + numbers + " 2>/dev/null | cat >piped.txt"), 0);
  const std::string piped = readFile(dir + "/piped.txt");
  EXPECT_EQ(count(piped, "The estimate set of segment locations"), 2);
  EXPECT_NE(piped.find("p-value)\n"), std::string::npos);
}

TEST(BadInput, RunsWithinAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits set here";
#else
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const std::string run = "cd " + shellQuote(dir) + " && ulimit -v 1000000 && " + shellQuote(KELVOR_BINARY) + " --seed=7 ";
  {
    // One line of a million letters and 999 of twenty, W = 1 and no bound on the copies: the
    // segments' arrays follow each line's length, a few megabytes, where sizing every line's
    // by the longest took gigabytes.
    SCOPED_TRACE("a long line beside many short ones");
    std::string text;
    for (int k = 0; k < 1000000; ++k) text += "ACGT"[(k * 7 + k / 11) % 4];
    text += '\n';
    for (int j = 0; j < 999; ++j) text += "ACGTTGCAACGTTGCAACGT\n";
    writeFile(dir + "/long.txt", text);
    EXPECT_EQ(runShell(run + "long.txt long.rep 0 1000 1 2147483647 0 0.5 0.5 1 0 >/dev/null 2>err.txt"), 0)
        << readFile(dir + "/err.txt");
  }
  {
    // More threads than the limit leaves room for stacks: one line, status 1, the threads
    // already started joined.
    SCOPED_TRACE("threads that cannot start");
    writeFile(dir + "/in.txt", kDna);
    const int status =
        runShell(run + "--chains=1024 --threads=1024 in.txt out.txt 0 3 5 3 2 0.5 0.5 5 0 >/dev/null 2>err.txt");
    const std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(status, 1) << err;
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("KELVOR: cannot start thread ", 0), 0u) << err;
    EXPECT_NE(access((dir + "/out.txt").c_str(), F_OK), 0);
  }
#endif
}
