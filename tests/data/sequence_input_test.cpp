#include "data/sequence_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/fasta_input.h"
#include "data/run_error.h"
#include "test_support.h"

using Lines = std::vector<std::string>;

TEST(SequenceInput, HeadersAnywhereGiveTheSameSequences) {
  const Lines expected{"ACGTA", "TTGCA", "GGGGC"};
  for (const std::string text : {"ACGTA\nTTGCA\nGGGGC\n", ">a\nACGTA\nTTGCA\nGGGGC\n",
                                 ">a\n>b\n>\nACGTA\n>c\nTTGCA\n>d\n>e\nGGGGC\n>f\n>g\n",
                                 "ACGTA\n>between\nTTGCA\nGGGGC\n>after", "ACGTA\nTTGCA\nGGGGC"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const SequenceFile file = parseSequenceText(text, 3, 5);
    EXPECT_EQ(file.sequences, expected);
    EXPECT_EQ(file.ignoredLines, 0);
  }
}

TEST(SequenceInput, NamesAndFileLinesFollowTheFile) {
  const SequenceFile file = parseSequenceText(">x\n>y\nACGT\n>z\nTTTT\nCCCC\n", 3, 4);
  EXPECT_EQ(file.names, (Lines{"seq1", "seq2", "seq3"}));
  EXPECT_EQ(file.fileLines, (std::vector<int>{3, 5, 6}));
}

TEST(SequenceInput, EveryByteButTheLineFeedIsKept) {
  struct Case {
    std::string text;
    Lines sequences;
  };
  for (const Case& t : {
           Case{"ACGT\nTTGG\n", {"ACGT", "TTGG"}},
           Case{"ACGT\nTTGG", {"ACGT", "TTGG"}},                // no line feed at the end
           Case{"ACGT\r\nTTGG\r\n", {"ACGT\r", "TTGG\r"}},      // the carriage return stays last
           Case{"AC\nGT\nAA\n", {"AC", "GT", "AA"}},            // one sequence on three lines is three
           Case{" >x\nacgt*\n", {" >x", "acgt*"}},              // only the first character makes a header
           Case{">\n\xff\xfe\x01\n", {"\xff\xfe\x01"}},
       }) {
    SCOPED_TRACE(testing::PrintToString(t.text));
    const SequenceFile file = parseSequenceText(t.text, static_cast<int>(t.sequences.size()), 2);
    EXPECT_EQ(file.sequences, t.sequences);
  }
}

TEST(SequenceInput, LongLinesAreReadWhole) {
  // Lines of 9999 characters and far more are kept whole, and the lines after them are read.
  std::string longest(100000, 'A');
  for (std::size_t x = 0; x < longest.size(); x += 7) longest[x] = 'G';
  const std::string text = std::string(9999, 'T') + "\n" + longest + "\nCCCC\n" + std::string(10000, 'C');
  const SequenceFile file = parseSequenceText(text, 4, 4);
  ASSERT_EQ(file.sequences.size(), 4u);
  EXPECT_EQ(file.sequences[0], std::string(9999, 'T'));
  EXPECT_EQ(file.sequences[1], longest);
  EXPECT_EQ(file.sequences[2], "CCCC");
  EXPECT_EQ(file.sequences[3], std::string(10000, 'C'));
}

TEST(SequenceInput, ExtraLinesAreIgnoredAndOnlyNonEmptyOnesCounted) {
  struct Case {
    std::string text;
    int ignored;
  };
  for (const Case& t : {Case{"ACGT\nTTTT\n", 0}, Case{"ACGT\nTTTT\n\n\n", 0}, Case{"ACGT\nTTTT\n\n\nGGGG\n\n", 1},
                        Case{"ACGT\nTTTT\n>h\nGGGG\nCC\n", 2}, Case{"ACGT\nTTTT\nG", 1}}) {
    SCOPED_TRACE(testing::PrintToString(t.text));
    const SequenceFile file = parseSequenceText(t.text, 2, 4);
    EXPECT_EQ(file.sequences, (Lines{"ACGT", "TTTT"}));
    EXPECT_EQ(file.ignoredLines, t.ignored);
  }
  // A line too short or holding NUL after the first N is not examined.
  EXPECT_EQ(parseSequenceText("ACGT\nA\n", 1, 4).ignoredLines, 1);
  EXPECT_EQ(parseSequenceText(std::string("ACGT\nA\0\n", 8), 1, 4).ignoredLines, 1);
}

TEST(SequenceInput, RefusesFilesTheSamplerCannotUse) {
  struct Case {
    std::string text;
    int SequenceNumber, PatterWidth;
    std::vector<std::string> mentions;  // parts of the one-line message
  };
  for (const Case& t : {
           Case{"", 1, 1, {"0 sequence lines", "SequenceNumber 1"}},
           Case{">only\n>headers\n", 1, 1, {"0 sequence lines", "SequenceNumber 1"}},
           Case{"ACGT\nACGT\n", 3, 4, {"2 sequence lines", "SequenceNumber 3"}},
           Case{"ACGT\n", 2000000000, 4, {"1 sequence line,", "SequenceNumber 2000000000"}},
           Case{"ACGT\n\nACGT\n", 3, 4, {"sequence 2 (line 2)", "empty"}},
           Case{">h\nACGT\nACGT\n\n", 3, 4, {"sequence 3 (line 4)", "empty"}},
           Case{">h\nACGT\n>h\nACG\n", 2, 4, {"sequence 2 (line 4)", "3 characters", "PatterWidth 4"}},
           Case{"ACGT\r\nACG\r\n", 2, 5, {"sequence 2 (line 2)", "4 characters", "PatterWidth 5"}},  // CR counts
           Case{std::string(">h\nACGT\nAC\0T\n", 13), 2, 2, {"sequence 2 (line 3)", "NUL"}},
       }) {
    SCOPED_TRACE(testing::PrintToString(t.text) + " N=" + std::to_string(t.SequenceNumber) +
                 " W=" + std::to_string(t.PatterWidth));
    try {
      parseSequenceText(t.text, t.SequenceNumber, t.PatterWidth);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.status, 1);
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      for (const std::string& part : t.mentions) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

TEST(SequenceInput, ReadsTheFileByteForByte) {
  const TemporaryFolder folder;
  const std::string& dir = folder.path;
  const std::string text = std::string(">h\r\nAC\0GT\r\n\xff", 13);
  writeFile(dir + "/in.txt", text);
  EXPECT_EQ(readInputFile(dir + "/in.txt"), text);
  EXPECT_THROW(readInputFile(dir + "/missing.txt"), InputOpenError);
  EXPECT_THROW(readInputFile(dir), InputOpenError);  // a directory
  std::remove((dir + "/in.txt").c_str());
  std::remove(dir.c_str());
}

TEST(SequenceInput, BlankLinesWithCarriageReturnsAfterTheSequencesAreNotCounted) {
  // A file with two-character line ends that ends in a blank line is as common as one with
  // line feeds only; its blank line "\r" holds no data and gets no notice.
  const SequenceFile file = parseSequenceText("ACGT\r\nTTTT\r\n\r\n\r\n", 2, 4);
  EXPECT_EQ(file.sequences, (Lines{"ACGT\r", "TTTT\r"}));
  EXPECT_EQ(file.ignoredLines, 0);
  EXPECT_EQ(parseSequenceText("ACGT\r\nTTTT\r\n\r\nGGGG\r\n\r", 2, 4).ignoredLines, 1);
  EXPECT_EQ(parseSequenceText("ACGT\r\nTTTT\r\n\r\r\n", 2, 4).ignoredLines, 1);  // two characters
}

TEST(SequenceInput, OnlyALeadingByteOrderMarkIsDropped) {
  const std::string mark = "\xEF\xBB\xBF";
  EXPECT_EQ(withoutByteOrderMark(mark + ">a\nACGT\n"), ">a\nACGT\n");
  EXPECT_EQ(withoutByteOrderMark(">a\n" + mark + "ACGT\n"), ">a\n" + mark + "ACGT\n");
  EXPECT_EQ(withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(withoutByteOrderMark(""), "");
}

// Every sequence at once (kEverySequence) is, in both formats, what counting them first gives:
// the first N where N is one plus the sequences after the first (the count a one-sequence read
// ignores); the same sequences, or the same refusal (an input without any, refused as such).
TEST(SequenceInput, EverySequenceIsTheCountOfTheFileReadAtOnce) {
  const auto both = [](bool fasta, const std::string& text, int count, int W) {
    return fasta ? parseFastaText(text, count, W) : parseSequenceText(text, count, W);
  };
  const auto outcome = [&](bool fasta, const std::string& text, bool every) {
    try {
      const int count = every ? kEverySequence : 1 + both(fasta, text, 1, 1).ignoredLines;
      const SequenceFile file = both(fasta, text, count, 3);
      std::string kept;
      for (std::size_t j = 0; j < file.sequences.size(); ++j)
        kept += file.names[j] + ":" + file.sequences[j] + "@" + std::to_string(file.fileLines[j]) + " ";
      return kept + "ignored " + std::to_string(file.ignoredLines) + " wrapped " +
             std::to_string(file.wrappedHeaderLine);
    } catch (const RunError& error) {
      // Without a count to fall short of, an empty input is refused as holding none.
      const std::string none = fasta ? "the input has no FASTA record" : "the input has no sequence line";
      const std::string fewer = fasta ? "the input has 0 FASTA records, fewer than SequenceNumber 1"
                                      : "the input has 0 sequence lines, fewer than SequenceNumber 1";
      return "refused: " + (error.what() == none ? fewer : std::string(error.what()));
    }
  };
  for (const std::string& text : Lines{"ACGT\nTTGCA\nGGG\n", "ACGT\nTTGCA\n\n\n", "ACGT\n\nTTGCA\n", "\nACGT\n", "\n\n", "", "AC\nACGT\n",
        "ACGT\n\nAC\n", ">h\nACGT\n>h2\nTTGCA\nGG\n", "ACGT\r\n\r\nTTGCA\r\n", "ACGT\n\n>h\n", ">a b\nACG\nT\n>c\n\n",
        ">a\n\n>b\nACGT\n", ">a\nACGT\n\n>b\nTTGC\n", "ACGT\n>only\n", "text\n>a\nACGT\n", std::string("AC\0GT\n", 6)}) {
    for (const bool fasta : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(text) + (fasta ? " FASTA" : " lines"));
      EXPECT_EQ(outcome(fasta, text, true), outcome(fasta, text, false));
    }
  }
}

// Issue 31, row 7: a sequence without a letter of the alphabet (all N, a ';' comment read as a
// line, soft-masked letters alone) ran and reported copies of what it held. It is refused,
// named as the parsers name sequences, with the hint that fits it; the count of the others.
TEST(SequenceInput, ASequenceWithoutALetterIsRefusedByName) {
  struct Case {
    std::string what, text;
    bool fasta;
    int type;
    std::string said;  // "": accepted
  };
  const auto refusal = [](const SequenceFile& file, int type) -> std::string {
    try {
      checkSequenceLetters(file, type, "HINT");
    } catch (const RunError& error) {
      return error.what();
    }
    return "";
  };
  const std::string n = std::string(12, 'N');
  for (const Case& t : {
           Case{"every sequence holds a letter", "ACGT" + n + "\nnnnnA\n", false, 0, ""},
           Case{"a line of N", "ACGTACGT\n" + n + "\nTTGCA\n", false, 0,
                "sequence 2 (line 2) holds no letter of the DNA alphabet (ACGT); nothing in it can be a repeat"},
           Case{"two of them, after a header", ">h\n" + n + "\nACGT\n" + n + "\n", false, 0,
                "sequence 1 (line 2) holds no letter of the DNA alphabet (ACGT), nor do 1 more of the sequences used"},
           Case{"a ';' comment read as a line", "; made by hand\n>a\nACGTACGT\n", false, 0,
                "sequence 1 (line 1) holds no letter of the DNA alphabet (ACGT); is it a ';' comment line?"},
           Case{"soft-masked letters alone", "ACGTA\nacgta\n", false, 0,
                "sequence 2 (line 2) holds no letter of the DNA alphabet (ACGT); lower-case (soft-masked) letters are "
                "among them: HINT"},
           Case{"a FASTA record of N", ">a\nACGT\n>b x\nNNNN\nNN\n", true, 0,
                "FASTA record 2 'b' (line 3) holds no letter of the DNA alphabet (ACGT)"},
           Case{"protein: B, J, O, U, X and Z are no letters", "MKVL\nBJOUXZ\n", false, 1,
                "sequence 2 (line 2) holds no letter of the protein alphabet (ACDEFGHIKLMNPQRSTVWY)"},
           Case{"none holds a letter", n + "\n" + n + "\n", false, 0,
                "none of the 2 sequences used holds a letter of the DNA alphabet (ACGT); is SequenceType right?"},
           Case{"none, soft-masked", "acgt\n" + n + "\n", false, 0,
                "none of the 2 sequences used holds a letter of the DNA alphabet (ACGT); lower-case (soft-masked) "
                "letters are among them: HINT"},
       }) {
    SCOPED_TRACE(t.what);
    const SequenceFile file =
        t.fasta ? parseFastaText(t.text, kEverySequence, 4) : parseSequenceText(t.text, kEverySequence, 4);
    const std::string said = refusal(file, t.type);
    if (t.said.empty()) EXPECT_EQ(said, "");
    else EXPECT_EQ(said.rfind(t.said, 0), 0u) << said;
  }
  // The named form's terms name its option.
  EXPECT_EQ(refusal(parseSequenceText(n + "\n", kEverySequence, 4, kNamedTerms), 0),
            "none of the 1 sequences used holds a letter of the DNA alphabet (ACGT); is --type right?");
}
