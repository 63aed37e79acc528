// The named form run through the executable: a named run is the positional run it stands
// for, byte for byte; its full command repeats it; the type comes from the letters; and a
// command line that mixes or repeats values is refused before any file is touched.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using Arguments = std::vector<std::string>;

namespace {

const std::string kDnaLines =
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACGCATG\n"
    "TTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGCAGTA\n"
    "GGATCCTGCAATGCAAGTGCAACCATGGATCGATCGATTACGTAGCTAGTCAGT\n";
// Wrapped protein records with KPGKE repeats.
const std::string kProteinFasta =
    ">p1 first\nMSTLKPGKEKPGKEKPGQEKPG\nKEWWRSDLIAHM\n"
    ">p2\nQQRSTKPGKEKPGKEKPGKEYVAMLD\nF\n"
    ">p3\nHRWIKPGKDKPGKEKPGKEKPGKENMSAT\n";
const std::string kPreviousReport = "an earlier report\n";
// kDnaLines with stretches in lower case.
const std::string kSoftMasked =
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACGCATG\n"
    "TTGCAAATGCAACCGTgcaatgcaatttACGGATCGACTAGCTAGCATGCAGTA\n"
    "GGATCCtgcaatgcaagtgcaaCCATGGATCGATCGATTACGTAGCTAGTCAGT\n";

// The text without what differs between runs of the same result: the runtime, and the JSON's
// "run" object (the command line as typed, the date).
std::string withoutRuntime(const std::string& text) {
  const std::string report = std::regex_replace(text, std::regex("The total runtime is [^\n]*\n"), "");
  const std::string json = std::regex_replace(report, std::regex("\"run\": \\{[^}]*\\},\\s*"), "");
  return std::regex_replace(json, std::regex("\"runtimeSeconds\": [^,]*,"), "");
}

// Standard error without the named form's own lines (the type note, the lower-case note and
// the full command).
std::string withoutNamedLines(const std::string& err) {
  return std::regex_replace(
      err, std::regex("KELVOR: (--type=[a-z]+ decided|[0-9]+ lower-case \\(soft-masked\\) letters read|the run in full:)"
                      "[^\n]*\n"),
      "");
}

// The line that spells the run out, without "KELVOR: the run in full: ".
std::string fullCommand(const std::string& err) {
  std::smatch match;
  const std::string prefix = "KELVOR: the run in full: ";
  if (!std::regex_search(err, match, std::regex(prefix + "[^\n]*"))) return "";
  return match.str().substr(prefix.size());
}

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* folder = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(folder))
      if (entry->d_name[0] != '.') names.insert(entry->d_name);
    ::closedir(folder);
  }
  return names;
}

Arguments plus(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The run in full run again in dir, each word's match of `from` replaced by `to` (the files
// written under other names).
ProcessResult runAgain(const std::string& command, const std::string& from, const std::string& to,
                       const std::string& dir) {
  Arguments again;
  std::istringstream words(command);
  for (std::string word; words >> word;)
    if (word != "KELVOR") again.push_back(std::regex_replace(word, std::regex(from), to));
  return runKelvor(again, dir);
}

}  // namespace

// Each named run against the positional run with the same values: same status, report file,
// standard output and other files (runtime aside), and the same standard error but for the
// named form's note and full command.
TEST(NamedFormRun, IsThePositionalRunItStandsFor) {
  struct Case {
    std::string what;
    std::string input;  // in.txt
    bool gzip;
    Arguments named, positional;
    std::vector<std::string> files;  // written by both, compared too
  };
  const std::string in = "in.txt";
  for (const Case& t : {
           Case{"every value named", kDnaLines, false,
                {"--type=dna", "--sequences=3", "--width=5", "--copies=3", "--gap=2", "--epsilon1=0.5",
                 "--epsilon2=0.5", "--iterations=20", "--mode=0", "--chains=1", "--search=plain", "--seed=7", in,
                 "out.txt"},
                {"--seed=7", in, "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"}, {}},
           Case{"the defaults", kDnaLines, false, {"--width=5", "--iterations=30", "--seed=7", in, "out.txt"},
                {"--seed=7", "--chains=4", "--search=thorough", in, "out.txt", "0", "3", "5", "10", "2", "0.5", "0.5",
                 "30", "0"}, {}},
           Case{"protein, wrapped FASTA, gzip", kProteinFasta, true,
                {"--width=5", "--copies=6", "--iterations=30", "--seed=3", "--bed=u.bed", in, "out.txt"},
                {"--fasta", "--seed=3", "--chains=4", "--search=thorough", "--bed=u.bed", in, "out.txt", "1", "3", "5",
                 "6", "2", "0.5", "0.5", "30", "0"},
                {"u.bed"}},
           Case{"a width range", kDnaLines, false,
                {"--width=4-6", "--iterations=20", "--chains=2", "--json=r.json", "--seed=11", in, "out.txt"},
                {"--chains=2", "--search=thorough", "--json=r.json", "--seed=11", in, "out.txt", "0", "3", "4-6", "13",
                 "2", "0.5", "0.5", "20", "0"},
                {"r.json"}},
           Case{"fewer sequences than the file's, other values", kDnaLines, false,
                {"--sequences=2", "--width=4", "--gap=0", "--epsilon1=1e-3", "--epsilon2=2", "--mode=1",
                 "--iterations=25", "--search=plain", "--seed=5", "--type=dna", in, "out.txt"},
                {"--seed=5", "--chains=4", in, "out.txt", "0", "2", "4", "13", "0", "1e-3", "2", "25", "1"}, {}},
           Case{"soft-masked letters, read as --uppercase reads them", kSoftMasked, false,
                {"--width=4", "--iterations=30", "--seed=7", in, "out.txt"},
                {"--seed=7", "--chains=4", "--search=thorough", "--uppercase", in, "out.txt", "0", "3", "4", "13", "2",
                 "0.5", "0.5", "30", "0"}, {}},
           Case{"no report path: standard output only", kDnaLines, false,
                {"--width=5", "--iterations=20", "--chains=1", "--seed=9", in},
                {"--seed=9", "--search=thorough", in, "/dev/null", "0", "3", "5", "10", "2", "0.5", "0.5", "20", "0"}, {}},
       }) {
    SCOPED_TRACE(t.what);
    struct Side {
      ProcessResult result;
      std::string report;
      std::vector<std::string> files;
      std::set<std::string> folder;
    };
    const auto runSide = [&](const Arguments& arguments) {
      const TemporaryFolder folder;
      writeFile(folder / in, t.gzip ? gzipMember(t.input) : t.input);
      Side side;
      side.result = runKelvor(arguments, folder.path);
      side.report = readFile(folder / "out.txt");
      for (const std::string& file : t.files) side.files.push_back(withoutRuntime(readFile(folder / file)));
      side.folder = filesIn(folder.path);
      return side;
    };
    const Side named = runSide(t.named), positional = runSide(t.positional);
    EXPECT_EQ(named.result.status, 0) << named.result.err;
    EXPECT_EQ(positional.result.status, 0) << positional.result.err;
    EXPECT_EQ(withoutRuntime(named.report), withoutRuntime(positional.report));
    EXPECT_EQ(withoutRuntime(named.result.out), withoutRuntime(positional.result.out));
    EXPECT_NE(named.result.out.find("(Seq #, #, Starting, Repeat Unit"), std::string::npos);
    EXPECT_EQ(named.files, positional.files);
    EXPECT_EQ(named.folder, positional.folder);  // no report file without a report path
    EXPECT_EQ(withoutNamedLines(named.result.err), positional.result.err);
    EXPECT_NE(fullCommand(named.result.err), "") << named.result.err;
  }
}

// The full command names every value and the clock's seed: run again, it gives the same run.
TEST(NamedFormRun, FullCommandRepeatsTheRun) {
  const TemporaryFolder folder;
  writeFile(folder / "in.fa", ">a\nACGTTGCAATGCAATGCAAGGCTAGCTAAC\nGTAGCTAGGATCGATTTACGCATG\n>b\n" +
                                  kDnaLines.substr(55, 54) + "\n");
  const ProcessResult first = runKelvor({"--width=5", "--iterations=40", "--json=first.json", "in.fa", "first.txt"},
                                        folder.path);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string command = fullCommand(first.err);
  EXPECT_TRUE(std::regex_match(command,
                               std::regex("KELVOR --type=dna --sequences=2 --width=5 --copies=10 --gap=2 "
                                          "--epsilon1=0.5 --epsilon2=0.5 --iterations=40 --mode=0 --chains=4 "
                                          "--search=thorough --seed=[0-9]+ --fasta --json=first.json in.fa first.txt")))
      << command;
  const ProcessResult second = runAgain(command, "first", "again", folder.path);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(withoutRuntime(readFile(folder / "again.txt")), withoutRuntime(readFile(folder / "first.txt")));
  EXPECT_EQ(withoutRuntime(readFile(folder / "again.json")), withoutRuntime(readFile(folder / "first.json")));
  // Every value given: no type note, and the same command.
  EXPECT_EQ(second.err.find("decided from the letters"), std::string::npos) << second.err;
  EXPECT_EQ(std::regex_replace(fullCommand(second.err), std::regex("again"), "first"), command);
}

// Issue 34: soft-masked windows (a (TGCAA)6 array in lower case between 200-letter flanks). The
// named form reads lower case as the letters they are, with a note: it finds the array as on the
// upper-case input, segment for segment with the same seed. --mask-lowercase keeps the reading of
// before, the positional form's (whose bytes the golden run soft_masked_seed3 keeps).
TEST(NamedFormRun, SoftMaskedLettersCountAsTheLettersTheyAre) {
  const std::string soft = readFile(std::string(KELVOR_SOURCE_DIR) + "/tests/e2e/golden/soft_masked_dna.txt");
  std::string upper = soft;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(soft, upper);
  const auto run = [](const std::string& input, const Arguments& arguments) {
    const TemporaryFolder folder;
    writeFile(folder / "in.fa", input);
    const ProcessResult result = runKelvor(arguments, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    return std::make_pair(result, withoutRuntime(readFile(folder / "out.txt")));
  };
  const Arguments named = {"--width=5", "--iterations=1000", "--seed=3", "--quiet", "in.fa", "out.txt"};
  const auto [softRun, softReport] = run(soft, named);
  const auto [upperRun, upperReport] = run(upper, named);
  for (int j = 1; j <= 5; ++j)
    EXPECT_NE(upperReport.find("\n  " + std::to_string(j) + ", 201,  6: 0  0  0  0  0 \n"), std::string::npos)
        << upperReport;
  EXPECT_EQ(softReport, upperReport);
  EXPECT_EQ(withoutRuntime(softRun.out), withoutRuntime(upperRun.out));
  EXPECT_NE(softRun.err.find("KELVOR: 150 lower-case (soft-masked) letters read as the letters they are "
                             "(--mask-lowercase leaves them out)\n"),
            std::string::npos)
      << softRun.err;
  EXPECT_EQ(upperRun.err.find("lower-case"), std::string::npos) << upperRun.err;

  // --mask-lowercase: the positional run with the values of the run in full, a note instead of
  // the positional form's warning.
  const auto [maskedRun, maskedReport] = run(soft, plus(named, {"--mask-lowercase"}));
  const auto [positionalRun, positionalReport] =
      run(soft, {"--seed=3", "--chains=4", "--search=thorough", "--quiet", "--fasta", "in.fa", "out.txt", "0", "5", "5",
                 "86", "2", "0.5", "0.5", "1000", "0"});
  EXPECT_NE(fullCommand(maskedRun.err).find(" --copies=86 "), std::string::npos) << maskedRun.err;
  EXPECT_NE(fullCommand(maskedRun.err).find(" --mask-lowercase "), std::string::npos) << maskedRun.err;
  EXPECT_EQ(maskedReport, positionalReport);
  EXPECT_NE(maskedReport, softReport);
  EXPECT_NE(maskedRun.err.find("KELVOR: 150 lower-case (soft-masked) letters of the DNA alphabet (ACGT) count as no "
                               "letter (--mask-lowercase)\n"),
            std::string::npos)
      << maskedRun.err;
  EXPECT_NE(positionalRun.err.find("KELVOR: warning: 150 lower-case (soft-masked) letters of the DNA alphabet (ACGT) "
                                   "count as no letter in the positional form; --uppercase counts them\n"),
            std::string::npos)
      << positionalRun.err;
}

// The input is read once: a named pipe, which gives its text to one reader only, serves a whole
// named run (format, count and type decided from what it gave), plain or gzip-compressed, as a
// file would.
TEST(NamedFormRun, ReadsItsInputOnce) {
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    const TemporaryFolder folder;
    writeFile(folder / "in.fa", gzip ? gzipMember(kProteinFasta) : kProteinFasta);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const Arguments options = {"--width=5", "--iterations=20", "--seed=3", "--json=r.json"};
    const ProcessResult file = runKelvor(plus(options, {"in.fa", "file.txt"}), folder.path);
    ASSERT_EQ(file.status, 0) << file.err;
    std::string command = "cd " + shellQuote(folder.path) + " && { cat in.fa >pipe & } && exec " +
                          shellQuote(KELVOR_BINARY);
    for (const std::string& argument : plus(options, {"pipe", "pipe.txt"})) {
      command += ' ';
      command += shellQuote(argument);
    }
    ASSERT_EQ(runShell(command + " >out 2>err </dev/null", 30), 0) << readFile(folder / "err");
    EXPECT_EQ(withoutRuntime(readFile(folder / "pipe.txt")), withoutRuntime(readFile(folder / "file.txt")));
    EXPECT_EQ(withoutNamedLines(readFile(folder / "err")), withoutNamedLines(file.err));
    EXPECT_NE(readFile(folder / "err").find("--type=protein --sequences=3"), std::string::npos);
  }
}

// Without --copies the bound is what the longest sequence holds: a (GA)65 array of 130
// letters is found whole (a bound of 50 copies cut it), and the run in full says the bound.
TEST(NamedFormRun, TheCopyBoundComesFromTheLongestSequence) {
  std::string array;
  for (int c = 0; c < 65; ++c) array += "GA";
  const std::string input = "TTCGCATTACCGTCTTACTGCTCC" + array + "TTCCTGACTCATCGTC\n" + "CCTACTGTTC" + array +
                            "CTTTGCGTCCTATCTCTACGCTTCCTTTCCT\n" + "TTTCACTCCTC" + array + "TCCCTCTGTTTCCAC\n";
  const TemporaryFolder folder;
  writeFile(folder / "in.txt", input);
  const ProcessResult result =
      runKelvor({"--width=2", "--iterations=200", "--chains=1", "--seed=3", "--json=r.json", "in.txt"}, folder.path);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::size_t longest = 24 + 130 + 16;
  EXPECT_NE(fullCommand(result.err).find(" --copies=" + std::to_string(longest / 2) + " "), std::string::npos)
      << result.err;
  std::smatch copies;
  const std::string json = readFile(folder / "r.json");
  int most = 0;
  for (auto at = json.cbegin(); std::regex_search(at, json.cend(), copies, std::regex("\"copyNumber\": ([0-9]+)"));
       at = copies.suffix().first)
    most = std::max(most, std::stoi(copies[1]));
  EXPECT_GE(most, 60) << json;
}

// One protein takes the mixed column prior unless --motif-prior is given: its units can
// vouch only for each other, and divergent ones do so by kinds of residue. The run is the one
// given --motif-prior=mixed, with a note; the run in full spells the prior for one protein
// whichever it is, and for a set when it is not uniform, and repeats the run.
TEST(NamedFormRun, OneProteinTakesTheMixedPrior) {
  const std::string oneProtein = kProteinFasta.substr(0, kProteinFasta.find(">p2"));
  const std::string note = "KELVOR: one protein: --motif-prior=mixed";
  struct Case {
    std::string what, input;
    Arguments given;
    std::string spelled;  // the prior in the run in full ("" for none)
    bool noted;
    std::string prior;  // the JSON's run.motifPrior
  };
  for (const Case& t : {
           Case{"one protein", oneProtein, {}, " --motif-prior=mixed ", true, "mixed"},
           Case{"one protein, the uniform prior given", oneProtein, {"--motif-prior=uniform"},
                " --motif-prior=uniform ", false, "uniform"},
           Case{"one protein, the mixed prior given", oneProtein, {"--motif-prior=mixed"}, " --motif-prior=mixed ",
                false, "mixed"},
           Case{"the first of three proteins", kProteinFasta, {"--sequences=1"}, " --motif-prior=mixed ", true,
                "mixed"},
           Case{"three proteins", kProteinFasta, {}, "", false, "uniform"},
           Case{"three proteins, the mixed prior given", kProteinFasta, {"--motif-prior=mixed"},
                " --motif-prior=mixed ", false, "mixed"},
           Case{"one DNA sequence", ">d\n" + kDnaLines.substr(0, 55), {}, "", false, "uniform"},
       }) {
    SCOPED_TRACE(t.what);
    const TemporaryFolder folder;
    writeFile(folder / "in.fa", t.input);
    const Arguments run = plus({"--width=5", "--iterations=30", "--seed=3", "--json=r.json", "--html=p.html"}, t.given);
    const ProcessResult result = runKelvor(plus(run, {"in.fa", "out.txt"}), folder.path);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string command = fullCommand(result.err);
    if (t.spelled.empty()) {
      EXPECT_EQ(command.find("--motif-prior"), std::string::npos) << command;
    } else {
      EXPECT_NE(command.find(t.spelled), std::string::npos) << command;
    }
    EXPECT_EQ(result.err.find(note) != std::string::npos, t.noted) << result.err;
    EXPECT_NE(readFile(folder / "r.json").find("\"motifPrior\": \"" + t.prior + "\""), std::string::npos);
    // The page's model names a prior other than the uniform one.
    EXPECT_EQ(readFile(folder / "p.html").find(" motif prior, ") != std::string::npos, t.prior != "uniform");
    // The run in full, run again, repeats the run.
    const ProcessResult second = runAgain(command, "^(--json=)?(r|out)\\.", "$1$2a.", folder.path);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(withoutRuntime(readFile(folder / "outa.txt")), withoutRuntime(readFile(folder / "out.txt")));
    EXPECT_EQ(withoutRuntime(readFile(folder / "ra.json")), withoutRuntime(readFile(folder / "r.json")));
    if (t.noted) {
      // The same run as the prior given.
      const ProcessResult given = runKelvor(plus(run, {"--motif-prior=mixed", "in.fa", "given.txt"}), folder.path);
      ASSERT_EQ(given.status, 0) << given.err;
      EXPECT_EQ(withoutRuntime(readFile(folder / "given.txt")), withoutRuntime(readFile(folder / "out.txt")));
    }
  }
}

// Issue 31, row 7: a FASTA file opening with a ';' comment line was read as lines, the comment
// a sequence. Comment lines before the first header are FASTA's: the records are the sequences.
TEST(NamedFormRun, CommentLinesBeforeTheFirstHeaderAreFasta) {
  const TemporaryFolder folder;
  writeFile(folder / "in.fa", "; made by hand\n;\n>a\n" + kDnaLines.substr(0, 55) + ">b\n" + kDnaLines.substr(55));
  const ProcessResult result = runKelvor({"--width=5", "--iterations=20", "--seed=1", "in.fa"}, folder.path);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(fullCommand(result.err).find(" --sequences=2 "), std::string::npos) << result.err;  // records a and b
  EXPECT_NE(fullCommand(result.err).find(" --fasta "), std::string::npos) << result.err;
}

TEST(NamedFormRun, TypeComesFromTheLetters) {
  struct Case {
    std::string what, input;
    int status;
    std::string said;  // in the first line of standard error
  };
  for (const Case& t : {
           Case{"DNA", kDnaLines, 0, "KELVOR: --type=dna decided from the letters: 100.0%"},
           Case{"protein", kProteinFasta, 0, "KELVOR: --type=protein decided from the letters: only"},
           Case{"RNA-like", std::regex_replace(kDnaLines, std::regex("T"), "U"), 0, "U are outside the DNA alphabet"},
           Case{"ambiguous", "ACGTACGTEEFFACGTACGTEEFF\nACGTACGTACGTEEFFACGT\n", 1,
                "KELVOR: cannot tell DNA from protein: "},
       }) {
    SCOPED_TRACE(t.what);
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", t.input);
    writeFile(folder / "out.txt", kPreviousReport);
    const ProcessResult result =
        runKelvor({"--width=3", "--iterations=10", "--chains=1", "--seed=1", "in.txt", "out.txt"}, folder.path);
    EXPECT_EQ(result.status, t.status);
    EXPECT_NE(result.err.substr(0, result.err.find('\n')).find(t.said), std::string::npos) << result.err;
    if (t.status == 0) {
      EXPECT_NE(readFile(folder / "out.txt"), kPreviousReport);
    } else {
      EXPECT_EQ(lineCount(result.err), 1) << result.err;
      EXPECT_NE(result.err.find("give --type=dna or --type=protein"), std::string::npos) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(readFile(folder / "out.txt"), kPreviousReport);
    }
  }
}

// An input the run cannot use is refused in the terms of the form that names the values: the
// named form's options, the positional form's arguments.
TEST(NamedFormRun, InputRefusalsNameTheValuesAsTheFormDoes) {
  struct Case {
    std::string what, input;
    Arguments arguments;
    std::string said;
  };
  for (const Case& t : {
           Case{"too short, named", kDnaLines, {"--width=60", "in.txt"}, "54 characters, fewer than --width=60"},
           Case{"too short, positional", kDnaLines, {"in.txt", "out.txt", "0", "3", "60", "3", "2", "0.5", "0.5", "5", "0"},
                "54 characters, fewer than PatterWidth 60"},
           Case{"too few, named", kDnaLines, {"--width=5", "--sequences=9", "in.txt"},
                "the input has 3 sequence lines, fewer than --sequences=9"},
           Case{"too few FASTA records, named", kProteinFasta, {"--width=5", "--sequences=9", "in.txt"},
                "the input has 3 FASTA records, fewer than --sequences=9"},
           Case{"too few, positional", kDnaLines, {"in.txt", "out.txt", "0", "9", "5", "3", "2", "0.5", "0.5", "5", "0"},
                "the input has 3 sequence lines, fewer than SequenceNumber 9"},
           Case{"nothing, named", "\n", {"--width=5", "in.txt"}, "sequence 1 (line 1) is empty"},
           Case{"headers alone, named", ">a\n>b\n", {"--width=5", "in.txt"}, "FASTA record 1 'a' (line 1) has no sequence"},
           Case{"an empty file, named", "", {"--width=5", "in.txt"}, "the input has no sequence line"},
           // Issue 31, row 7: a line of N ran, its copies NNNNN reported.
           Case{"a line of N, named", kDnaLines.substr(0, 55) + std::string(54, 'N') + "\n" + kDnaLines.substr(110),
                {"--width=5", "in.txt"}, "sequence 2 (line 2) holds no letter of the DNA alphabet (ACGT)"},
           Case{"no letter at all, named", "NNNNNNNN\n", {"--width=5", "in.txt"}, "; is --type right?"},
       }) {
    SCOPED_TRACE(t.what);
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", t.input);
    const ProcessResult result = runKelvor(t.arguments, folder.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(t.said), std::string::npos) << result.err;
  }
}

// Refusals of the command line itself: one line on standard error, status 1, nothing on
// standard output, and the report and output files left as they were.
TEST(NamedFormRun, ConflictsAreRefusedBeforeAnyFileIsTouched) {
  const Arguments eleven = {"in.txt", "out.txt", "0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"};
  struct Case {
    std::string what;
    Arguments arguments;
    std::string said;
  };
  for (const Case& t : {
           Case{"no --width", {"--copies=5", "in.txt", "out.txt"}, "--width is required"},
           Case{"no input", {"--width=5", "--json=r.json"}, "no input file"},
           Case{"a value given twice", {"--width=5", "--width=6", "in.txt", "out.txt"}, "--width is given twice"},
           Case{"an option given twice", {"--width=5", "--json=r.json", "--json=s.json", "in.txt", "out.txt"},
                "--json is given twice"},
           Case{"an unknown name", {"--width=5", "--copy=5", "in.txt", "out.txt"}, "unknown option '--copy=5'"},
           Case{"a named value beside the positional ones", plus(eleven, {"--width=5", "--json=r.json"}),
                "--width sets PatterWidth"},
           Case{"a named type beside the positional ones", plus({"--type=protein"}, eleven), "--type sets SequenceType"},
           Case{"a bad named value", {"--width=5", "--iterations=0", "in.txt", "out.txt"}, "--iterations is 0"},
       }) {
    SCOPED_TRACE(t.what);
    const TemporaryFolder folder;
    writeFile(folder / "in.txt", kDnaLines);
    writeFile(folder / "out.txt", kPreviousReport);
    writeFile(folder / "r.json", kPreviousReport);
    const ProcessResult result = runKelvor(t.arguments, folder.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind("KELVOR: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(t.said), std::string::npos) << result.err;
    EXPECT_EQ(readFile(folder / "out.txt"), kPreviousReport);
    EXPECT_EQ(readFile(folder / "r.json"), kPreviousReport);
    EXPECT_EQ(readFile(folder / "in.txt"), kDnaLines);
    EXPECT_EQ(filesIn(folder.path), (std::set<std::string>{"in.txt", "out.txt", "r.json"}));
  }
}
