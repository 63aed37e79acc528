// Bad input (the fixture: bad_input.h): every parameter at and beyond its range, the options and the argument count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/bad_input/bad_input.h"
#include "test_support.h"

using namespace badinput;

// Runs the tool with numeric parameters, options and argument counts at, inside and beyond what is
// allowed, and pins the message or the success that each must give. The parameter test works in
// two steps: it gathers plain Value triples first, then turns each into a runs or a refused row
// depending on whether an error text is present. The other tests write their rows directly. Every
// row ends in check; nothing is run while the tables are being built, and no test depends on
// another.
TEST(BadInput, EveryParameterAtAndBeyondItsRange) {
  struct Value {
    int index;
    std::string text;
    std::string error;  // "" when the run goes ahead
  };
  const std::string fits = "does not fit a 32-bit integer";
  const std::string positive = "allowed: a positive finite number";
  const std::string whole = "which is not a whole number; ";
  const std::string typeWords = "allowed: 1 or protein, 0 or dna";
  // Index 0 takes a word or any 32-bit integer: both bounds, -2147483648 and 2147483647, run, and
  // 2147483648 is one too far. '1.0' is answered with the list of allowed words, not with the
  // whole-number text that the other integer parameters give.
  std::vector<Value> values = {
      {0, "-5", ""}, {0, "2147483647", ""}, {0, "-2147483648", ""}, {0, "DNA", ""}, {0, "dna", ""},
      {0, " +0 ", ""}, {0, "protein", ""},
      {0, "2147483648", "SequenceType is '2147483648', which " + fits},
      {0, "prot", "SequenceType is 'prot'; " + typeWords}, {0, "1.0", "SequenceType is '1.0'; " + typeWords},
      {0, "", "SequenceType is ''; " + typeWords},
  };
  // Counts that must be at least 1 (at least 0 for MaximumGapLength).
  for (int index : {1, 2, 3, 4, 7}) {
    const bool gap = index == 4;
    const std::string name = kNames[index];
    const std::string range = gap ? "allowed: an integer from 0 to 2147483647" : "allowed: an integer from 1 to 2147483647";
    // A number that fits 32 bits but lies outside the range is shown twice, as parsed and as
    // typed: 'SequenceNumber is -1 ('-1')' for index 1. A text that is no integer, or does not
    // fit, is shown only as typed.
    values.push_back({index, "-1", name + " is -1 ('-1'); " + range});
    values.push_back({index, "-2147483649", name + " is '-2147483649', which " + fits});
    values.push_back({index, "2147483648", name + " is '2147483648', which " + fits});
    // Too large for 64 bits as well (2 to the 64th is about 1.8e19), so a conversion that wraps or
    // stops at a wider type's limit would be noticed.
    values.push_back({index, "99999999999999999999", fits});
    if (gap)
      values.push_back({index, "0", ""});
    else
      values.push_back({index, "0", name + " is 0 ('0'); " + range});
    // Only a whole integer is read: no leading digits of a longer text, no exponent, no
    // thousands separator.
    for (const char* text : {"text", "nan", "inf", "1e400", "4.9", "1e1", "1,000", "2abc", "0x10", ""})
      values.push_back({index, text, name + " is '" + std::string(text) + "', " + whole + range});
  }
  // Within the ranges nothing is refused; blanks around the digits and a leading + are fine.
  values.push_back({1, "1", ""});
  values.push_back({1, " 1 ", ""});
  // 2147483647 is itself an allowed value; the refusal comes from comparing it with the three
  // lines of the input, a separate check with a text of its own.
  values.push_back({1, "2147483647", "the input has 3 sequence lines, fewer than SequenceNumber 2147483647"});
  values.push_back({2, "1", ""});
  values.push_back({2, "+4", ""});
  values.push_back({2, "54", ""});     // as long as the sequences
  values.push_back({2, "2147483647", "sequence 1 (line 1) has 54 characters, fewer than PatterWidth 2147483647"});
  values.push_back({3, "1", ""});
  values.push_back({3, "2147483647", ""});
  values.push_back({4, "2147483647", ""});
  values.push_back({7, "1", ""});
  values.push_back({7, "\t20\n", ""});
  for (int index : {5, 6}) {
    const std::string name = kNames[index];
    // Texts that convert but do not land on a positive finite number are refused too: 1e400
    // overflows to infinity and 1e-400 underflows to 0. The good value 4.9e-324 below is the
    // smallest positive double, so the bound is being greater than zero and nothing stricter.
    for (const char* bad : {"0", "-0", "-0.5", "text", "nan", "-nan", "inf", "-inf", "1e400", "-1e400", "1e-400",
                            "2abc", "0.5abc", "1,5", "0.5 0.5", ""})
      values.push_back({index, bad, name + " is '" + std::string(bad) + "'; " + positive});
    for (const char* good : {"1e-300", "1e300", "4.9e-324", "1.7976931348623157e308", " +0.5 ", ".5", "5E-1"})
      values.push_back({index, good, ""});
  }
  for (const char* mode : {"-1", "1", "2", "2147483647"}) values.push_back({8, mode, ""});
  values.push_back({8, "2147483648", "RunningMode is '2147483648', which " + fits});
  for (const char* mode : {"nonsense", "1.5", "0x1"})
    values.push_back({8, mode, "RunningMode is '" + std::string(mode) + "', " + whole + "allowed: any 32-bit integer"});

  std::vector<Case> cases;
  for (const Value& v : values) {
    const std::string name = std::string(kNames[v.index]) + " = '" + v.text + "'";
    if (v.error.empty()) {
      // A run that goes ahead can still print a line: with index 1 set to '1' or ' 1 ', two of the
      // three sequences stay unused and the tool says so. For the other parameters the note is
      // empty.
      const std::string note = v.index == 1 && v.text != "3" ? "using the first 1 sequences; 2 more" : "";
      cases.push_back(runs(name, kDna, line(withNumber(v.index, v.text)), note));
    } else {
      cases.push_back(refused(name, kDna, line(withNumber(v.index, v.text)), v.error));
    }
  }
  // A refused parameter is reported before any file is looked at.
  Case beforeFiles = refused("bad parameter, missing input", kDna, line(withNumber(2, "0"), "missing.txt"),
                             "PatterWidth is 0");
  // This one command line holds two mistakes, a width of 0 and an input that does not exist, and
  // the expected text is the one about the width.
  cases.push_back(beforeFiles);
  for (const Case& c : cases) check(c);
}

TEST(BadInput, OptionsAndArgumentCount) {
  const auto plus = [](std::vector<std::string> arguments, const std::string& extra) {
    arguments.push_back(extra);
    return arguments;
  };
  std::vector<std::string> bareSeed = line(kNumbers);
  bareSeed[0] = "--seed";
  // 4294967295 is 2 to the 32nd minus 1 and runs; one more is refused. The refused rows with
  // --seed=VALUE give just two further arguments, too few for a run, yet expect the seed's
  // message: options are judged before the arguments are counted.
  const std::vector<Case> cases = {
      {"--help", kDna, {"--help"}, 0, "", Out::help, File::untouched},
      {"--help beside a full command line", kDna, plus(line(kNumbers), "--help"), 0, "", Out::help, File::untouched},
      {"--version", kDna, {"--version"}, 0, "", Out::version, File::untouched},
      {"ten arguments: usage and a failure", kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20"},
       1, "KELVOR: 10 arguments given besides the options", Out::usage, File::untouched},
      {"no arguments: usage and a failure", kDna, {}, 1, "KELVOR: 0 arguments given besides the options", Out::usage,
       File::untouched},
      runs("--seed=0", kDna, {"--seed=0", "in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"}),
      runs("--seed=4294967295 after the numbers",
           kDna, {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0", "--seed=4294967295"}),
      refused("--seed too large", kDna, {"--seed=4294967296", "in.txt", "out.txt"},
              "--seed needs a number from 0 to 4294967295, not '4294967296'"),
      refused("--seed negative", kDna, {"--seed=-1", "in.txt", "out.txt"}, "not '-1'"),
      refused("--seed text", kDna, {"--seed=abc", "in.txt", "out.txt"}, "not 'abc'"),
      refused("--seed empty", kDna, {"--seed=", "in.txt", "out.txt"}, "not ''"),
      refused("--seed without a value", kDna, bareSeed, "option --seed needs a value, joined by '=': --seed=N"),
      refused("unknown option", kDna, plus(line(kNumbers), "--frobnicate"),
              "unknown option '--frobnicate' (see KELVOR --help)"),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, ChainsAndThreads) {
  std::vector<Case> cases;
  for (const std::string o : {"--chains", "--threads"}) {
    for (const std::string value : {"0", "-1", "1025", "2147483648", "text", "", "0x2", "2.0"}) {
      // --bed=kept.out stands beside the bad value so that the row has an output to watch: a count
      // refused only after the files were opened would show there.
      Case c = refused(o + "='" + value + "'", kDna, adding(line(kNumbers), {o + "=" + value, "--bed=kept.out"}),
                       o + " needs a whole number from 1 to 1024, not '" + value + "'");
      c.outputs = {"kept.out"};
      cases.push_back(c);
    }
    cases.push_back(refused(o + " without a value", kDna, adding(line(kNumbers), {o}),
                            "option " + o + " needs a value, joined by '=': " + o + (o == "--chains" ? "=K" : "=T")));
  }
  cases.push_back(runs("one chain on two threads is a single run", kDna,
                       adding(line(kNumbers), {"--chains=1", "--threads=2"})));
  // Several chains: one line per chain and a summary on standard error.
  const auto chains = [](Case c, int lines) {
    c.errorLines = lines;
    return c;
  };
  cases.push_back(chains(runs("two chains on one thread", kDna, adding(line(kNumbers), {"--chains=2", "--threads=1"}),
                              "KELVOR: chain 1: seed 8"),
                         3));
  // With --chains=3 each chain's trace goes to a file of its own, trace.tsv itself to none.
  // These three chains end more than a few nats apart: the summary is followed by a warning.
  Case traced = chains(runs("--chains=3 --trace", kDna, adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv"}),
                            "KELVOR: warning: the chains' best scores differ"),
                       5);
  traced.outputs = {"trace.0.tsv", "trace.1.tsv", "trace.2.tsv"};
  traced.verify = [](const std::string& dir) {
    EXPECT_NE(access((dir + "/trace.tsv").c_str(), F_OK), 0);
    for (int k = 0; k < 3; ++k) {
      const std::string trace = readFile(dir + "/trace." + std::to_string(k) + ".tsv");
      EXPECT_EQ(trace.rfind("state\tlogPosterior\t", 0), 0u) << k;
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 21) << k;  // header and 20 iterations
    }
  };
  cases.push_back(traced);
  // The chains' trace files are checked before the run like any output: one of them may
  // not be the input, the report, another output or a folder.
  Case input = refused("a chain's trace the input", kDna, adding(line(kNumbers, "trace.1.tsv"), {"--chains=3", "--trace=trace.tsv"}),
                       "--trace=trace.tsv (chain 1: trace.1.tsv) names the input file");
  // The input is trace.1.tsv here and not in.txt, so the row makes it in prepare and compares it
  // again in verify.
  input.prepare = [](const std::string& dir) { writeFile(dir + "/trace.1.tsv", kDna); };
  input.verify = [](const std::string& dir) { EXPECT_EQ(readFile(dir + "/trace.1.tsv"), kDna); };
  cases.push_back(input);
  Case report = refused("a chain's trace the report", kDna, adding(line(kNumbers, "in.txt", "trace.0.tsv"), {"--chains=3", "--trace=trace.tsv"}),
                        "--trace=trace.tsv (chain 0: trace.0.tsv) names the report file");
  // Follows the report path on the command line, so that the earlier report is looked for where
  // this run would have replaced it.
  report.reportPath = "trace.0.tsv";
  cases.push_back(report);
  Case other = refused("a chain's trace another output", kDna,
                       adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv", "--bed=trace.2.tsv"}),
                       "--trace=trace.tsv (chain 2: trace.2.tsv) names the same file as --bed");
  other.outputs = {"trace.2.tsv"};
  cases.push_back(other);
  Case folder = refused("a chain's trace a folder", kDna, adding(line(kNumbers), {"--chains=3", "--trace=trace.tsv"}),
                        "cannot create --trace=trace.tsv (chain 2: trace.2.tsv): it is a folder");
  // Chain 2's path is the one that cannot work, yet trace.0.tsv has to stay as it was: the files
  // of all three chains are checked before the first is written.
  folder.outputs = {"trace.0.tsv"};
  folder.prepare = [](const std::string& dir) { ::mkdir((dir + "/trace.2.tsv").c_str(), 0755); };
  cases.push_back(folder);
  for (const Case& c : cases) check(c);
}
