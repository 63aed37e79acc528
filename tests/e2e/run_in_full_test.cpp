// The run in full: the command a named run prints on standard error repeats the run, for every
// option of the table (driver/option_table.h). Each option is given alone beside a short run,
// then all together; the printed command is run again by bash in a folder of its own, and
// every output of the two runs must agree (report, standard output, standard error, every
// file written), the times and the command line as typed aside.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "driver/option_table.h"
#include "test_support.h"

namespace {

// Three FASTA records with TGCAA copies, some letters soft-masked (so that --mask-lowercase
// changes the run).
const std::string kInput =
    ">a first\nACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACG\n"
    ">b\nTTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGCAGTA\n"
    ">c\nGGATCCTGCAATGCAAGTGCAACCATgcaatgcaaTCGATTACGTAGCTAGTCAGT\n";

// What each option is given as in its case, with what it needs beside it; every option of the
// table but --help and --version must have one (a new option needs its case here).
const std::map<std::string, std::vector<std::string>> kCases = {
    {"--width", {"--width=4-5"}},
    {"--type", {"--type=dna"}},
    {"--sequences", {"--sequences=2"}},
    {"--copies", {"--copies=4"}},
    {"--gap", {"--gap=1"}},
    {"--epsilon1", {"--epsilon1=0.25"}},
    {"--epsilon2", {"--epsilon2=2"}},
    {"--iterations", {"--iterations=auto"}},  // every other case gives --iterations=20
    {"--mode", {"--mode=1", "--search=plain"}},
    {"--seed", {}},  // without --seed, the clock's seed is spelled back
    {"--fasta", {"--fasta"}},
    {"--uppercase", {"--uppercase"}},
    {"--mask-lowercase", {"--mask-lowercase"}},
    {"--quiet", {"--quiet"}},
    {"--bed", {"--bed=u.bed"}},
    {"--gff3", {"--gff3=r.gff3"}},
    {"--meme", {"--meme=m.meme"}},
    {"--json", {"--json=r.json"}},
    {"--logo", {"--logo=l.svg"}},
    {"--trace", {"--trace=t.tsv"}},
    {"--trace-plot", {"--trace-plot=p.svg"}},
    {"--html", {"--html=r.html"}},
    {"--map", {"--map=s.svg"}},
    {"--chains", {"--chains=3"}},
    {"--threads", {"--threads=2"}},
    {"--rungs", {"--rungs=3"}},
    {"--heat", {"--rungs=2", "--heat=0.5"}},
    {"--search", {"--search=plain"}},
    {"--motif-prior", {"--motif-prior=substitution", "--type=protein"}},
    {"--strands", {"--strands=both"}},
    {"--null", {"--null=3"}},
    {"--shuffle-order", {"--null=3", "--shuffle-order=1"}},
};

bool given(const std::vector<std::string>& words, const std::string& option) {
  for (const std::string& word : words)
    if (word == option || word.rfind(option + "=", 0) == 0) return true;
  return false;
}

// The case's command line: its words, and a short run's values where it gives none (no seed
// for the case without words, the --seed case).
std::vector<std::string> caseLine(const std::vector<std::string>& words) {
  std::vector<std::string> line = words;
  for (const std::string option : {"--width=5", "--iterations=20", "--seed=7"})
    if (!given(words, option.substr(0, option.find('=')))) line.push_back(option);
  if (words.empty()) line.pop_back();
  line.push_back("in.fa");
  line.push_back("report.txt");
  return line;
}

// What two runs of one result may differ in: the runtime, the command line as typed, the
// date, the processor time.
std::string masked(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex("The total runtime is [^\n]*\n"), "");
  out = std::regex_replace(out, std::regex("\"(commandLine|date)\": \"([^\"\\\\]|\\\\.)*\""), "");
  out = std::regex_replace(out, std::regex("\"runtimeSeconds\": [^,]*,"), "");
  return std::regex_replace(out, std::regex("<tr><td>(command line|date|processor time)</td>.*</tr>"), "");
}

// Every file of the folder (but the input) with its masked text.
std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (DIR* folder = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "in.fa" && name != "out" && name != "err")
        files[name] = masked(readFile(dir + "/" + name));
    }
    ::closedir(folder);
  }
  return files;
}

std::string fullCommand(const std::string& err) {
  std::smatch match;
  const std::string prefix = "KELVOR: the run in full: ";
  return std::regex_search(err, match, std::regex(prefix + "[^\n]*")) ? match.str().substr(prefix.size()) : "";
}

// Standard error without the named form's own lines.
std::string withoutNamedLines(const std::string& err) {
  return std::regex_replace(err, std::regex("KELVOR: (--type=[a-z]+ decided|the run in full:)[^\n]*\n"), "");
}

// A run given as words, and the run of the command it prints, through bash, each in a folder
// of its own: both succeed and agree on everything they write.
void expectRepeated(const std::vector<std::string>& words) {
  SCOPED_TRACE(testing::PrintToString(words));
  const TemporaryFolder first, second;
  writeFile(first / "in.fa", kInput);
  writeFile(second / "in.fa", kInput);
  const ProcessResult run = runKelvor(caseLine(words), first.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string command = fullCommand(run.err);
  ASSERT_EQ(command.rfind("KELVOR ", 0), 0u) << run.err;
  const int status = runShell("cd " + shellQuote(second.path) + " && exec bash -c " +
                              shellQuote(shellQuote(KELVOR_BINARY) + command.substr(6)) + " >out 2>err </dev/null");
  const std::string out = readFile(second / "out"), err = readFile(second / "err");
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(masked(out), masked(run.out));
  EXPECT_EQ(withoutNamedLines(err), withoutNamedLines(run.err));
  EXPECT_EQ(fullCommand(err), command);
  EXPECT_EQ(filesOf(second.path), filesOf(first.path));
  EXPECT_TRUE(filesOf(first.path).count("report.txt"));
}

}  // namespace

TEST(RunInFull, RepeatsTheRunForEveryOptionAlone) {
  for (const OptionRow& row : kOptions) {
    if (row.group == OptionGroup::information) continue;
    const auto found = kCases.find(row.option);
    if (found == kCases.end()) {
      ADD_FAILURE() << row.option << " has no case: add one to kCases";
      continue;
    }
    SCOPED_TRACE(row.option);
    expectRepeated(found->second);
    if (!found->second.empty()) {
      // The option given is spelled back.
      const TemporaryFolder folder;
      writeFile(folder / "in.fa", kInput);
      const ProcessResult run = runKelvor(caseLine(found->second), folder.path);
      EXPECT_NE(fullCommand(run.err).find(std::string(" ") + row.option), std::string::npos) << run.err;
    }
  }
}

// Options refused beside another case's (--mask-lowercase beside --uppercase, the substitution
// prior beside --type=dna): run alone only.
const char* const kAloneOnly[] = {"--mask-lowercase", "--motif-prior"};

TEST(RunInFull, RepeatsTheRunOfEveryOptionTogether) {
  std::vector<std::string> all;
  for (const auto& [option, words] : kCases)
    for (const std::string& word : words)
      if (!given(all, word.substr(0, word.find('='))) &&
          std::find(std::begin(kAloneOnly), std::end(kAloneOnly), option) == std::end(kAloneOnly))
        all.push_back(word);
  expectRepeated(all);
}

// Names that hold a quote, blanks, a line feed or another control byte: the line stays one
// line, and read back by the shell it names the same files.
TEST(RunInFull, QuotesNamesSoThatTheLineStaysOneLine) {
  for (const std::string name : {"my input's.fa", "two\nlines.fa", "tab\there $HOME.fa", "bell\a.fa"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    const TemporaryFolder first, second;
    writeFile(first / name, kInput);
    writeFile(second / name, kInput);
    const ProcessResult run = runKelvor({"--width=5", "--iterations=10", "--json=" + name + ".json", name}, first.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string command = fullCommand(run.err);
    EXPECT_EQ(run.err.find("KELVOR: the run in full: " + command + "\n"), run.err.find("KELVOR: the run in full"));
    const int status = runShell("cd " + shellQuote(second.path) + " && exec bash -c " +
                                shellQuote(shellQuote(KELVOR_BINARY) + command.substr(6)) + " >out 2>err </dev/null");
    ASSERT_EQ(status, 0) << readFile(second / "err");
    EXPECT_EQ(masked(readFile(second / (name + ".json"))), masked(readFile(first / (name + ".json"))));
  }
}
