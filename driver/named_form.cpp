/*
 * Turns the input file into the run's sequences, then fills in from them the values a named-form
 * line left open. readRunInput comes first and returns the SequenceFile that completeNamedForm
 * works on, and both change the CommandLine in place. The flags in line.named tell a value the
 * user gave from one still to be settled. Each later step in completeNamedForm relies on the
 * values settled before it, and the equivalent command is written last.
 */
#include "driver/named_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "data/alphabet.h"
#include "data/fasta_input.h"
#include "data/gzip_input.h"
#include "data/run_error.h"
#include "data/sequence_input.h"

namespace kelvor {

namespace {

// Shares of the letters that decide the type: DNA with a few ambiguity codes or errors stays
// above the first, protein of any but the most extreme composition below the second.
constexpr double kLeastDnaShare = 0.9;
constexpr double kMostProteinShare = 0.6;

std::string percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

}  // namespace

TypeDecision decideSequenceType(const std::vector<std::string>& sequences) {
  long long letters = 0, nucleic = 0, uracil = 0;
  for (const std::string& sequence : sequences)
    for (char c : sequence) {
      // Digits, gaps and other signs weigh on neither side of the share. The cast keeps a negative
      // char out of isalpha, which is undefined for it.
      if (!std::isalpha(static_cast<unsigned char>(c))) continue;
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ++letters;
      if (upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T' || upper == 'U' || upper == 'N') ++nucleic;
      if (upper == 'U') ++uracil;
    }
  // Guards the division below as well as refusing.
  if (letters == 0)
    throw RunError("the sequences hold no letters to tell DNA from protein by; give --type=dna or --type=protein");
  const double share = static_cast<double>(nucleic) / static_cast<double>(letters);
  const std::string shown = percent(share) + " of the letters are A, C, G, T, U or N";
  TypeDecision decision;
  // 95 nucleic letters of 100 give 0.95 and DNA, 40 give 0.4 and protein, and 75 give 0.75, which
  // lies between the bounds and is refused.
  if (share >= kLeastDnaShare) {
    decision.sequenceType = 0;
    decision.note = "--type=dna decided from the letters: " + shown + " (give --type=protein otherwise)";
    if (uracil > 0)
      decision.note += "; the " + std::to_string(uracil) +
                       " U are outside the DNA alphabet (A T C G) and count as no letter: write RNA with T to use them";
  } else if (share <= kMostProteinShare) {
    decision.sequenceType = 1;
    decision.note = "--type=protein decided from the letters: only " + shown + " (give --type=dna otherwise)";
  } else {
    throw RunError("cannot tell DNA from protein: " + shown + " (DNA has at least 90%, protein at most 60%); " +
                   "give --type=dna or --type=protein");
  }
  return decision;
}

bool looksLikeFasta(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  // Each round jumps past one comment line and the blanks after it; npos at the end of the text
  // stops the loop before text is indexed.
  while (first != std::string::npos && text[first] == ';')
    first = text.find_first_not_of(" \t\r\n", lineEnd(text, first));
  return first != std::string::npos && text[first] == '>';
}

SequenceFile readRunInput(CommandLine& line) {
  RunParameters& run = line.parameters;
  RunOptions& options = line.options;
  std::string text = readInputFile(run.InputFilePath);
  // Decompression comes before the byte-order mark is dropped, because a mark in a compressed file
  // shows only after unpacking. The mark in turn must be gone before looksLikeFasta tests the
  // first character.
  if (isGzip(text)) text = gunzipText(text, run.InputFilePath);
  text = withoutByteOrderMark(std::move(text));
  if (line.named.used && !line.named.fastaGiven) options.fasta = looksLikeFasta(text);
  const int count = line.named.used && !line.named.sequencesGiven ? kEverySequence : run.SequenceNumber;
  const InputTerms& terms = line.named.used ? kNamedTerms : kPositionalTerms;
  SequenceFile input = options.fasta ? parseFastaText(text, count, run.PatterWidth, terms)
                                     : parseSequenceText(text, count, run.PatterWidth, terms);
  if (options.uppercase) upperCase(input.sequences);
  return input;
}

std::string lowerCaseHint(const RunOptions& options) {
  return options.maskLowercase ? "--mask-lowercase leaves them out" : "--uppercase counts them";
}

void completeNamedForm(CommandLine& line, SequenceFile& input, std::ostream& err) {
  if (!line.named.used) return;
  RunParameters& run = line.parameters;
  RunOptions& options = line.options;
  if (!line.named.sequencesGiven) run.SequenceNumber = static_cast<int>(input.sequences.size());
  std::string note;
  if (!line.named.typeGiven) {
    // The type is settled before the lower-case count and the letter check, which both take it as
    // an argument.
    const TypeDecision decision = decideSequenceType(input.sequences);
    run.SequenceType = decision.sequenceType;
    note = decision.note;
    checkSequenceOptions(line);
  }
  long long lowerCase = 0;
  if (!options.maskLowercase) {
    // Counted before upperCase, which would leave nothing to count.
    lowerCase = lowerCaseLetters(input.sequences, run.SequenceType);
    upperCase(input.sequences);
  }
  checkSequenceLetters(input, run.SequenceType, lowerCaseHint(options));
  std::string priorNote;
  // Chosen only now, because run holds its final sequence count and type from here on.
  const MotifPrior chosen = namedMotifPrior(run);
  if (!line.named.priorGiven && run.motifPrior != chosen) {
    run.motifPrior = chosen;
    priorNote = "one protein: --motif-prior=mixed, so that units alike in kinds of residue count as copies "
                "(--motif-prior=uniform: one pseudocount per letter, faster)";
  }
  if (!line.named.copiesGiven) {
    std::size_t longest = 0;
    for (const std::string& sequence : input.sequences) longest = std::max(longest, sequence.size());
    // A longest sequence of 100 letters and a width of 7 give 14 copies; one shorter than the
    // width gives 0, which is raised to 1.
    run.MaximumCopyNumber = std::max(1, static_cast<int>(longest / static_cast<std::size_t>(run.PatterWidth)));
  }
  if (!options.seedGiven) {
    // Marked as given so that the spelled command carries the clock's seed and repeats the same
    // random stream.
    options.seedGiven = true;
    options.seed = static_cast<unsigned int>(std::time(nullptr));
  }
  // The notes wait until here, so a refusal above leaves err untouched.
  if (!note.empty()) err << "KELVOR: " << note << std::endl;
  if (!priorNote.empty()) err << "KELVOR: " << priorNote << std::endl;
  if (lowerCase > 0)
    err << "KELVOR: " << lowerCase
        << " lower-case (soft-masked) letters read as the letters they are (--mask-lowercase leaves them out)"
        << std::endl;
  err << "KELVOR: the run in full: " << equivalentCommand(line) << std::endl;
}

}  // namespace kelvor
