#include "driver/output_paths.h"
#include "report/interchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "data/alphabet.h"
#include "data/run_error.h"
#include "report/text_file.h"
#include "test_support.h"

namespace {

// A run's end, set by hand: the best state and the report made from it.
struct Finished {
  Chain chain;
  ReportModel report;
};

// Best segments given as (start, gaps in use) per line; W 4, M 3, G 2 unless given.
Finished finished(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                  const std::vector<std::pair<int, std::vector<int>>>& best, int SequenceType = 0, int W = 4,
                  bool fasta = false) {
  Finished run{testChain(lines, W, 3, 2, SequenceType), {}};
  Chain& chain = run.chain;
  setBestSegments(chain, best);
  run.report = reportOf(chain, 0.25, names, fasta);
  return run;
}

// seqA: ACGT at 2, ACGT right after it, ACGT after a gap of 2 (offsets 2, 6, 12).
// seqB: one ACGT at 0. Outside the copies: A 0, T 2, C 6, G 4, so the background is far
// from uniform and the best-scoring unit is not the consensus.
Finished dnaRun() {
  return finished({"GGACGTACGTTTACGTGG", "ACGTCCCCCC"}, {"seqA", "seqB"}, {{2, {0, 2}}, {0, {}}});
}

std::vector<std::string> fieldsOf(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// The score the report model gives a unit.
double unitScore(const Finished& run, const std::string& unit) {
  double score = 0.0;
  for (int p = 0; p < run.report.W; ++p)
    score += std::log(multiplier(run.report.motifMatrix.data(), run.report.W, unit[p], p, 0) /
                      multiplier_2(run.report.background.data(), unit[p], 0));
  return score;
}

void writeTextFile(const std::string& path, const std::string& what, const std::string& text) {
  writeOutputFile(path, what, [&](std::ostream& out) { out << text; });
}

std::string refusal(const std::string& path, const std::string& text) {
  try {
    writeTextFile(path, "BED file", text);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(Bed, BestUnitLogOddsIsTheHighestScoreOfAnyUnit) {
  const Finished run = dnaRun();
  double highest = -std::numeric_limits<double>::infinity();
  std::string highestUnit;
  const std::string letters = "ATCG";
  for (int u = 0; u < 256; ++u) {
    std::string unit;
    for (int p = 0, rest = u; p < 4; ++p, rest /= 4) unit += letters[rest % 4];
    if (unitScore(run, unit) > highest) highest = unitScore(run, unit), highestUnit = unit;
  }
  EXPECT_EQ(bestUnitLogOdds(run.report), highest);
  // The background makes A the best letter of the C column: the consensus is not the best unit.
  EXPECT_EQ(highestUnit.substr(0, 2), "AA");
  EXPECT_GT(highest, unitScore(run, "ACGT"));
}

TEST(Bed, ScoreMapsLogOddsIntoZeroToThousand) {
  struct Case { double s, best; int score; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& t : {Case{-1.0, 5.0, 0}, Case{0.0, 5.0, 0}, Case{5.0, 5.0, 1000}, Case{2.5, 5.0, 500},
                        Case{1.0, 3.0, 333}, Case{2.0, 3.0, 667}, Case{6.0, 5.0, 1000}, Case{nan, 5.0, 0},
                        Case{1.0, 0.0, 0}, Case{1.0, nan, 0}}) {
    SCOPED_TRACE(testing::Message() << t.s << " of " << t.best);
    EXPECT_EQ(bedScore(t.s, t.best), t.score);
  }
}

TEST(Bed, OneZeroBasedHalfOpenLinePerCopy) {
  const Finished run = dnaRun();
  const double best = bestUnitLogOdds(run.report);
  const int perfect = bedScore(unitScore(run, "ACGT"), best);
  EXPECT_GT(perfect, 0);
  EXPECT_LT(perfect, 1000);
  const std::string p = std::to_string(perfect);
  EXPECT_EQ(bedText(run.report),
            "seqA\t2\t6\tunit1\t" + p + "\t+\n" "seqA\t6\t10\tunit2\t" + p + "\t+\n" "seqA\t12\t16\tunit3\t" + p +
                "\t+\n" "seqB\t0\t4\tunit1\t" + p + "\t+\n");
}

TEST(Bed, NamesReadersTakeForCommentsOrHeadersGetAnUnderscore) {
  struct Case { std::string name, written; };
  for (const Case& t : {Case{"chr1", "chr1"}, Case{"#chr1", "_#chr1"}, Case{"track", "_track"},
                        Case{"tracker2", "_tracker2"}, Case{"browser", "_browser"}, Case{"x#track", "x#track"},
                        Case{"_track", "_track"}, Case{"Track", "Track"}}) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(bedName(t.name), t.written);
  }
}

TEST(Gff3, EscapesSeqidsAndAttributeValues) {
  struct Case { std::string text, seqid, value; };
  for (const Case& t : {Case{"chr1", "chr1", "chr1"}, Case{"a|b.c:d_e-f+g", "a|b.c:d_e-f+g", "a|b.c:d_e-f+g"},
                        Case{"x;y=z", "x%3By%3Dz", "x%3By%3Dz"}, Case{"a&b,c%d", "a%26b%2Cc%25d", "a%26b%2Cc%25d"},
                        Case{">r", "%3Er", ">r"}, Case{"two words", "two%20words", "two words"},
                        Case{"tab\there", "tab%09here", "tab%09here"}, Case{"caf\xc3\xa9", "caf%C3%A9", "caf%C3%A9"},
                        Case{"a/b#c", "a%2Fb%23c", "a/b#c"}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(gff3Seqid(t.text), t.seqid);
    EXPECT_EQ(gff3Value(t.text), t.value);
  }
}

TEST(Gff3, SegmentFeatureWithOneChildPerCopy) {
  const Finished run = dnaRun();
  const std::vector<std::string> lines = linesOf(gff3Text(run.report));
  ASSERT_EQ(lines.size(), 1u + 2u + 2u + 4u);
  EXPECT_EQ(lines[0], "##gff-version 3");
  EXPECT_EQ(lines[1], "##sequence-region seqA 1 18");
  EXPECT_EQ(lines[2], "##sequence-region seqB 1 10");
  EXPECT_EQ(lines[3], "seqA\tKELVOR\ttandem_repeat\t3\t16\t.\t+\t.\t"
                      "ID=repeat1;Name=seqA;copy_number=3;unit_width=4;consensus=ACGT");
  const std::vector<std::string> unit = fieldsOf(lines[6], '\t');
  ASSERT_EQ(unit.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(unit.begin(), unit.begin() + 5),
            (std::vector<std::string>{"seqA", "KELVOR", "repeat_unit", "13", "16"}));
  EXPECT_EQ(std::stod(unit[5]), run.report.copies[2].score);
  EXPECT_EQ(unit[8], "ID=repeat1.unit3;Parent=repeat1;copy=3;unit_width=4;consensus=ACGT;log_odds=" + unit[5] +
                         ";p_value=" + testing::PrintToString(run.report.copies[2].pValue / 100.0));
  EXPECT_EQ(lines[7].substr(0, lines[7].find("ID=")), "seqB\tKELVOR\ttandem_repeat\t1\t4\t.\t+\t.\t");
}

// Records that share a name are told apart: the first keeps it, a later one gets _K, K its
// number among the records of the name or the next number no record and no earlier suffix has.
TEST(Interchange, RecordsThatShareANameAreToldApart) {
  struct Case {
    std::vector<std::string> names, distinct;
  };
  for (const Case& t : {
           Case{{"a", "b", "c"}, {"a", "b", "c"}},
           Case{{"a", "a", "a", "a"}, {"a", "a_2", "a_3", "a_4"}},
           Case{{"a", "b", "a", "b", "a"}, {"a", "b", "a_2", "b_2", "a_3"}},
           Case{{"a", "a", "a_2"}, {"a", "a_3", "a_2"}},      // a record has the name a_2
           Case{{"a_2", "a", "a", "a"}, {"a_2", "a", "a_3", "a_4"}},
           Case{{"a", "a", "a", "a_3"}, {"a", "a_2", "a_4", "a_3"}},
           Case{{"", ""}, {"", "_2"}},
       }) {
    SCOPED_TRACE(testing::PrintToString(t.names));
    EXPECT_EQ(distinctNames(t.names), t.distinct);
  }
}

TEST(Gff3, RepeatedRecordNamesGetASequenceRegionEach) {
  Finished run = dnaRun();
  run.report.names = {"a b", "a b"};
  const std::vector<std::string> lines = linesOf(gff3Text(run.report));
  EXPECT_EQ(lines[1], "##sequence-region a%20b 1 18");
  EXPECT_EQ(lines[2], "##sequence-region a%20b_2 1 10");
  EXPECT_EQ(lines[3].substr(0, 6), "a%20b\t");
  EXPECT_EQ(lines[7].substr(0, 8), "a%20b_2\t");
  EXPECT_NE(lines[7].find(";Name=a b;"), std::string::npos) << lines[7];  // the name as the input gives it
  run.report.names = {"#x", "#x"};
  EXPECT_EQ(linesOf(bedText(run.report)).back().substr(0, 6), "_#x_2\t");
}

namespace {

// The MEME minimal motif format (version 4) as motif tools read it: "MEME version 4"; an
// "ALPHABET= " line with the letters in alphabetical order; "strands: +" for DNA only;
// "Background letter frequencies" and a line of letter-value pairs in that order summing
// to 1; "MOTIF id [name]"; "letter-probability matrix: alength= A w= W nsites= n E= e";
// W rows of A probabilities, each row summing to 1. Blank lines separate sections.
struct MemeMotif {
  std::string alphabet, id;
  bool strands = false;
  std::vector<double> background;
  int nsites = 0;
  std::vector<std::vector<double>> rows;
};

MemeMotif parseMeme(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(text))
    if (!line.empty()) lines.push_back(line);
  MemeMotif motif;
  std::size_t k = 0;
  EXPECT_EQ(lines.at(k++), "MEME version 4");
  EXPECT_EQ(lines.at(k).rfind("ALPHABET= ", 0), 0u);
  motif.alphabet = lines.at(k++).substr(10);
  std::string sorted = motif.alphabet;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(motif.alphabet, sorted);
  if (lines.at(k).rfind("strands:", 0) == 0) {
    EXPECT_EQ(lines.at(k++), "strands: +");
    motif.strands = true;
  }
  EXPECT_EQ(lines.at(k++), "Background letter frequencies");
  std::istringstream background(lines.at(k++));
  double sum = 0.0;
  for (char letter : motif.alphabet) {
    std::string name;
    double value = -1.0;
    background >> name >> value;
    EXPECT_EQ(name, std::string(1, letter));
    EXPECT_GT(value, 0.0);
    motif.background.push_back(value);
    sum += value;
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  std::istringstream head(lines.at(k++));
  std::string word;
  head >> word >> motif.id;
  EXPECT_EQ(word, "MOTIF");
  const std::vector<std::string> matrix = fieldsOf(lines.at(k++), ' ');
  EXPECT_EQ(matrix.size(), 10u);
  EXPECT_EQ(matrix.at(0) + " " + matrix.at(1) + " " + matrix.at(2) + " " + matrix.at(4) + " " + matrix.at(6) + " " +
                matrix.at(8),
            "letter-probability matrix: alength= w= nsites= E=");
  EXPECT_EQ(matrix.at(3), std::to_string(motif.alphabet.size()));
  const std::string width = matrix.at(5);
  motif.nsites = std::stoi(matrix.at(7));
  EXPECT_EQ(matrix.at(9), "0");
  for (; k < lines.size(); ++k) {
    std::istringstream row(lines[k]);
    std::vector<double> values;
    for (double value; row >> value;) values.push_back(value);
    EXPECT_EQ(values.size(), motif.alphabet.size()) << lines[k];
    double rowSum = 0.0;
    for (double value : values) rowSum += value;
    EXPECT_NEAR(rowSum, 1.0, 1e-5) << lines[k];
    motif.rows.push_back(values);
  }
  EXPECT_EQ(width, std::to_string(motif.rows.size()));
  return motif;
}

}  // namespace

TEST(Meme, DnaMotifInAlphabeticalLetterOrder) {
  const Finished run = dnaRun();
  const MemeMotif motif = parseMeme(memeText(run.report));
  EXPECT_EQ(motif.alphabet, "ACGT");
  EXPECT_TRUE(motif.strands);
  EXPECT_EQ(motif.id, "ACGT");
  EXPECT_EQ(motif.nsites, 4);
  ASSERT_EQ(motif.rows.size(), 4u);
  // Internal rows are A T C G; the file's columns A C G T.
  const int internal[4] = {0, 2, 3, 1};
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(motif.rows[p][k], run.report.motifMatrix[internal[k] * 4 + p] / 100.0, 5e-7) << p << " " << k;
  EXPECT_NEAR(motif.background[1], 7.0 / 16.0, 5e-7);  // C
  EXPECT_NEAR(motif.background[3], 3.0 / 16.0, 5e-7);  // T
}

TEST(Meme, ProteinMotifHasNoStrands) {
  const Finished run = finished({"MKWVWKWAAA", "KWKWGG"}, {"p1", "p2"}, {{1, {0, 0}}, {0, {}}}, 1, 2);
  const MemeMotif motif = parseMeme(memeText(run.report));
  EXPECT_EQ(motif.alphabet, "ACDEFGHIKLMNPQRSTVWY");
  EXPECT_FALSE(motif.strands);
  EXPECT_EQ(motif.id, "KW");
  EXPECT_NEAR(motif.rows[1][18], run.report.motifMatrix[18 * 2 + 1] / 100.0, 5e-7);  // W in column 2
}

TEST(Meme, LettersOutsideTheAlphabetStillGiveProbabilities) {
  // N in the copies and outside them: motif columns and background sum to less than 100 percent.
  const Finished run = finished({"NNACNTACGTNN", "ACGTNNNN"}, {"a", "b"}, {{2, {0}}, {0, {}}});
  double column = 0.0;
  for (int a = 0; a < 4; ++a) column += run.report.motifMatrix[a * 4 + 2];
  EXPECT_LT(column, 99.0);
  parseMeme(memeText(run.report));  // rows and background still sum to 1
}

TEST(Json, WholeReportWithNullForRatesThatAreNotNumbers) {
  Finished run = finished({"GGACGTACGTTTACGTGG", "ACGTCCCCCC"}, {"seqA", "bad\xff name"}, {{2, {0, 2}}, {0, {}}}, 0,
                          4, true);
  run.report.seed = 4242;
  const nlohmann::json document = nlohmann::json::parse(jsonText(run.report));
  EXPECT_EQ(document["parameters"]["seed"], 4242);
  EXPECT_EQ(document["parameters"]["PatterWidth"], 4);
  EXPECT_EQ(document["input"]["format"], "fasta");
  EXPECT_EQ(document["segments"][0]["start"], 3);
  EXPECT_EQ(document["segments"][0]["end"], 16);
  EXPECT_EQ(document["segments"][0]["gaps"], nlohmann::json::array({0, 2}));
  EXPECT_EQ(document["motif"]["letters"], nlohmann::json::array({"A", "T", "C", "G"}));
  EXPECT_EQ(document["motif"]["matrixPercent"][1][3], run.report.motifMatrix[1 * 4 + 3]);
  EXPECT_EQ(document["motif"]["consensus"], "ACGT");
  EXPECT_EQ(document["background"]["percent"][2], run.report.background[2]);
  // No move was tried in this hand-made state: every rate is 0 / 0.
  ASSERT_EQ(document["statistics"]["moves"].size(), 6u);
  for (const auto& move : document["statistics"]["moves"]) EXPECT_TRUE(move["acceptanceRatePercent"].is_null());
  EXPECT_EQ(document["statistics"]["runtimeSeconds"], 0.25);
  ASSERT_EQ(document["copies"].size(), 4u);
  EXPECT_EQ(document["copies"][2]["start"], 13);
  EXPECT_EQ(document["copies"][2]["end"], 16);
  EXPECT_EQ(document["copies"][2]["letters"], "ACGT");
  EXPECT_EQ(document["copies"][2]["logOdds"], run.report.copies[2].score);
  EXPECT_EQ(document["copies"][3]["pValuePercent"], run.report.copies[3].pValue);
  // A name that is not UTF-8 gets the replacement character instead of failing the file.
  EXPECT_EQ(document["copies"][3]["name"], "bad\xef\xbf\xbd name");
}

TEST(OutputFile, WrittenWholeOrRefusedWithOneLine) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  writeTextFile(dir + "/out.bed", "BED file", "chr1\t0\t4\tunit1\t0\t+\n");
  EXPECT_EQ(readFile(dir + "/out.bed"), "chr1\t0\t4\tunit1\t0\t+\n");
  EXPECT_EQ(refusal("/dev/full", "x\n"), "the BED file '/dev/full' could not be written completely (disk full?)");
  EXPECT_EQ(refusal(dir + "/missing/out.bed", "x\n"),
            "cannot create the BED file '" + dir + "/missing/out.bed': No such file or directory");
}

TEST(OutputFile, PathsMustNotOverwriteTheInputTheReportOrEachOther) {
  RunParameters run;
  run.InputFilePath = "in.fa";
  run.OutputFilePath = "report.txt";
  struct Case { std::string bed, json, message; };
  for (const Case& t : {Case{"in.fa", "", "--bed=in.fa names the input file"},
                        Case{"", "report.txt", "--json=report.txt names the report file"},
                        Case{"x.out", "x.out", "--json=x.out names the same file as --bed"},
                        Case{"/dev/null", "/dev/null", ""},  // the null device takes any number
                        Case{"a.bed", "a.json", ""},
                        Case{"no/such/folder/a.bed", "", "cannot create --bed=no/such/folder/a.bed: folder"},
                        Case{"", "/", "cannot create --json=/: it is a folder"}}) {
    RunOptions options;
    options.bedPath = t.bed;
    options.jsonPath = t.json;
    std::string message;
    try {
      checkOutputPaths(run, options);
    } catch (const RunError& error) {
      message = error.what();
    }
    EXPECT_EQ(message.substr(0, t.message.size()), t.message) << message;
    EXPECT_EQ(message.empty(), t.message.empty()) << message;
  }
}
