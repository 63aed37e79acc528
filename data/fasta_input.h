#pragma once
// FASTA input: a record is a header line that begins with '>' and every line after it up
// to the next header, joined into one sequence. Line ends (a line feed and a carriage
// return before it) are not part of the sequence; every other byte is kept, as in the line
// format, so letters outside the alphabet count towards lengths and positions.
// The record name is the header's first word (blanks after '>' skipped); a header without
// one names its record seqK, K its 1-based record number. Blank lines and comment lines (that
// begin with ';') before the first header are allowed; any other text there is refused.
#include <string>

#include "data/sequence_input.h"

namespace kelvor {

// Splits text into records and keeps the first SequenceNumber of them (every record for
// kEverySequence, at least one); fileLines holds
// each record's header line. Refuses (RunError) fewer than SequenceNumber records, an
// empty record or one shorter than PatterWidth among them, a NUL byte, and sequence text
// before the first header. ignoredLines counts the records after the ones used.
SequenceFile parseFastaText(const std::string& text, int SequenceNumber, int PatterWidth,
                           const InputTerms& terms = kPositionalTerms);

}  // namespace kelvor
