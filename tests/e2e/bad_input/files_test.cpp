// Bad input (the fixture: bad_input.h): messy input files, FASTA and gzip: a sound run or one refusal line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/bad_input/bad_input.h"
#include "test_support.h"

using namespace badinput;

TEST(BadInput, MessyFilesRunOrAreRefusedInOneLine) {
  std::string binary = kDna;
  // The six bytes go inside the first sequence, which grows from 54 to 60 characters; none of them
  // is a line end, so there are still three sequences.
  binary.insert(10, "\x01\x7f\xff\x80\xc3\xa9");
  std::string withNul = kDna;
  withNul[60] = '\0';
  // A sequence of a million letters, then two short ones: the run needs all three, so it
  // only goes ahead when the long line is read whole and reading goes on after it.
  std::string longLine;
  // The k / 13 term shifts the phase after every 13 letters, so the line is not a plain repeat of
  // the eight-letter string.
  for (int k = 0; k < 1000000; ++k) longLine += "ACGTTGCA"[(k * 7 + k / 13) % 8];
  // substr(55) drops the first line of kDna and leaves two sequences. One header then stands over
  // three sequence lines, which is why this sound run still expects the kWrapped warning.
  const std::string millionFile = ">long\n" + longLine + "\n" + kDna.substr(55);
  std::string windows;
  // Every line end becomes CR LF, the header's too. As above, a single header over three lines
  // brings the kWrapped warning, so the case shows that the line ends add no complaint of their
  // own.
  for (char c : ">one\n" + kDna) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string soft = kDna;
  // Offsets 5 to 24 are 20 letters, all within the first line; the expected messages quote that
  // count.
  for (std::size_t k = 5; k < 25; ++k) soft[k] = static_cast<char>(std::tolower(soft[k]));
  // Soft-masked beyond half: five in six letters lower case.
  std::string lower = kDna, allLower = kDna;
  // Letters at offsets divisible by 6 stay upper case. There are 28 such offsets in the 165 bytes,
  // but offset 54 is a line end, so 27 of the 162 letters stay and 135 become lower case: 135 /
  // 162 gives the 83% in the warning.
  for (std::size_t k = 0; k < lower.size(); ++k)
    if (k % 6 != 0 && lower[k] != '\n') lower[k] = static_cast<char>(std::tolower(lower[k]));
  for (char& c : allLower) c = static_cast<char>(std::tolower(c));
  const std::string protein =
      "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQV\n"
      "MSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGKLTLKFICTTGKLPVPW\n"
      "MADEEKLPPGWEKRMSRSSGRVYYFNHITNASQWERPSGNSSSGGKNGQGEPARVRC\n";

  // Built outside the table because runs leaves errorLines at 1, and this run writes two lines;
  // check compares the count exactly.
  Case mostlyLowerCase = runs("mostly lower-case letters", lower, line(kNumbers),
                              "KELVOR: warning: 83% of the characters of the sequences used are outside the DNA "
                              "alphabet (ACGT) and count as no evidence; lower-case (soft-masked) letters are among "
                              "them: --uppercase counts them");
  mostlyLowerCase.errorLines = 2;  // and the count of lower-case letters
  const std::vector<Case> cases = {
      refused("empty file", "", line(kNumbers), "the input has 0 sequence lines, fewer than SequenceNumber 3"),
      refused("only headers", ">a\n>b\n>c\n", line(kNumbers), "the input has 0 sequence lines"),
      runs("binary bytes in a line count as non-letters", binary, line(kNumbers)),
      refused("NUL byte in a line", withNul, line(kNumbers), "sequence 2 (line 2) contains a NUL byte"),
      runs("a line of a million letters is read whole",
           millionFile, line({"0", "3", "5", "3", "2", "0.5", "0.5", "3", "0"}), kWrapped),
      refused("fewer sequences than SequenceNumber", kDna, line(withNumber(1, "4")),
              "the input has 3 sequence lines, fewer than SequenceNumber 4"),
      runs("more sequences than SequenceNumber", kDna + kDna.substr(0, 55) + "\n", line(withNumber(1, "2")),
           "using the first 2 sequences; 2 more sequence lines were ignored"),
      runs("blank lines after the sequences are ignored silently", kDna + "\n\n", line(kNumbers)),
      refused("an empty line among the sequences", ">h\n" + kDna.substr(0, 55) + "\n" + kDna.substr(55),
              line(kNumbers), "sequence 2 (line 3) is empty"),
      refused("a sequence shorter than W", kDna + "ACG\n", line(withNumber(1, "4")),
              "sequence 4 (line 4) has 3 characters, fewer than PatterWidth 5"),
      runs("Windows line ends", windows, line(kNumbers), kWrapped),
      // Issue 34: the positional form reads soft-masked letters as no letter and says so.
      runs("lower-case soft-masked letters, fewer than half", soft, line(kNumbers),
           "KELVOR: warning: 20 lower-case (soft-masked) letters of the DNA alphabet (ACGT) count as no letter in "
           "the positional form; --uppercase counts them"),
      runs("lower-case soft-masked letters, --mask-lowercase", soft, adding(line(kNumbers), {"--mask-lowercase"}),
           "KELVOR: 20 lower-case (soft-masked) letters of the DNA alphabet (ACGT) count as no letter (--mask-lowercase)"),
      mostlyLowerCase,
      runs("mostly lower-case letters, --uppercase", lower, adding(line(kNumbers), {"--uppercase"})),
      refused("only lower-case letters", allLower, line(kNumbers),
              "none of the 3 sequences used holds a letter of the DNA alphabet (ACGT); lower-case (soft-masked) "
              "letters are among them: --uppercase counts them"),
      refused("only N", std::string(54, 'N') + "\n" + std::string(54, 'N') + "\n" + std::string(54, 'N') + "\n",
              line(kNumbers), "none of the 3 sequences used holds a letter of the DNA alphabet (ACGT); is SequenceType right?"),
      refused("a line of N among the sequences", kDna.substr(0, 55) + std::string(54, 'N') + "\n" + kDna.substr(110),
              line(kNumbers), "sequence 2 (line 2) holds no letter of the DNA alphabet (ACGT)"),
      refused("a FASTA file opening with a ';' comment, read as lines",
              "; made by hand\n>a\n" + kDna.substr(0, 55) + ">b\n" + kDna.substr(55),
              line(kNumbers), "sequence 1 (line 1) holds no letter of the DNA alphabet (ACGT); is it a ';' comment"),
      runs("only N beyond the sequences used", kDna + std::string(54, 'N') + "\n", line(withNumber(1, "3")),
           "using the first 3 sequences; 1 more sequence line was ignored"),
      runs("a protein file run as DNA", protein, line(kNumbers),
           "% of the characters of the sequences used are outside the DNA alphabet (ACGT) and count as no evidence; "
           "only upper-case letters of the alphabet count: is SequenceType right?"),
      runs("a DNA file run as protein", kDna, line(withNumber(0, "1"))),
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, FastaAndGzipFilesRunOrAreRefusedInOneLine) {
  // adding puts the option after the nine numbers, so these cases also need the tool to accept an
  // option behind the positional arguments.
  const std::vector<std::string> fasta = adding(line(kNumbers), {"--fasta"});
  const std::vector<std::string> fastaWide = adding(line(withNumber(2, "40")), {"--fasta"});
  // Each 54-letter sequence wrapped at 27: only joined records are as wide as W 40.
  std::string wrapped;
  // The first piece is 27 letters and gets a line end here; the second takes 28 bytes because it
  // already carries the line end of kDna. The result is three headers and six sequence lines of 27
  // letters.
  for (int k = 0; k < 3; ++k)
    wrapped += ">s" + std::to_string(k) + " wrapped\n" + kDna.substr(55 * k, 27) + "\n" + kDna.substr(55 * k + 27, 28);
  std::string windows;
  for (char c : wrapped) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string records = ">a\n" + kDna.substr(0, 55) + ">b\n" + kDna.substr(55, 55) + ">c\n" + kDna.substr(110);

  const std::string gzip = gzipMember(kDna);
  std::string corrupt = gzip;
  // The fixed part of a gzip header is 10 bytes, so this offset lies just past it. Flipping all
  // bits guarantees a changed byte.
  corrupt[12] ^= 0xff;  // inside the compressed data
  std::string badCheck = gzip;
  // The trailer is 8 bytes, the CRC-32 and then the length, so the sixth byte from the end belongs
  // to the CRC-32. The compressed data stays intact, and only comparing the check value can reveal
  // the damage.
  badCheck[badCheck.size() - 6] ^= 0x55;  // inside the CRC-32 of the trailer

  // SequenceNumber is 6 because without --fasta each of the six wrapped lines is a sequence; at 27
  // letters they are wide enough for W 5, so the run goes ahead with only the warning.
  Case wrappedWarning = runs("wrapped records without --fasta run line by line, with a warning", wrapped,
                             line(withNumber(1, "6")), "KELVOR: warning: the '>' header on line 1 " + kWrapped);
  // The two-member gzip row splits kDna at byte 80, in the middle of the second sequence, so the
  // members must be joined before the text is cut into lines. Two bytes of a gzip file are just
  // its magic number: enough to be taken for gzip, hence truncated and not read as text.
  const std::vector<Case> cases = {
      runs("FASTA wrapped records are joined", wrapped, fastaWide),
      refused("wrapped records without --fasta are separate lines", wrapped, line(withNumber(2, "40")),
              "has 27 characters, fewer than PatterWidth 40"),
      wrappedWarning,
      runs("FASTA with Windows line ends", windows, fastaWide),
      refused("FASTA with an empty record", ">a\n" + kDna.substr(0, 55) + ">b\n>c\n" + kDna.substr(110), fasta,
              "FASTA record 2 'b' (line 3) has no sequence"),
      refused("FASTA of a lone '>'", ">", fasta, "FASTA record 1 'seq1' (line 1) has no sequence"),
      runs("FASTA opening with ';' comment lines", "; made by hand\n;\n" + records, fasta),
      refused("FASTA with a record of N", records + ">n\n" + std::string(60, 'N') + "\n",
              adding(line(withNumber(1, "4")), {"--fasta"}),
              "FASTA record 4 'n' (line 7) holds no letter of the DNA alphabet (ACGT)"),
      refused("FASTA with text before the first header", "ACGTACGTAC\n" + records, fasta,
              "line 1 holds sequence text before the first '>' header"),
      refused("FASTA with fewer records than SequenceNumber", records, adding(line(withNumber(1, "4")), {"--fasta"}),
              "the input has 3 FASTA records, fewer than SequenceNumber 4"),
      runs("FASTA with more records than SequenceNumber", records, adding(line(withNumber(1, "2")), {"--fasta"}),
           "using the first 2 sequences; 1 more FASTA record was ignored"),
      runs("gzip input", gzip, line(kNumbers)),
      runs("gzip FASTA input", gzipMember(wrapped), fastaWide),
      runs("gzip input of two members", gzipMember(kDna.substr(0, 80)) + gzipMember(kDna.substr(80)), line(kNumbers)),
      refused("gzip input that is corrupt", corrupt, line(kNumbers), "the gzip-compressed input file 'in.txt' is corrupt"),
      refused("gzip input with a wrong check value", badCheck, line(kNumbers),
              "the gzip-compressed input file 'in.txt' is corrupt"),
      refused("gzip input that is truncated", gzip.substr(0, gzip.size() / 2), line(kNumbers),
              "the gzip-compressed input file 'in.txt' is truncated"),
      refused("gzip input of two bytes", gzip.substr(0, 2), line(kNumbers), "is truncated"),
      refused("gzip input with trailing garbage", gzip + "garbage", line(kNumbers),
              "the gzip-compressed input file 'in.txt' has 7 bytes of data after the end of its gzip stream"),
      refused("gzip of an empty file", gzipMember(""), line(kNumbers),
              "the input has 0 sequence lines, fewer than SequenceNumber 3"),
  };
  for (const Case& c : cases) check(c);
}

// Issue 31, row 11: a FASTA header holding ESC or BEL reached the terminal raw in the messages
// that name its record (and could set the window title). Every message to standard error, a
// refusal, a warning or a path, now gives each control byte as \xHH.
TEST(BadInput, ControlBytesOfNamesReachStandardErrorEscaped) {
  // An escape sequence that sets a terminal's window title, ended by BEL (0x07).
  const std::string title = "\x1b]0;owned\a";
  // Hides badinput::Case within this test. check always writes in.txt, whereas these cases need an
  // input file name of their own.
  struct Case {
    std::string what, input, inputPath;
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  // The expected texts hold a literal backslash, x and two hex digits, not the control byte. In
  // the first row the record name ends at the space before x, and its 3 letters are fewer than the
  // width 5. In the last row the file written lacks the .gz of the argument, so opening fails and
  // the message has to quote the path.
  for (const Case& t : {
           Case{"a refusal naming the record", ">" + title + " x\nACG\n>b\n" + kDna.substr(0, 54) + "\n", "in.fa",
                {"--width=5", "in.fa"}, 1, "FASTA record 1 '\\x1b]0;owned\\x07' (line 1) has 3 characters"},
           Case{"a warning naming the record", ">#" + title + "\n" + kDna.substr(0, 55) + ">b\n" + kDna.substr(55),
                "in.fa", {"--width=5", "--iterations=20", "--seed=1", "--bed=u.bed", "in.fa"}, 0,
                "BED readers would drop lines of record '#\\x1b]0;owned\\x07'"},
           Case{"a path", kDna, "in\x1b[2J.txt", {"--width=5", "in\x1b[2J.txt.gz"}, 1,
                "cannot open input file 'in\\x1b[2J.txt.gz'"},
       }) {
    SCOPED_TRACE(t.what);
    const TemporaryFolder folder;
    writeFile(folder / t.inputPath, t.input);
    const ProcessResult result = runKelvor(t.arguments, folder.path);
    EXPECT_EQ(result.status, t.status) << result.err;
    EXPECT_NE(result.err.find(t.said), std::string::npos) << result.err;
    // Finds the first control byte other than a line end. The cast matters where char is signed: a
    // byte of 0x80 or more would be negative, and so below 0x20.
    const auto raw = std::find_if(result.err.begin(), result.err.end(), [](char c) {
      return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    });
    // find_if returns the end when nothing matches, so the offset equals the size; on failure the
    // offset shows where the raw byte is.
    EXPECT_EQ(raw - result.err.begin(), static_cast<long>(result.err.size())) << result.err;
  }
}
