/*
 * Loads an input file into memory, splits it into one sequence per line and refuses, by exception,
 * input that cannot be searched. The text from readInputFile goes through parseSequenceText, which
 * passes each line it keeps to checkSequence and records its file line and name beside it.
 * checkSequenceLetters then works on the finished SequenceFile, because it needs the whole set to
 * tell one bad sequence from a wrong alphabet. The terms stored in the file let that later refusal
 * use the same wording as the earlier ones.
 */
#include "data/sequence_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "data/alphabet.h"
#include "data/run_error.h"

namespace kelvor {

std::string describeSequence(bool fasta, int number, const std::string& name, int line) {
  const std::string where = " (line " + std::to_string(line) + ")";
  return fasta ? "FASTA record " + std::to_string(number) + " '" + name + "'" + where
               : "sequence " + std::to_string(number) + where;
}

std::string describeSequence(const SequenceFile& file, int j) {
  return describeSequence(file.fasta, j + 1, file.names[j], file.fileLines[j]);
}

void checkSequence(const std::string& sequence, const std::string& what, const char* emptyWording,
                   int PatterWidth, const InputTerms& terms) {
  // Tested before the lengths, so that a binary file is reported as such even when the piece read
  // is also too short.
  if (sequence.find('\0') != std::string::npos) throw RunError(what + " contains a NUL byte; is this a text file?");
  if (sequence.empty()) throw RunError(what + " " + emptyWording);
  // The size is made signed first; compared as unsigned, a negative width would turn into a huge
  // number.
  if (static_cast<long long>(sequence.size()) < PatterWidth)
    throw RunError(what + " has " + std::to_string(sequence.size()) + " characters, fewer than " + terms.width +
                   std::to_string(PatterWidth));
  if (sequence.size() > 1000000000u) throw RunError(what + " is longer than 1000000000 characters");
}

namespace {

bool holdsLetter(const std::string& sequence, int SequenceType) {
  const LetterTable& table = letterTable(SequenceType);
  const int A = alphabetSize(SequenceType);
  // The table gives letters of the alphabet a code below A. The cast keeps bytes from 0x80 up from
  // becoming negative indexes where char is signed.
  return std::any_of(sequence.begin(), sequence.end(),
                     [&](char c) { return table[static_cast<unsigned char>(c)] < A; });
}

}  // namespace

// The cast is needed because toupper is undefined for negative values other than EOF.
void upperCase(std::vector<std::string>& sequences) {
  for (std::string& sequence : sequences)
    for (char& c : sequence) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void checkSequenceLetters(const SequenceFile& file, int SequenceType, const std::string& lowerCaseHint) {
  std::vector<int> without;
  long long lowerCase = 0;
  for (int j = 0; j < static_cast<int>(file.sequences.size()); ++j)
    if (!holdsLetter(file.sequences[j], SequenceType)) {
      without.push_back(j);
      // Counted only in sequences that hold no letter, so the soft-masking hint appears only when
      // it could explain a refusal.
      lowerCase += lowerCaseLetters(file.sequences[j], SequenceType);
    }
  if (without.empty()) return;
  const std::string alphabet = alphabetName(SequenceType);
  const std::string softMasked = "lower-case (soft-masked) letters are among them: " + lowerCaseHint;
  // When every sequence fails, the type is the likelier mistake, so the message asks about it
  // instead of naming one sequence.
  if (without.size() == file.sequences.size())
    throw RunError("none of the " + std::to_string(without.size()) + " sequences used holds a letter of the " +
                   alphabet + "; " + (lowerCase > 0 ? softMasked : std::string("is ") + file.terms.type + " right?"));
  const int j = without[0];
  const std::size_t more = without.size() - 1;
  std::string hint = "nothing in it can be a repeat: leave it out of the input";
  // rfind with position 0 can match only at the start, so this tests the first character without
  // scanning the line.
  if (!file.fasta && file.sequences[j].rfind(';', 0) == 0)
    hint = "is it a ';' comment line? Only '>' header lines are skipped here (FASTA skips the ';' lines before "
           "its first header)";
  else if (lowerCase > 0)
    hint = softMasked;
  throw RunError(describeSequence(file, j) + " holds no letter of the " + alphabet +
                 (more > 0 ? ", nor do " + std::to_string(more) + " more of the sequences used" : "") + "; " + hint);
}

std::string readInputFile(const std::string& path) {
  struct stat info {};
  // Checked before opening, because opening a directory as a stream can succeed and fail only at
  // the first read.
  if (::stat(path.c_str(), &info) != 0)
    throw InputOpenError("cannot open input file '" + path + "': " + std::strerror(errno));
  if (S_ISDIR(info.st_mode))
    throw InputOpenError("cannot open input file '" + path + "': it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputOpenError("cannot open input file '" + path + "': " + std::strerror(errno));
  std::string text;
  char buffer[1 << 16];
  // The last block is usually short: read then fails, but gcount is above 0 and the bytes are
  // still appended. The next read yields 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so an endless input stops at most one buffer (65536 bytes) past the
    // limit.
    if (text.size() > kMaxInputBytes)
      throw RunError("the input file '" + path + "' is larger than " + std::to_string(kMaxInputBytes) + " bytes");
  }
  if (in.bad()) throw InputOpenError("cannot read input file '" + path + "'");
  return text;
}

std::string withoutByteOrderMark(std::string text) {
  // compare clamps the range to the text, so one shorter than three bytes simply differs.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

std::size_t lineEnd(const std::string& text, std::size_t begin) {
  const std::size_t end = text.find('\n', begin);
  return end == std::string::npos ? text.size() : end;
}

SequenceFile parseSequenceText(const std::string& text, int SequenceNumber, int PatterWidth, const InputTerms& terms) {
  const bool every = SequenceNumber == kEverySequence;
  SequenceFile file;
  file.terms = terms;
  // Checks before storing, and pushes to the three vectors together, so index j means the same
  // sequence in each.
  const auto keep = [&](std::string sequence, int number, int line) {
    checkSequence(sequence, describeSequence(false, number, "", line), "is empty", PatterWidth, terms);
    file.sequences.push_back(std::move(sequence));
    file.fileLines.push_back(line);
    file.names.push_back("seq" + std::to_string(number));
  };
  std::size_t begin = 0;
  int line = 0;
  int headerLine = 0, linesAfterHeader = 0;
  // With every sequence: the blank sequence lines (line number, text) not followed by one yet.
  std::vector<std::pair<int, std::string>> blankLines;
  while (begin < text.size()) {
    const std::size_t end = lineEnd(text, begin);
    ++line;
    const bool header = end > begin && text[begin] == '>';
    // A lone carriage return counts as blank too, as left by two-character line ends.
    const bool blank = end == begin || (end == begin + 1 && text[begin] == '\r');
    if (header) {
      headerLine = line;
      linesAfterHeader = 0;
    } else if (headerLine > 0 && !blank && ++linesAfterHeader == 2 && file.wrappedHeaderLine == 0) {
      file.wrappedHeaderLine = headerLine;
    }
    if (!header) {
      // Held-back blank lines count as well, since they become sequences if another one follows.
      const int number = static_cast<int>(file.sequences.size() + blankLines.size()) + 1;
      if (!every && number > SequenceNumber) {
        // A blank line, also one of a file with two-character line ends, holds nothing lost.
        if (!blank) ++file.ignoredLines;
      } else if (every && blank) {
        // Whether a blank line matters depends on what follows. For the lines A, blank, C, blank,
        // the second is kept once C arrives and is refused as an empty sequence 2, while the
        // fourth is dropped.
        blankLines.push_back({line, text.substr(begin, end - begin)});
      } else {
        // The blank lines before this one are sequences too.
        for (auto& [at, sequence] : blankLines)
          keep(std::move(sequence), static_cast<int>(file.sequences.size()) + 1, at);
        blankLines.clear();
        keep(text.substr(begin, end - begin), static_cast<int>(file.sequences.size()) + 1, line);
      }
    }
    // A final line feed puts begin at text.size(), so it adds no empty last line.
    begin = end + 1;
  }
  // A file of blank lines alone holds one sequence, its first line.
  if (every && file.sequences.empty() && !blankLines.empty())
    keep(std::move(blankLines[0].second), 1, blankLines[0].first);
  const int found = static_cast<int>(file.sequences.size());
  if (every && found == 0) throw RunError("the input has no sequence line");
  // Cannot hold for kEverySequence, which is 0; that case has its own check above.
  if (found < SequenceNumber)
    throw RunError("the input has " + std::to_string(found) + " sequence line" + (found == 1 ? "" : "s") +
                   ", fewer than " + terms.count + std::to_string(SequenceNumber));
  return file;
}

}  // namespace kelvor
