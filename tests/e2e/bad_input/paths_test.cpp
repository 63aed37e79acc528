// Bad input (the fixture: bad_input.h): report and output paths that cannot work, name one file, or link to the input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/bad_input/bad_input.h"
#include "test_support.h"

using namespace badinput;

// Gives the tool input, report and optional output paths that are missing, are folders, are links
// or resolve to one file, and pins the message it must answer with. The table tests build rows
// with refused or runs, adjust fields such as prepare, outputs, reportPath or verify, collect them
// in a vector and pass each to check. The other tests start the tool themselves with runKelvor in
// a TemporaryFolder and read the files back. Links and folders that a row depends on come from its
// prepare function, so no test relies on another having run first.
TEST(BadInput, PathsThatCannotWork) {
  using Prepare = std::function<void(const std::string&)>;
  const Prepare folder = [](const std::string& dir) { ::mkdir((dir + "/folder").c_str(), 0755); };
  const Prepare softLink = [](const std::string& dir) {
    ASSERT_EQ(::symlink("in.txt", (dir + "/soft.txt").c_str()), 0);
  };
  const Prepare hardLink = [](const std::string& dir) {
    ASSERT_EQ(::link((dir + "/in.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
  };
  const auto with = [](Case c, Prepare prepare) {
    c.prepare = std::move(prepare);
    return c;
  };
  // In the row with ./folder/../in.txt the folder must exist, because the system walks through it
  // before '..' leads back; comparing the texts of the two paths would not show that they are one
  // file. A hard link has no target path to resolve, so that row can only be refused by comparing
  // the files themselves. The last row turns the direction round: there the input is the link and
  // the report its target.
  const std::vector<Case> cases = {
      refused("input missing", kDna, line(kNumbers, "missing.txt"), "cannot open input file 'missing.txt'",
              Out::openFailure),
      with(refused("input a folder", kDna, line(kNumbers, "folder"),
                   "cannot open input file 'folder': it is a directory", Out::openFailure),
           folder),
      {"output in a folder that does not exist", kDna, line(kNumbers, "in.txt", "no/such/out.txt"), 1,
       "cannot create the report file 'no/such/out.txt': No such file or directory", Out::nothing, File::absent,
       nullptr, "no/such/out.txt"},
      with(refused("output a folder", kDna, line(kNumbers, "in.txt", "folder"),
                   "cannot create the report file 'folder': Is a directory"),
           folder),
      refused("output the input itself", kDna, line(kNumbers, "in.txt", "in.txt"),
              "the report file 'in.txt' is the input file"),
      with(refused("output the input by another path", kDna, line(kNumbers, "in.txt", "./folder/../in.txt"),
                   "is the input file"),
           folder),
      with(refused("output a symbolic link to the input", kDna, line(kNumbers, "in.txt", "soft.txt"),
                   "the report file 'soft.txt' is the input file"),
           softLink),
      with(refused("output a hard link to the input", kDna, line(kNumbers, "in.txt", "hard.txt"),
                   "the report file 'hard.txt' is the input file"),
           hardLink),
      with(refused("input a symbolic link, output its target", kDna, line(kNumbers, "soft.txt", "in.txt"),
                   "the report file 'in.txt' is the input file"),
           softLink),
  };
  for (const Case& c : cases) check(c);
}

// Makes four refused runs, with in.txt and then linked.txt as the report for each kind of link,
// and reads both names back after each. Writing through a link would change the input itself,
// while putting a new file in place of linked.txt would leave in.txt intact but change what
// linked.txt reads as.
TEST(BadInput, LinkedOutputLeavesTheInputByteIdentical) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    const TemporaryFolder folder;
  const std::string& dir = folder.path;
    writeFile(dir + "/in.txt", kDna);
    const std::string path = dir + "/linked.txt";
    // The symbolic link's target is looked up from the folder the link lies in, so a bare name is
    // enough; link() resolves its first path from the test's own working directory and needs the
    // full one.
    ASSERT_EQ(symbolic ? ::symlink("in.txt", path.c_str()) : ::link((dir + "/in.txt").c_str(), path.c_str()), 0);
    for (const char* out : {"in.txt", "linked.txt"}) {
      const ProcessResult result = runKelvor(line(kNumbers, "in.txt", out), dir);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(readFile(dir + "/in.txt"), kDna);
      EXPECT_EQ(readFile(dir + "/linked.txt"), kDna);
    }
  }
}

TEST(BadInput, AReportThatCannotBeWrittenIsNotASuccess) {
  // /dev/full opens but every write fails: the report still reaches standard output, then
  // one line says the file did not get it, and the status is 1.
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeFile(dir + "/in.txt", kDna);
  const ProcessResult result = runKelvor(line(kNumbers, "in.txt", "/dev/full"), dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"), std::string::npos);
  EXPECT_NE(result.out.find("The maximum unnormalized joint posterior probability is"), std::string::npos);
  EXPECT_EQ(lineCount(result.err), 1) << result.err;
  EXPECT_NE(result.err.find("KELVOR: the report could not be written to '/dev/full'"), std::string::npos)
      << result.err;
}

TEST(BadInput, OutputOptionPathsThatCannotWork) {
  // Every file option is checked before the run: a refusal leaves the report file and the
  // other outputs (kept.out, asked for beside it) as they were. Only a write that fails
  // during the run (/dev/full) comes after the report, which is then complete on standard
  // output and in its file, and the other outputs are still written.
  const std::vector<std::string> options = {"--bed", "--gff3", "--meme", "--json", "--logo", "--trace", "--trace-plot"};
  const auto with = [](Case c, std::vector<std::string> outputs,
                       std::function<void(const std::string&)> prepare = nullptr) {
    c.outputs = std::move(outputs);
    c.prepare = std::move(prepare);
    return c;
  };
  const auto folder = [](const std::string& dir) { ::mkdir((dir + "/folder").c_str(), 0755); };
  const auto softLink = [](const std::string& dir) { ASSERT_EQ(::symlink("in.txt", (dir + "/soft.txt").c_str()), 0); };
  std::vector<Case> cases;
  for (std::size_t k = 0; k < options.size(); ++k) {
    const std::string& o = options[k];
    // Each option gets a partner that writes to kept.out, so each row has a second output to look
    // at. --meme cannot be its own partner and takes --gff3 instead.
    const std::string other = o == "--meme" ? "--gff3" : "--meme";
    const std::string kept = other + "=kept.out";
    const auto rowWith = [&](const std::string& value) { return adding(line(kNumbers), {o + "=" + value, kept}); };
    // The later of the two in the fixed order of the checks is the one named.
    const bool otherFirst = o != "--bed" && o != "--gff3";
    // For --json the partner --meme is checked first, so the message names --json as clashing with
    // --meme although --json stands before it on the command line. For --bed the partner --meme is
    // checked later, which makes later --meme and earlier --bed.
    const std::string later = otherFirst ? o : other, earlier = otherFirst ? other : o;
    cases.push_back(with(refused(o + " empty", kDna, rowWith(""), "option " + o + " needs a file name: " + o + "=FILE"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " in a folder that does not exist", kDna, rowWith("no/such/x"),
                                 "cannot create " + o + "=no/such/x: folder 'no/such': No such file or directory"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " the input", kDna, rowWith("in.txt"), o + "=in.txt names the input file"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " a symbolic link to the input", kDna, rowWith("soft.txt"),
                                 o + "=soft.txt names the input file"),
                         {"kept.out"}, softLink));
    cases.push_back(with(refused(o + " the report", kDna, rowWith("out.txt"), o + "=out.txt names the report file"),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " the same path as " + other, kDna, rowWith("kept.out"),
                                 later + "=kept.out names the same file as " + earlier),
                         {"kept.out"}));
    cases.push_back(with(refused(o + " a folder", kDna, rowWith("folder"), "cannot create " + o + "=folder: it is a folder"),
                         {"kept.out"}, folder));
    // Starts from a row that goes ahead and changes only the status to 1. It thus asks for a
    // complete report, a kept.out written anew and a failing exit status all at once.
    Case full = with(runs(o + " /dev/full", kDna, rowWith("/dev/full"), "file '/dev/full' could not be written completely"),
                     {"kept.out"});
    full.status = 1;
    cases.push_back(full);
  }
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OutputsNamingOneFileBeforeItExists) {
  // Two outputs are one file when their resolved paths are, whether or not it exists yet:
  // nothing has been written when the run is refused.
  const auto absent = [](std::string name, std::vector<std::string> arguments, std::string error,
                         std::vector<std::string> missing, std::function<void(const std::string&)> prepare = nullptr) {
    Case c{std::move(name), kDna, std::move(arguments), 1, std::move(error), Out::nothing, File::absent};
    c.prepare = std::move(prepare);
    // missing is captured by value, because verify runs after absent has returned and its
    // parameters are gone. access must fail for each name, so a file that a refused run had
    // created would show here.
    c.verify = [missing](const std::string& dir) {
      for (const std::string& file : missing) EXPECT_NE(access((dir + "/" + file).c_str(), F_OK), 0) << file;
    };
    return c;
  };
  const auto sub = [](const std::string& dir) { ::mkdir((dir + "/sub").c_str(), 0755); };
  std::vector<Case> cases;
  for (const std::string o : {"--bed", "--json", "--trace"}) {
    cases.push_back(absent(o + "=./out.txt, the report", adding(line(kNumbers), {o + "=./out.txt"}),
                           o + "=./out.txt names the report file", {}));
    // sub has to exist, or the path could not be walked on the file system; once it does, sub/..
    // leads back and the option means the same out.txt as the report.
    cases.push_back(absent(o + "=sub/../out.txt, the report", adding(line(kNumbers), {o + "=sub/../out.txt"}),
                           o + "=sub/../out.txt names the report file", {}, sub));
  }
  cases.push_back(absent("--gff3=x --json=./x", adding(line(kNumbers), {"--gff3=x", "--json=./x"}),
                         "--json=./x names the same file as --gff3", {"x"}));
  // With --chains=3 the name t.tsv stands for one file per chain: t.0.tsv, t.1.tsv and t.2.tsv.
  // The clash sits at chain 1, yet t.0.tsv must be missing too, so the check has to come before
  // the first chain's file is created.
  cases.push_back(absent("a chain's trace and --bed=./t.1.tsv",
                         adding(line(kNumbers), {"--chains=3", "--trace=t.tsv", "--bed=./t.1.tsv"}),
                         "--trace=t.tsv (chain 1: t.1.tsv) names the same file as --bed", {"t.0.tsv", "t.1.tsv"}));
  // link.txt points to target.txt, which does not exist, so only following the link shows that the
  // report and --bed are one file. reportPath is set because the report's absence must be looked
  // up under link.txt; access follows a link, so it fails there as long as target.txt has not been
  // made.
  Case linked = absent("the report a link to a file not yet there, --bed that file",
                       adding(line(kNumbers, "in.txt", "link.txt"), {"--bed=target.txt"}),
                       "--bed=target.txt names the report file", {"target.txt"},
                       [](const std::string& dir) { ASSERT_EQ(::symlink("target.txt", (dir + "/link.txt").c_str()), 0); });
  linked.reportPath = "link.txt";
  cases.push_back(linked);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, EveryOutputPathIsCheckedWhole) {
  // A name too long for its folder or a dangling link into a missing folder is refused
  // before the run, for the report and for every output: no earlier file is replaced.
  const std::string longName(300, 'n');
  const auto dangling = [](const std::string& dir) {
    ASSERT_EQ(::symlink("missing/x.txt", (dir + "/dangling.txt").c_str()), 0);
  };
  std::vector<Case> cases;
  Case longReport{"the report's name too long", kDna, line(kNumbers, "in.txt", longName), 1,
                  "cannot create the report file '" + longName + "': File name too long", Out::nothing, File::absent};
  longReport.reportPath = longName;
  cases.push_back(longReport);
  Case danglingReport{"the report a dangling link into a missing folder", kDna, line(kNumbers, "in.txt", "dangling.txt"),
                      1, "cannot create the report file 'dangling.txt': No such file or directory", Out::nothing,
                      File::absent};
  danglingReport.reportPath = "dangling.txt";
  danglingReport.prepare = dangling;
  cases.push_back(danglingReport);
  for (const std::string o : {"--bed", "--gff3", "--meme", "--json", "--logo", "--trace", "--trace-plot"}) {
    // 300 characters are more than the 255 bytes that common file systems allow for one name. The
    // expected text stops at 'more than the', so the limit itself, which belongs to the file
    // system, is not pinned.
    Case tooLong = refused(o + " name too long", kDna, adding(line(kNumbers), {o + "=" + longName, "--seed=7"}),
                           "cannot create " + o + "=" + longName + ": its file name has 300 characters, more than the");
    cases.push_back(tooLong);
    // The folder named in the message, missing, appears only inside the link: the option's value
    // dangling.txt has no folder part, so the tool must follow the link before it looks for the
    // folder.
    Case link = refused(o + " a dangling link into a missing folder", kDna, adding(line(kNumbers), {o + "=dangling.txt"}),
                        "cannot create " + o + "=dangling.txt: folder 'missing': No such file or directory");
    link.prepare = dangling;
    cases.push_back(link);
  }
  for (const Case& c : cases) check(c);
}

TEST(BadInput, TheNullDeviceTakesAnyNumberOfOutputs) {
  // /dev/null discards what it is given: the report (the named form's default without a
  // report path) and any number of outputs may go there, every chain's trace too, and no
  // file beside it is made (/dev/null.0).
  const std::vector<std::string> named = {"--width=5", "--type=dna", "--seed=7", "--iterations=20", "--gap=2"};
  struct Row {
    std::vector<std::string> arguments;
    bool reportFile;  // out.txt is the report path
  };
  const std::vector<Row> rows = {
      {adding(named, {"--json=/dev/null", "in.txt"}), false},
      {adding(named, {"--json=/dev/null", "--bed=/dev/null", "--map=/dev/null", "in.txt"}), false},
      {adding(named, {"--chains=3", "--trace=/dev/null", "--trace-plot=/dev/null", "in.txt", "/dev/null"}), false},
      {adding(line(kNumbers), {"--chains=2", "--bed=/dev/null", "--json=/dev/null", "--trace=/dev/null"}), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", kDna);
    const ProcessResult result = runKelvor(row.arguments, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    // The refusals for clashing paths contain this word ('names the input file', 'names the same
    // file as'), so its absence shows that /dev/null was not taken for one file claimed twice.
    EXPECT_EQ(result.err.find(" names "), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)"), std::string::npos);
    if (row.reportFile) {
      EXPECT_NE(readFile(folder / "out.txt").find("The estimate repeat units are: "), std::string::npos);
    }
    // A chain's trace name carries the chain's number, as t.tsv becomes t.1.tsv; the same step on
    // /dev/null, which has no extension, would give /dev/null.0. Up to three chains run in these
    // rows, hence 0 to 2.
    for (const char* beside : {"/dev/null.0", "/dev/null.1", "/dev/null.2"})
      EXPECT_NE(access(beside, F_OK), 0) << beside;
  }
  // Any other file still takes one output.
  check(refused("--bed and --json one file", kDna, adding(line(kNumbers), {"--bed=x.txt", "--json=x.txt"}),
                "--json=x.txt names the same file as --bed"));
}
