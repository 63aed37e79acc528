/*
 * Splits FASTA text into records in a single pass over its lines. A record's end shows only at the
 * next header or at the end of the text, so the parser gathers one open record and hands it to
 * keepRecord at either point. That function names, checks and stores it, or merely counts it once
 * enough records are kept.
 */
#include "data/fasta_input.h"

#include "data/run_error.h"

namespace kelvor {

namespace {

struct Record {
  std::string name;
  int headerLine;
  std::string sequence;
};

// The header's first word: blanks after '>' skipped, up to the next blank or line end.
std::string firstWord(const std::string& header) {
  // No line feed is listed because the caller passes a header already cut at its line end.
  const char* blanks = " \t\r\v\f";
  // The search starts at 1 to pass the '>'. For "> chr1 test" begin is 2 and end is 6, giving
  // "chr1"; a bare ">" gives "", which keepRecord replaces.
  const std::size_t begin = header.find_first_not_of(blanks, 1);
  if (begin == std::string::npos) return "";
  const std::size_t end = header.find_first_of(blanks, begin);
  return header.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Moves the name and sequence out of record, so the caller must assign a new Record before
// gathering again.
void keepRecord(SequenceFile& file, Record& record, int SequenceNumber, int PatterWidth, const InputTerms& terms) {
  const int number = static_cast<int>(file.sequences.size()) + 1;
  // Records beyond the wanted number are counted before the check, so an empty or short one among
  // them is not refused.
  if (SequenceNumber != kEverySequence && number > SequenceNumber) {
    ++file.ignoredLines;
    return;
  }
  // Set ahead of the check, whose description of the sequence uses the name.
  if (record.name.empty()) record.name = "seq" + std::to_string(number);
  checkSequence(record.sequence, describeSequence(true, number, record.name, record.headerLine), "has no sequence",
                PatterWidth, terms);
  file.sequences.push_back(std::move(record.sequence));
  file.fileLines.push_back(record.headerLine);
  file.names.push_back(std::move(record.name));
}

}  // namespace

SequenceFile parseFastaText(const std::string& text, int SequenceNumber, int PatterWidth, const InputTerms& terms) {
  SequenceFile file;
  file.fasta = true;
  file.terms = terms;
  Record record;
  bool inRecord = false;
  std::size_t begin = 0;
  int line = 0;
  while (begin < text.size()) {
    const std::size_t end = lineEnd(text, begin);
    ++line;
    std::size_t last = end;
    // One carriage return is dropped, so a line holding nothing else counts as blank.
    if (last > begin && text[last - 1] == '\r') --last;
    if (last > begin && text[begin] == '>') {
      if (inRecord) keepRecord(file, record, SequenceNumber, PatterWidth, terms);
      record = Record{firstWord(text.substr(begin, last - begin)), line, {}};
      inRecord = true;
    } else if (inRecord) {
      // While record 2 of 2 is read, one sequence is stored and the text is appended; for record 3
      // two are stored and its text is skipped, which saves the memory of sequences that
      // keepRecord would discard.
      if (SequenceNumber == kEverySequence || static_cast<int>(file.sequences.size()) < SequenceNumber)
        record.sequence.append(text, begin, last - begin);
    } else if (last > begin && text[begin] != ';') {
      throw RunError("line " + std::to_string(line) +
                     " holds sequence text before the first '>' header; is this FASTA? (without --fasta"
                     " every line is a sequence)");
    }
    begin = end + 1;
  }
  // The last record has no header after it to close it.
  if (inRecord) keepRecord(file, record, SequenceNumber, PatterWidth, terms);
  const int found = static_cast<int>(file.sequences.size());
  if (SequenceNumber == kEverySequence && found == 0) throw RunError("the input has no FASTA record");
  if (found < SequenceNumber)
    throw RunError("the input has " + std::to_string(found) + " FASTA record" + (found == 1 ? "" : "s") +
                   ", fewer than " + terms.count + std::to_string(SequenceNumber));
  return file;
}

}  // namespace kelvor
