#pragma once
// The input of a run, read once and handed on; and what the named form of the command line
// leaves to it: the sequence type, how many sequences, the input format and the seed, settled
// before the run so that the run can be spelled out in full on standard error (and repeated
// from that line).
#include <ostream>
#include <string>
#include <vector>

#include "data/sequence_input.h"
#include "driver/command_line.h"

namespace kelvor {

// The sequence type the letters of sequences show (case ignored), with the note that says so.
// DNA when at least 90% of the letters are A, C, G, T, U or N (U is outside the DNA alphabet:
// the note says how to count it); protein when at most 60% are (about 26% are in proteins of
// natural composition); anything between, or no letter at all, is refused (RunError) with a
// hint to give --type.
struct TypeDecision {
  int sequenceType = 0;  // as SequenceType: 1 protein, 0 DNA
  std::string note;      // one line for standard error, without the "KELVOR: " prefix
};
TypeDecision decideSequenceType(const std::vector<std::string>& sequences);

// True when the text (decompressed, without a byte-order mark) begins with '>', blank lines
// and ';' comment lines before it allowed: the named form then reads it as FASTA.
bool looksLikeFasta(const std::string& text);

// The sequences of the run, the input file read once (gzip-compressed or not, a leading
// byte-order mark dropped): in the format the options ask for, or in the named form without
// --fasta FASTA when the input looks like it (the line's fasta option set so); the first
// SequenceNumber sequences, or in the named form without --sequences every sequence; with
// --uppercase upper-cased. Refuses (InputOpenError, RunError) an input the run cannot read,
// naming the values as the form does.
SequenceFile readRunInput(CommandLine& line);

// What a refusal or warning says of the lower-case letters of the alphabet left in the
// sequences: how the options would count them ("--uppercase counts them").
std::string lowerCaseHint(const RunOptions& options);

// Completes a named-form line from its input (readRunInput's): every sequence unless
// --sequences is given, the type unless --type is given, the copy bound unless --copies is
// given (the longest sequence's length / PatterWidth, the range's first width for a scan: no
// bound on the copies a segment can hold), and the clock's seed unless --seed is given. Reads
// lower-case letters as the letters they are (the sequences upper-cased) unless
// --mask-lowercase is given. Refuses (RunError) sequences without a letter of the alphabet
// (checkSequenceLetters) before it writes the type note (when decided), a note of how many
// lower-case letters of the alphabet it upper-cased (when any) and the equivalent command to
// err. Does nothing to a line of the positional form.
void completeNamedForm(CommandLine& line, SequenceFile& input, std::ostream& err);

}  // namespace kelvor
