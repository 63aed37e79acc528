/*
 * Turns characters into letter numbers and back for the two alphabets. Two 256-entry tables, built
 * at compile time, give a byte's letter number, or the alphabet size for bytes outside it.
 * Counting and matrix lookups go through these tables and compare the code with the size before
 * indexing. Complements work on characters instead, through a pair of parallel strings.
 */
#include "data/alphabet.h"

#include <algorithm>

namespace kelvor {

namespace {

constexpr char kProteinLetters[] = "ACDEFGHIKLMNPQRSTVWY";
// The order matters: pairs sit at 0/1 and 2/3, so complementCode can flip the lowest bit.
constexpr char kDnaLetters[] = "ATCG";

constexpr LetterTable makeTable(const char* letters, int size) {
  LetterTable table{};
  // Filling with size first marks unlisted bytes as outside; in the DNA table 'N' gives 4 and 'C'
  // gives 2.
  for (auto& code : table) code = static_cast<std::uint8_t>(size);
  for (int a = 0; a < size; ++a) table[static_cast<unsigned char>(letters[a])] = static_cast<std::uint8_t>(a);
  return table;
}

constexpr LetterTable kProteinTable = makeTable(kProteinLetters, kProteinSize);
constexpr LetterTable kDnaTable = makeTable(kDnaLetters, kDnaSize);

}  // namespace

int alphabetSize(int SequenceType) { return SequenceType == 1 ? kProteinSize : kDnaSize; }

const LetterTable& letterTable(int SequenceType) {
  return SequenceType == 1 ? kProteinTable : kDnaTable;
}

long long lowerCaseLetters(const std::string& text, int SequenceType) {
  const LetterTable& table = letterTable(SequenceType);
  long long count = 0;
  for (const char c : text)
    if (c >= 'a' && c <= 'z' && table[static_cast<unsigned char>(c - 'a' + 'A')] < alphabetSize(SequenceType)) ++count;
  return count;
}

long long lowerCaseLetters(const std::vector<std::string>& sequences, int SequenceType) {
  long long count = 0;
  for (const std::string& sequence : sequences) count += lowerCaseLetters(sequence, SequenceType);
  return count;
}

std::string alphabetName(int SequenceType) {
  std::string letters;
  for (int a = 0; a < alphabetSize(SequenceType); ++a) letters += letterName(a, SequenceType);
  std::sort(letters.begin(), letters.end());
  return std::string(SequenceType == 1 ? "protein" : "DNA") + " alphabet (" + letters + ")";
}

char letterName(int a, int SequenceType) {
  return SequenceType == 1 ? kProteinLetters[a] : kDnaLetters[a];
}

void adder(int* counters, char c, int SequenceType) {
  const int a = letterCode(c, SequenceType);
  // The outside code equals the alphabet size, so without this test it would write one past the
  // counters.
  if (a < alphabetSize(SequenceType)) ++counters[a];
}

double multiplier(const double* motifMatrix, int width, char c, int p, int SequenceType) {
  const int a = letterCode(c, SequenceType);
  return a < alphabetSize(SequenceType) ? motifMatrix[a * width + p] : 1.0;
}

double multiplier_2(const double* background, char c, int SequenceType) {
  const int a = letterCode(c, SequenceType);
  return a < alphabetSize(SequenceType) ? background[a] : 1.0;
}

char complementLetter(char c) {
  // Position k of one string pairs with position k of the other. U gives A but A gives T, so
  // complementing twice turns U into T.
  static const std::string from = "ACGTURYKMBVDHacgturykmbvdh", to = "TGCAAYRMKVBHDtgcaayrmkvbhd";
  const std::size_t k = from.find(c);
  return k == std::string::npos ? c : to[k];
}

std::string reverseComplementText(const std::string& text) {
  std::string reverse(text.rbegin(), text.rend());
  for (char& c : reverse) c = complementLetter(c);
  return reverse;
}

}  // namespace kelvor
