#pragma once
// The sequence file: one sequence per line, lines that begin with '>' skipped.
// Every byte of a line but the line feed is kept (a carriage return too); lines
// of any length are read whole. The first SequenceNumber sequence lines are used.
#include <cstddef>
#include <string>
#include <vector>

namespace kelvor {

// How refusals name the number of sequences, the width and the type the input is read with:
// as the positional form does ("fewer than SequenceNumber 3", "PatterWidth 5", "SequenceType")
// or as the named form does ("--sequences=3", "--width=5", "--type").
struct InputTerms {
  const char* count;
  const char* width;
  const char* type;
};
constexpr InputTerms kPositionalTerms{"SequenceNumber ", "PatterWidth ", "SequenceType"};
constexpr InputTerms kNamedTerms{"--sequences=", "--width=", "--type"};

struct SequenceFile {
  std::vector<std::string> sequences;  // the first SequenceNumber sequence lines, in order
  std::vector<int> fileLines;          // 1-based line number of each in the file
  std::vector<std::string> names;      // record names: seq1, seq2, ... in the line format
  int ignoredLines = 0;                // non-empty sequence lines after them
  // Line format: the file line of the first '>' header followed by more than one sequence
  // line before the next header (a wrapped FASTA record read line by line), or 0.
  int wrappedHeaderLine = 0;
  bool fasta = false;  // read as FASTA records (names from their headers), else as lines
  InputTerms terms = kPositionalTerms;  // the terms it was read in, for later refusals
};

// SequenceNumber for every sequence of the input: in the line format every sequence line up
// to the last one that is not blank (blank lines after it hold nothing), in FASTA every record.
constexpr int kEverySequence = 0;

// Splits text into the line format. Refuses (RunError) a file without SequenceNumber
// sequence lines (at least one for kEverySequence), an empty one or one shorter than
// PatterWidth among them, or a NUL byte; messages name the two values by `terms`.
SequenceFile parseSequenceText(const std::string& text, int SequenceNumber, int PatterWidth,
                               const InputTerms& terms = kPositionalTerms);

// End of the line that starts at begin: the offset of its line feed, or text.size() for a
// last line without one. Both input formats split their text with it.
std::size_t lineEnd(const std::string& text, std::size_t begin);

// How messages name sequence j (0-based) of the file: "sequence 2 (line 3)" in the line
// format, "FASTA record 2 'b' (line 3)" in FASTA (the line of its header).
std::string describeSequence(const SequenceFile& file, int j);

// The same for sequence `number` (1-based) before it is kept: its name (FASTA) and file line.
std::string describeSequence(bool fasta, int number, const std::string& name, int line);

// Refuses (RunError) a sequence used by the run that holds a NUL byte, is empty, is shorter
// than PatterWidth or is longer than 10^9 characters. Messages begin with `what` (e.g.
// "sequence 2 (line 3)"); an empty one's goes on with emptyWording.
void checkSequence(const std::string& sequence, const std::string& what, const char* emptyWording,
                   int PatterWidth, const InputTerms& terms = kPositionalTerms);

// Every lower-case letter of the sequences upper-cased (--uppercase).
void upperCase(std::vector<std::string>& sequences);

// Refuses (RunError) sequences among which one holds no letter of the alphabet of
// SequenceType: nothing in it could be evidence of a repeat, and a run would report copies of
// whatever it holds. Names the first such sequence and how many more there are, or says that
// none of them holds a letter, with a hint: lowerCaseHint (e.g. "--uppercase counts them")
// when lower-case letters of the alphabet are among them, a comment line's, or the type's.
void checkSequenceLetters(const SequenceFile& file, int SequenceType, const std::string& lowerCaseHint);

// Inputs larger than this (in bytes, after decompression too) are refused: the sequences
// may hold at most 10^9 characters in all, and a device such as /dev/zero never ends.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 31;

// text without the UTF-8 byte-order mark that some editors put before the first line
// (three bytes EF BB BF), which would otherwise hide the first line's '>'.
std::string withoutByteOrderMark(std::string text);

// Reads the file at path; InputOpenError when it cannot be opened or read, RunError when it
// is larger than kMaxInputBytes.
std::string readInputFile(const std::string& path);

}  // namespace kelvor
