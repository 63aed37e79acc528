/*
 * Checks how FASTA text becomes a SequenceFile: parallel lists of sequences, names and header line
 * numbers, plus a count of the records beyond those asked for. Each test hands parseFastaText a
 * literal text with a record count and a width, then compares the returned fields or, through
 * refusal, the message of the RunError it throws. No file is opened, so line ends, blank lines and
 * NUL bytes are exactly those written in the literals.
 */
#include "data/fasta_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/run_error.h"

using namespace kelvor;

namespace {

// Gives the RunError's message, or "" when the text is accepted; an exception of another type
// passes through and fails the test.
std::string refusal(const std::string& text, int SequenceNumber, int PatterWidth) {
  try {
    parseFastaText(text, SequenceNumber, PatterWidth);
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(FastaInput, RecordsJoinTheirLinesWhateverTheLineEnds) {
  const std::vector<std::string> expected = {"ACGTACGTAAcc", "TTTTGGGG", "NNACGT"};
  const std::string singleLine = ">r1 first record\nACGTACGTAAcc\n>r2\nTTTTGGGG\n>r3\nNNACGT\n";
  for (const std::string& text :
       {singleLine, std::string(">r1 first record\nACGT\nACGT\nAAcc\n>r2\nTTTT\nGGGG\n>r3\nNN\nACGT"),
        std::string(">r1 first record\r\nACGTAC\r\nGTAAcc\r\n>r2\r\nTTTTGGGG\r\n>r3\r\nNNA\r\nCGT\r\n"),
        std::string("\n\n>r1 first record\nACGT\n\nACGTAAcc\n\n>r2\nTTTTGGGG\n>r3\nNNACGT\n\n")}) {
    SCOPED_TRACE(text);
    const SequenceFile file = parseFastaText(text, 3, 4);
    EXPECT_EQ(file.sequences, expected);
    EXPECT_EQ(file.names, (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(file.ignoredLines, 0);
  }
  // Comment lines (';') before the first header are skipped, as blank lines are.
  EXPECT_EQ(parseFastaText("; made by hand\n;\n\n>r1 first record\nACGTACGTAAcc\n>r2\nTTTTGGGG\n>r3\nNNACGT\n", 3, 4)
                .sequences,
            expected);
  // Header lines are where the records start, for messages.
  EXPECT_EQ(parseFastaText(">r1\nAC\nGT\n>r2\nGGGG\n", 2, 4).fileLines, (std::vector<int>{1, 4}));
}

TEST(FastaInput, RecordNameIsTheHeadersFirstWord) {
  struct Case { std::string header, name; };
  for (const Case& t : {Case{">chr7", "chr7"}, Case{">chr7 Homo sapiens", "chr7"}, Case{">chr7\tdesc", "chr7"},
                        Case{">  spaced name", "spaced"}, Case{">sp|P12345|X_HUMAN desc", "sp|P12345|X_HUMAN"},
                        Case{">", "seq2"}, Case{">   ", "seq2"}, Case{">name\r", "name"}}) {
    SCOPED_TRACE(t.header);
    // The tested header comes second, so the fallback for a header without a word shows the
    // record's own number, seq2.
    const SequenceFile file = parseFastaText(">first\nACGT\n" + t.header + "\nACGT\n", 2, 4);
    EXPECT_EQ(file.names[1], t.name);
  }
}

TEST(FastaInput, MoreRecordsThanSequenceNumberAreCountedAndIgnored) {
  // Record c has no sequence and d has 2 characters, fewer than the width 4; either would be
  // refused among the first two.
  const SequenceFile file = parseFastaText(">a\nAAAA\n>b\nCCCC\n>c\n\n>d\nGG\n", 2, 4);
  EXPECT_EQ(file.sequences, (std::vector<std::string>{"AAAA", "CCCC"}));
  // Records after the ones used are not checked, only counted.
  EXPECT_EQ(file.ignoredLines, 2);
}

TEST(FastaInput, RefusesRecordsTheSamplerCannotUse) {
  struct Case { std::string text; int N, W; std::string message; };
  for (const Case& t : {
           Case{">a\nACGT\n>b\nACGT\n", 3, 4, "the input has 2 FASTA records, fewer than SequenceNumber 3"},
           Case{"", 1, 4, "the input has 0 FASTA records, fewer than SequenceNumber 1"},
           Case{">a\nACGT\n>b\n\r\n\n>c\nACGT\n", 3, 4, "FASTA record 2 'b' (line 3) has no sequence"},
           Case{">a\nACGT\n>b x\nAC\nG\n", 2, 4, "FASTA record 2 'b' (line 3) has 3 characters, fewer than PatterWidth 4"},
           Case{std::string(">a\nAC\0GT\n", 9), 1, 4, "FASTA record 1 'a' (line 1) contains a NUL byte"},
           Case{"ACGT\n>a\nACGT\n", 1, 4, "line 1 holds sequence text before the first '>' header"},
       }) {
    SCOPED_TRACE(t.text);
    // The expected text may stand anywhere in the message. An accepted input gives "", in which no
    // expected part is found, so it fails here too.
    EXPECT_NE(refusal(t.text, t.N, t.W).find(t.message), std::string::npos) << refusal(t.text, t.N, t.W);
  }
}
