// Whole runs with FASTA or gzip input and the BED, GFF3, MEME and JSON outputs, each file
// read back by a tool that is not ours where Debian has one (python3's json module, gt
// gff3validator from genometools, bedtools getfasta, Biopython's MEME reader); a test whose
// tool is missing is skipped with the package to install.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "test_support.h"

namespace {

const std::string kExample = std::string(KELVOR_SOURCE_DIR) + "/examples/tandem_dna.txt";
// Passed by runIn after the two paths: sequence type 0, six sequences, width 5, and 1000
// iterations near the end. The second number has to equal the record count of the input, so tests
// that build their own file on this list give exampleRecords six names.
const std::vector<std::string> kNumbers = {"0", "6", "5", "6", "3", "0.5", "0.5", "1000", "0"};

struct Shell {
  int status;
  std::string out;
};

// Runs a shell command, stopped after 60 seconds (status -1 then, as when killed); standard
// error joins standard output unless the command sends it elsewhere.
Shell shell(const std::string& command, bool withErrors = true) {
  // shellQuote turns the whole command into one argument of sh -c, so its && chains, cd and
  // redirections run inside the timeout instead of around it. The redirection is added before
  // quoting for the same reason.
  const std::string wrapped = "timeout -k 5 60 sh -c " + shellQuote(command + (withErrors ? " 2>&1" : ""));
  FILE* pipe = popen(wrapped.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reading to end of file before pclose keeps a talkative command from blocking on a full pipe.
  // Appending by count keeps partial reads and zero bytes intact.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = pclose(pipe);
  // pclose returns a wait status, whose exit code can be read only if the process ended by itself.
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // timeout exits with 124 when its first signal ended the command, and 137 (128 + 9) stands for
  // the kill signal that follows 5 seconds later. Both become -1, so a hang can't be taken for an
  // exit code of the tool.
  return {status == 124 || status == 137 ? -1 : status, out};
}

// command -v is built into the shell and fails for an unknown name, so nothing is started just to
// see whether it exists.
bool haveCommand(const std::string& command) { return shell("command -v " + command).status == 0; }

// A python3 that can import module, or "" (Debian's /usr/bin/python3 first).
std::string pythonWith(const std::string& module) {
  // The import itself is the test: an interpreter that exists but lacks the module fails like a
  // missing one, and the next is tried.
  for (const std::string& python : {std::string("/usr/bin/python3"), std::string("python3")})
    if (shell(python + " -c 'import " + module + "'").status == 0) return python;
  return "";
}

// The report with its one varying line, the runtime, blanked.
std::string withoutRuntime(const std::string& report) {
  // Works line by line and ends each line with a newline, so two texts that differ only in a
  // missing last newline compare equal. It serves for standard output as well as for the report.
  std::istringstream in(report);
  std::string masked;
  for (std::string line; std::getline(in, line);)
    masked += (line.rfind("The total runtime is ", 0) == 0 ? "The total runtime is ...s" : line) + "\n";
  return masked;
}

// The example's records (header word, sequence), its header lines renamed to names.
std::vector<std::pair<std::string, std::string>> exampleRecords(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> records;
  // Each sequence line takes the next name, counted by the records already stored. at() throws if
  // the example has more sequences than names; surplus names are ignored.
  for (const std::string& line : linesOf(readFile(kExample)))
    if (!line.empty() && line[0] != '>') records.push_back({names.at(records.size()), line});
  return records;
}

// FASTA with the sequences wrapped every width letters, lines ended by end.
std::string wrappedFasta(const std::vector<std::pair<std::string, std::string>>& records, std::size_t width,
                         const std::string& end) {
  std::string text;
  for (const auto& [name, sequence] : records) {
    // Only the first word after > is the record's name. The added description checks that the
    // reader stops at the space, since later tests compare names exactly.
    text += ">" + name + " a description" + end;
    // substr shortens the last piece by itself: 130 letters at width 60 give lines of 60, 60 and
    // 10. The width must be above 0, or x would never advance.
    for (std::size_t x = 0; x < sequence.size(); x += width) text += sequence.substr(x, width) + end;
  }
  return text;
}

struct RunResult {
  ProcessResult process;
  std::string report;
};

// Seed, numbers and report name are fixed, so two calls differ only in options and input and their
// results can be compared directly.
RunResult runIn(const std::string& dir, const std::vector<std::string>& options, const std::string& input) {
  std::vector<std::string> arguments = options;
  arguments.push_back("--seed=7");
  arguments.push_back(input);
  arguments.push_back("report.txt");
  arguments.insert(arguments.end(), kNumbers.begin(), kNumbers.end());
  RunResult run{runKelvor(arguments, dir), ""};
  // Read at once, because the next call in the same folder writes to the same path.
  run.report = readFile(dir + "/report.txt");
  return run;
}

}  // namespace

TEST(InterchangeRun, GzipAndFastaInputGiveTheSameRunAsThePlainLines) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const auto records = exampleRecords({"r1", "r2", "r3", "r4", "r5", "r6"});
  std::string lines;
  for (const auto& record : records) lines += record.second + "\n";
  writeFile(dir + "/plain.txt", lines);
  // Carriage returns end these lines, so the reader must drop them as well as join the wrapped
  // pieces; a stray one inside a sequence would change the run.
  writeFile(dir + "/wrapped.fa", wrappedFasta(records, 60, "\r\n"));
  // A width beyond the sequence length leaves each sequence on a single line, the other extreme of
  // wrapping.
  writeFile(dir + "/single.fa", wrappedFasta(records, 100000, "\n"));
  // Named .txt on purpose: compression is recognised by content.
  ASSERT_EQ(shell("cd '" + dir + "' && gzip -c plain.txt >plain.gz.txt && gzip -c wrapped.fa >wrapped.fa.gz").status, 0);

  const RunResult plain = runIn(dir, {}, "plain.txt");
  ASSERT_EQ(plain.process.status, 0) << plain.process.err;
  // Makes sure the reference run found something, since the comparisons below would also hold
  // between two empty reports.
  ASSERT_NE(plain.report.find("The estimate repeat units are: "), std::string::npos);
  struct Case { std::vector<std::string> options; std::string input; };
  // The first four cases change only how the same letters arrive. The last keeps the plain input
  // and asks for the four extra files, which must leave the report, standard output and standard
  // error as they were.
  for (const Case& t : {Case{{}, "plain.gz.txt"}, Case{{"--fasta"}, "wrapped.fa"}, Case{{"--fasta"}, "single.fa"},
                        Case{{"--fasta"}, "wrapped.fa.gz"},
                        Case{{"--bed=o.bed", "--gff3=o.gff3", "--meme=o.meme", "--json=o.json"}, "plain.txt"}}) {
    SCOPED_TRACE(t.input + (t.options.empty() ? "" : " " + t.options[0]));
    const RunResult run = runIn(dir, t.options, t.input);
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(withoutRuntime(run.report), withoutRuntime(plain.report));
    EXPECT_EQ(withoutRuntime(run.process.out), withoutRuntime(plain.process.out));
  }
}

TEST(InterchangeRun, DamagedGzipInputIsRefusedBeforeTheReport) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  // Two kinds of damage from one good file: cut.gz ends in the middle of the stream, and the copy
  // made below keeps its length but has a wrong bit.
  ASSERT_EQ(shell("cd '" + dir + "' && gzip -c '" + kExample + "' >in.gz && head -c 200 in.gz >cut.gz").status, 0);
  std::string flipped = readFile(dir + "/in.gz");
  // Flips one bit in the middle, past the header, so the file still looks like gzip and the damage
  // shows only when the data is unpacked or its checksum compared.
  flipped[flipped.size() / 2] ^= 0x40;
  writeFile(dir + "/flipped.gz", flipped);
  for (const std::string input : {"cut.gz", "flipped.gz"}) {
    SCOPED_TRACE(input);
    const RunResult run = runIn(dir, {}, input);
    EXPECT_EQ(run.process.status, 1);
    // Empty standard output, together with the missing report file below, shows that the whole
    // input is checked before the run writes anything.
    EXPECT_EQ(run.process.out, "");
    EXPECT_EQ(linesOf(run.process.err).size(), 1u) << run.process.err;
    EXPECT_EQ(run.process.err.rfind("KELVOR: the gzip-compressed input file '" + input + "' is ", 0), 0u)
        << run.process.err;
    EXPECT_FALSE(std::ifstream(dir + "/report.txt").good()) << "no report file for a refused input";
  }
}

TEST(InterchangeRun, AnOutputThatCannotBeWrittenFailsTheRunWithOneLine) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  struct Case { std::string option, what; };
  for (const Case& t : {Case{"--bed", "BED file"}, Case{"--gff3", "GFF3 file"}, Case{"--meme", "MEME motif file"},
                        Case{"--json", "JSON file"}}) {
    SCOPED_TRACE(t.option);
    // On Linux /dev/full opens normally and fails on writing with "no space left", so this reaches
    // the check made after writing. The folder that does not exist, further down, reaches the
    // earlier check made on opening.
    const RunResult run = runIn(dir, {t.option + "=/dev/full"}, kExample);
    EXPECT_EQ(run.process.status, 1);
    EXPECT_EQ(run.process.err, "KELVOR: the " + t.what + " '/dev/full' could not be written completely (disk full?)\n");
    const RunResult missing = runIn(dir, {t.option + "=no/such/dir/out"}, kExample);
    EXPECT_EQ(missing.process.status, 1);
    EXPECT_EQ(missing.process.err,
              "KELVOR: cannot create " + t.option + "=no/such/dir/out: folder 'no/such/dir': No such file or directory\n");
    // Only this case demands empty standard output: a path that can't be created is known at the
    // start, whereas a full disk shows up only once there are results to write.
    EXPECT_EQ(missing.process.out, "") << "refused before sampling";
  }
}

// Issue 31, row 18: four records with one name gave one seqid for four sequences in GFF3 and
// BED lines that could not be told apart, without a word. A warning names the records, and the
// later records of the name get a suffix in both files (a number that no record has already).
TEST(InterchangeRun, RecordsOfOneNameAreToldApartWithAWarning) {
  const TemporaryFolder folder;
  writeFile(folder / "in.fa",
            wrappedFasta(exampleRecords({"chr1", "chr1", "chr1", "chr1", "chr1_3", "chr2"}), 60, "\n"));
  const RunResult run = runIn(folder.path, {"--fasta", "--bed=o.bed", "--gff3=o.gff3"}, "in.fa");
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  EXPECT_NE(run.process.err.find("KELVOR: warning: records share names: 'chr1' names records 1, 2, 3, 4; the BED and "
                                 "GFF3 lines tell them apart by a suffix _2, _3, ... on the later records of a name "
                                 "(record 2 is 'chr1_2' there)\n"),
            std::string::npos)
      << run.process.err;
  // Record 2 becomes chr1_2. Record 3 would be chr1_3, but record 5 already has that name, so it
  // takes chr1_4 and record 4 takes chr1_5. Records 5 and 6 keep their own names.
  const std::vector<std::string> names = {"chr1", "chr1_2", "chr1_4", "chr1_5", "chr1_3", "chr2"};
  std::vector<std::string> bedNames, seqids, regions;
  // A name is added only when it differs from the one before, so the copies of a sequence collapse
  // to one entry. A sequence whose lines were split up would appear twice and fail the comparison.
  for (const std::string& line : linesOf(readFile(folder / "o.bed")))
    if (bedNames.empty() || bedNames.back() != line.substr(0, line.find('\t')))
      bedNames.push_back(line.substr(0, line.find('\t')));
  for (const std::string& line : linesOf(readFile(folder / "o.gff3"))) {
    // "##sequence-region " is 18 characters long, so the seqid runs from position 18 to the next
    // space.
    if (line.rfind("##sequence-region ", 0) == 0) regions.push_back(line.substr(18, line.find(' ', 18) - 18));
    if (line.find("\ttandem_repeat\t") != std::string::npos) seqids.push_back(line.substr(0, line.find('\t')));
  }
  EXPECT_EQ(bedNames, names);  // one run of lines per sequence, in order
  EXPECT_EQ(seqids, names);
  EXPECT_EQ(regions, names);
  // Without BED or GFF3 the names confuse no file: no warning.
  const RunResult plain = runIn(folder.path, {"--fasta"}, "in.fa");
  EXPECT_EQ(plain.process.err.find("share names"), std::string::npos) << plain.process.err;
}

// One run with every output, FASTA input whose record names need escaping in GFF3.
class InterchangeFiles : public testing::Test {
 protected:
  // The run is made once for all tests of this fixture. They only read its results, and the
  // scripts and extra files they write into the folder have names of their own, so their order
  // doesn't matter.
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder;
    // Points into folder_, so the folder object has to be created first and dir_ is valid only
    // until TearDownTestSuite deletes it.
    dir_ = &folder_->path;
    writeFile(*dir_ + "/in.fa", wrappedFasta(exampleRecords({"chr1", "scaffold_2|x", "c;3=a&b", "d%4", "e,5", "f.6"}),
                                             60, "\n"));
    run_ = new RunResult(runIn(*dir_, {"--fasta", "--bed=o.bed", "--gff3=o.gff3", "--meme=o.meme", "--json=o.json"},
                         "in.fa"));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so a failed run is reported with
  // its standard error instead of as a string of missing files.
  void SetUp() override { ASSERT_EQ(run_->process.status, 0) << run_->process.err; }

  // The copies of the report: sequence, copy, start, letters, end, score, p-value lines.
  static std::vector<std::string> copyLines() {
    const std::vector<std::string> lines = linesOf(run_->report);
    std::vector<std::string> copies;
    bool inList = false;
    for (const std::string& line : lines) {
      // The flag is tested before the line below sets it, so the heading itself is left out. From
      // there to the end of the report every non-empty line counts as a copy.
      if (inList && !line.empty()) copies.push_back(line);
      inList = inList || line == "(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)";
    }
    return copies;
  }
  static std::string consensus() {
    const std::vector<std::string> lines = linesOf(run_->report);
    // The consensus stands on the line after its heading, hence the bound k + 1. Spaces between
    // the letters are dropped, so "A C G" gives "ACG"; a report without the heading gives "".
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      if (lines[k] == "The corresponding sequence motif is: ") {
        std::string letters;
        for (char c : lines[k + 1])
          if (c != ' ') letters += c;
        return letters;
      }
    return "";
  }

  static TemporaryFolder* folder_;
  static const std::string* dir_;
  static RunResult* run_;
};

TemporaryFolder* InterchangeFiles::folder_ = nullptr;
const std::string* InterchangeFiles::dir_ = nullptr;
RunResult* InterchangeFiles::run_ = nullptr;

TEST_F(InterchangeFiles, JsonReadsBackAsTheReport) {
  if (!haveCommand("python3")) GTEST_SKIP() << "python3 is not installed (Debian package python3)";
  // The report's numbers are printed with six significant digits; JSON keeps every digit.
  const std::string script = R"py(
import json, sys
def refuse(name): raise ValueError("not JSON: " + name)
doc = json.load(open(sys.argv[1]), parse_constant=refuse)
report = open(sys.argv[2]).read().splitlines()
def same(value, text):
    if value is None: return text.strip() in ("nan", "-nan")
    return float("%g" % value) == float(text)
assert doc["parameters"]["seed"] == 7 and doc["input"]["format"] == "fasta"
assert [s["name"] for s in doc["input"]["sequences"]] == ["chr1", "scaffold_2|x", "c;3=a&b", "d%4", "e,5", "f.6"]
at = report.index("(Seq #, Locations, Copy #: Structures)")
for k, segment in enumerate(doc["segments"]):
    head, gaps = report[at + 1 + k].split(":")
    number, start, copies = [int(x) for x in head.split(",")]
    assert (number, start, copies) == (segment["sequence"], segment["start"], segment["copyNumber"]), segment
    assert [int(x) for x in gaps.split()] == segment["gaps"], segment
cons = report[report.index("The corresponding sequence motif is: ") + 1].split()
assert doc["motif"]["consensus"] == "".join(cons)
def statistic(prefix): return next(l[len(prefix):] for l in report if l.startswith(prefix))
assert same(doc["statistics"]["maxLogPosterior"], statistic("The maximum unnormalized joint posterior probability is "))
assert same(doc["statistics"]["informationPerParameter"], statistic("The maximum information per parameter is "))
rates = statistic("The acceptance rates of each move and phase shifts are ").split("%")[:6]
assert all(same(m["acceptanceRatePercent"], r) for m, r in zip(doc["statistics"]["moves"], rates)), rates
rows = [l for l in report[report.index("(Seq #, #, Starting, Repeat Unit, Ending, Likelihood, p-value)") + 1:] if l]
assert len(rows) == len(doc["copies"]) > 0
for row, copy in zip(rows, doc["copies"]):
    number, k, start, unit, score, p = row.split(",")
    letters, end = unit.split()
    assert (int(number), int(k), int(start), letters, int(end)) == \
        (copy["sequence"], copy["copy"], copy["start"], copy["letters"], copy["end"]), (row, copy)
    assert same(copy["logOdds"], score) and same(copy["pValuePercent"], p.rstrip("%")), (row, copy)
print("ok", len(rows))
)py";
  writeFile(*dir_ + "/check_json.py", script);
  const Shell check = shell("cd '" + *dir_ + "' && python3 check_json.py o.json report.txt");
  EXPECT_EQ(check.status, 0) << check.out;
  // The script prints its last line only after every assertion held, and its row count must agree
  // with the one counted here from the same report.
  EXPECT_EQ(check.out, "ok " + std::to_string(copyLines().size()) + "\n");
}

TEST_F(InterchangeFiles, Gff3PassesTheGenomeToolsValidator) {
  if (!haveCommand("gt")) GTEST_SKIP() << "gt is not installed (Debian package genometools)";
  const Shell check = shell("gt gff3validator '" + *dir_ + "/o.gff3'");
  EXPECT_EQ(check.status, 0) << check.out;
  // Standard error is joined to the output, so the exact match also rules out warnings from the
  // validator.
  EXPECT_EQ(check.out, "input is valid GFF3\n");
  const std::string gff3 = readFile(*dir_ + "/o.gff3");
  // Semicolon, equals sign and ampersand separate attributes in GFF3, so the record c;3=a&b has to
  // appear as c%3B3%3Da%26b, both as seqid in column 1 and in the Name attribute.
  EXPECT_NE(gff3.find("\nc%3B3%3Da%26b\tKELVOR\ttandem_repeat\t"), std::string::npos) << gff3;
  EXPECT_NE(gff3.find(";Name=c%3B3%3Da%26b;"), std::string::npos) << gff3;
  // The validator must see a broken file: a child whose parent is missing.
  writeFile(*dir_ + "/broken.gff3", gff3 + "chr1\tKELVOR\trepeat_unit\t1\t5\t.\t+\t.\tID=x;Parent=nowhere\n");
  EXPECT_NE(shell("gt gff3validator '" + *dir_ + "/broken.gff3'").status, 0);
}

TEST_F(InterchangeFiles, BedCoordinatesCutTheCopiesOutOfTheFasta) {
  const std::vector<std::string> bed = linesOf(readFile(*dir_ + "/o.bed"));
  const std::vector<std::string> copies = copyLines();
  // BED has one line per copy in the order of the report, which lets the loops below pair them by
  // index.
  ASSERT_EQ(bed.size(), copies.size());
  for (std::size_t k = 0; k < bed.size(); ++k) {
    std::istringstream fields(bed[k]);
    std::string chrom, name, strand, extra;
    long start = -1, end = -1;
    int score = -1;
    fields >> chrom >> start >> end >> name >> score >> strand;
    // Reading a seventh field must fail. The tab count on the next line is needed too, because >>
    // would accept spaces as separators.
    EXPECT_FALSE(fields >> extra) << bed[k];
    EXPECT_EQ(std::count(bed[k].begin(), bed[k].end(), '\t'), 5) << bed[k];
    EXPECT_TRUE(0 <= start && start < end && 0 <= score && score <= 1000 && strand == "+") << bed[k];
    // Copy lines of the report have fixed columns: the copy number at 4 to 6, the start at 8 to
    // 13, and the letters after that. A change to the report's layout has to be followed here.
    const int copy = std::stoi(copies[k].substr(4, 3));
    EXPECT_EQ(name, "unit" + std::to_string(copy));
    // BED counts from 0 and the report from 1, so a copy reported at 61 has start 60. The BED end
    // is exclusive, which is why start < end holds even for a single letter.
    EXPECT_EQ(start + 1, std::stol(copies[k].substr(8, 6))) << copies[k];
  }
  // The skip comes after the format checks, so those run even where bedtools is missing.
  if (!haveCommand("bedtools")) GTEST_SKIP() << "bedtools is not installed (Debian package bedtools)";
  // The tool's messages go to a file and are not joined to the output, where they would be counted
  // as pieces.
  const Shell cut = shell("cd '" + *dir_ + "' && bedtools getfasta -fi in.fa -bed o.bed -tab 2>getfasta.err", false);
  ASSERT_EQ(cut.status, 0) << cut.out << readFile(*dir_ + "/getfasta.err");
  const std::vector<std::string> pieces = linesOf(cut.out);
  ASSERT_EQ(pieces.size(), copies.size()) << cut.out;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::istringstream row(copies[k].substr(16));
    std::string letters;
    row >> letters;
    // With -tab each row is the region, a tab and the letters cut out. Equality with the report's
    // letters catches a coordinate that is off by one.
    EXPECT_EQ(pieces[k].substr(pieces[k].find('\t') + 1), letters) << pieces[k] << " / " << copies[k];
  }
}

TEST_F(InterchangeFiles, MemeReadsBackWithTheConsensusOfTheReport) {
  const std::string python = pythonWith("Bio.motifs");
  if (python.empty()) GTEST_SKIP() << "Biopython is not installed (Debian package python3-biopython)";
  // Prints two lines: the motif's count, name, alphabet, width, number of sites and consensus,
  // then the background frequencies in the order A, C, G, T.
  const std::string script = R"py(
import sys
from Bio import motifs
record = motifs.parse(open(sys.argv[1]), "minimal")
motif = record[0]
print(len(record), motif.name, motif.alphabet, len(motif), motif.num_occurrences, motif.consensus)
print(" ".join("%s=%.3f" % (a, record.background[a]) for a in "ACGT"))
)py";
  writeFile(*dir_ + "/check_meme.py", script);
  const Shell check = shell("cd '" + *dir_ + "' && " + python + " check_meme.py o.meme");
  ASSERT_EQ(check.status, 0) << check.out;
  const std::vector<std::string> lines = linesOf(check.out);
  ASSERT_EQ(lines.size(), 2u) << check.out;
  // Biopython's consensus comes from the columns it read: letters in the wrong order show here.
  EXPECT_EQ(lines[0], "1 " + consensus() + " ACGT " + std::to_string(consensus().size()) + " " +
                          std::to_string(copyLines().size()) + " " + consensus());
  // The background line of the report, A T C G in percent, rounded.
  const std::vector<std::string> report = linesOf(run_->report);
  // If the heading is missing, find returns the end and at() throws, so the test fails there
  // instead of reading past the vector.
  std::istringstream percent(report.at(std::find(report.begin(), report.end(),
                                                 "The estimate background distribution is: ") - report.begin() + 1));
  int a = 0, t = 0, c = 0, g = 0;
  percent >> a >> t >> c >> g;
  std::istringstream read(lines[1]);
  // Pairs each letter with its own percentage, because the report lists A T C G and the script
  // prints A C G T.
  for (const auto& [letter, rounded] : {std::pair{'A', a}, std::pair{'C', c}, std::pair{'G', g}, std::pair{'T', t}}) {
    std::string field;
    read >> field;
    EXPECT_EQ(field[0], letter);
    // The field looks like "A=0.312", so the number starts at position 2. The report has whole
    // percents: 31.2 against 31 is within the 0.5 that rounding can account for.
    EXPECT_NEAR(std::stod(field.substr(2)) * 100.0, rounded, 0.5) << field;
  }
}

namespace {

// Five records holding 4 to 6 copies of ACCTG (its reverse complement CAGGT is another unit)
// in random flanks; `flipped` of them (from the second on) read from the other strand.
std::string strandRecords(int flipped) {
  // The sequence of mt19937 for a given seed is fixed by the C++ standard, and using it with %
  // instead of a library distribution gives the same records on every platform.
  std::mt19937 random(19);
  std::string fasta;
  for (int j = 0; j < 5; ++j) {
    std::string line;
    const auto flank = [&](int n) {
      for (int x = 0; x < n; ++x) line += "ACGT"[random() % 4];
    };
    // Left flanks are 30, 33, 36, 39 and 42 letters and the copy counts 4, 5, 6, 4 and 5, so no
    // two records have the same layout.
    flank(30 + j * 3);
    for (int c = 0; c < 4 + j % 3; ++c) line += "ACCTG";
    flank(25);
    // With flipped = 2 records r2 and r3 are reversed, with 0 none. The letters are drawn before
    // this choice, so every call builds the same forward records. In r2 the 25 letters of the
    // right flank then come first, followed by five copies of CAGGT.
    const bool reverse = j >= 1 && j <= flipped;
    fasta += ">r" + std::to_string(j + 1) + "\n" + (reverse ? reverseComplementText(line) : line) + "\n";
  }
  return fasta;
}

// The report's segment lines, and the strand each one names ("" with one strand).
std::vector<std::pair<std::string, std::string>> segmentLines(const std::string& report) {
  const std::vector<std::string> lines = linesOf(report);
  std::vector<std::pair<std::string, std::string>> segments;
  std::size_t k = 0;
  while (k < lines.size() && lines[k].rfind("(Seq #, Locations", 0) != 0) ++k;
  // The first ++k steps over the heading and the list ends at the first empty line. Without a
  // heading k is already past the end and the result is empty.
  for (++k; k < lines.size() && !lines[k].empty(); ++k) {
    // The strand follows the segment as " (+" or " (-". It is cut off the text so that segments
    // from runs with one and with both strands can be compared.
    const std::size_t mark = lines[k].find(" (");
    segments.push_back({lines[k].substr(0, mark == std::string::npos ? lines[k].size() : mark),
                        mark == std::string::npos ? "" : lines[k].substr(mark + 2, 1)});
  }
  return segments;
}

}  // namespace

// Two of five records read from the other strand: their segments are on "-", the rest on "+",
// and BED (column 6, cut out with the strand by bedtools: the letters as read), GFF3 (column 7),
// JSON (segments and copies), the page and the map say the same.
TEST(InterchangeRun, TheStrandOfEachSegmentReadsBackFromEveryFile) {
  const TemporaryFolder folder;
  writeFile(folder / "in.fa", strandRecords(2));
  const ProcessResult run = runKelvor({"--width=5", "--seed=3", "--strands=both", "--bed=o.bed", "--gff3=o.gff3",
                                       "--json=o.json", "--html=o.html", "--map=o.svg", "in.fa", "report.txt"},
                                      folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = readFile(folder / "report.txt");
  const auto segments = segmentLines(report);
  ASSERT_EQ(segments.size(), 5u) << report;
  // Follows from strandRecords(2), which reverses r2 and r3. The signs hold only if the run reads
  // the unit as ACCTG; read as CAGGT they would all be swapped, which is why the report is
  // searched for ACCTG below.
  const std::vector<std::string> strands{"+", "-", "-", "+", "+"};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(segments[j].second, strands[j]) << segments[j].first;
  EXPECT_NE(report.find("ACCTG    "), std::string::npos) << "the copies as read: " << report;

  for (const std::string& line : linesOf(readFile(folder / "o.bed"))) {
    std::istringstream fields(line);
    std::string chrom, name, strand;
    long start, end;
    int score;
    fields >> chrom >> start >> end >> name >> score >> strand;
    // Record names are r1 to r5, so r3 gives 3 and index 2, which is "-".
    EXPECT_EQ(strand, strands[std::stoi(chrom.substr(1)) - 1]) << line;
  }
  for (const std::string& line : linesOf(readFile(folder / "o.gff3"))) {
    if (line.rfind("##", 0) == 0) continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // Fatal, because column 7 is read by index on the next line.
    ASSERT_EQ(columns.size(), 9u) << line;
    EXPECT_EQ(columns[6], strands[std::stoi(columns[0].substr(1)) - 1]) << line;
  }
  const std::string page = readFile(folder / "o.html"), map = readFile(folder / "o.svg");
  EXPECT_NE(page.find("<th>strand</th>"), std::string::npos);
  EXPECT_NE(page.find("</td><td>-</td><td class=\"text letters\">"), std::string::npos) << "a copy on -";
  std::size_t marks = 0;
  // Counts the strand marks in the map, one for each of the five segments.
  for (std::size_t at = map.find("class=\"strand\""); at != std::string::npos; at = map.find("class=\"strand\"", at + 1))
    ++marks;
  EXPECT_EQ(marks, 5u);
  EXPECT_NE(map.find("copies on the - strand"), std::string::npos);
  // The tools are tested with if and not with GTEST_SKIP, so a missing one drops only its own
  // block and the checks already made still count.
  if (haveCommand("python3")) {
    // Prints the strand of each segment, then the distinct pairs of sequence and strand, where a
    // record with copies on both strands would show twice, then whether every copy scoring above 5
    // reads ACCTG. Weaker copies may hold changed letters and are left out.
    const Shell check = shell("cd '" + folder.path + "' && python3 -c \"import json; d = json.load(open('o.json')); "
                              "print(''.join(s['strand'] for s in d['segments']), "
                              "''.join(sorted(set(str(c['sequence']) + c['strand'] for c in d['copies']))), "
                              "all(c['letters'] == 'ACCTG' for c in d['copies'] if c['logOdds'] > 5))\"");
    EXPECT_EQ(check.out, "+--++ 1+2-3-4+5+ True\n");
  }
  if (haveCommand("bedtools")) {
    // With -s bedtools reverse-complements the regions on "-", so a CAGGT cut from r2 comes out as
    // ACCTG, the way the JSON lists its letters.
    const Shell cut = shell("cd '" + folder.path + "' && bedtools getfasta -s -fi in.fa -bed o.bed -tab", false);
    ASSERT_EQ(cut.status, 0) << cut.out;
    const std::string json = readFile(folder / "o.json");
    for (const std::string& piece : linesOf(cut.out))
      EXPECT_NE(json.find("\"letters\": \"" + piece.substr(piece.find('\t') + 1) + "\""), std::string::npos) << piece;
  }
}

// Every record as given: both strands find the segments one strand finds, all on "+".
TEST(InterchangeRun, BothStrandsOnForwardRecordsFindWhatOneStrandFinds) {
  const TemporaryFolder folder;
  writeFile(folder / "in.fa", strandRecords(0));
  // Index 0 holds the run with one strand, index 1 the run with both; input and seed are the same.
  std::vector<std::pair<std::string, std::string>> found[2];
  for (int both = 0; both < 2; ++both) {
    std::vector<std::string> arguments{"--width=5", "--seed=5", "in.fa", "report.txt"};
    if (both == 1) arguments.insert(arguments.begin(), "--strands=both");
    const ProcessResult run = runKelvor(arguments, folder.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // Read inside the loop, since the second run overwrites report.txt.
    found[both] = segmentLines(readFile(folder / "report.txt"));
  }
  ASSERT_EQ(found[0].size(), 5u);
  ASSERT_EQ(found[1].size(), 5u);
  for (int j = 0; j < 5; ++j) {
    // The first part is the segment line without its strand mark, so the sequence, start, copy
    // number and gaps must all agree. The one-strand report has no mark, hence the empty string
    // below.
    EXPECT_EQ(found[1][j].first, found[0][j].first);
    EXPECT_EQ(found[1][j].second, "+");
    EXPECT_EQ(found[0][j].second, "");
  }
}
