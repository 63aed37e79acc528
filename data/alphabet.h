#pragma once
// The two residue alphabets and the three letter lookups.
//
// Protein (SequenceType 1): A C D E F G H I K L M N P Q R S T V W Y as letters 0..19.
// DNA (any other SequenceType): A T C G as letters 0..3 (not alphabetical).
// Only these upper-case letters count; every other byte is outside the alphabet.
// Lookups take the selector last, as callers pass SequenceType.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvor {

constexpr int kProteinSize = 20;
constexpr int kDnaSize = 4;
constexpr int kMaxAlphabetSize = kProteinSize;

// 20 for SequenceType 1, else 4.
int alphabetSize(int SequenceType);

// Letter number of c, or alphabetSize(SequenceType) for a byte outside the alphabet.
// Sequences are encoded once with this code; the "outside" code indexes a 1.0 entry
// in the per-column lookup tables, which leaves every product of ratios unchanged.
using LetterTable = std::array<std::uint8_t, 256>;
const LetterTable& letterTable(int SequenceType);
inline int letterCode(char c, int SequenceType) {
  return letterTable(SequenceType)[static_cast<unsigned char>(c)];
}

// Lower-case characters of text whose upper case is a letter of the alphabet (soft-masked
// letters; they count as no letter as they are).
long long lowerCaseLetters(const std::string& text, int SequenceType);
long long lowerCaseLetters(const std::vector<std::string>& sequences, int SequenceType);

// The alphabet as messages name it, its letters in alphabetical order: "DNA alphabet (ACGT)".
std::string alphabetName(int SequenceType);

// The DNA letter paired with letter number a (A-T, C-G: a ^ 1 in the A T C G order); the
// "outside" code kDnaSize stays itself.
constexpr int complementCode(int a) { return a < kDnaSize ? a ^ 1 : a; }

// The first letter of a DNA letter's pair (A for A and T, C for C and G): where counts by
// letter pair are kept.
constexpr int pairCode(int a) { return a & ~1; }

// The DNA character paired with c (IUPAC codes included, U pairs with A, case kept); any
// other character stays itself.
char complementLetter(char c);

// The reverse complement of DNA text, character by character (complementLetter).
std::string reverseComplementText(const std::string& text);

// The letter printed for letter number a.
char letterName(int a, int SequenceType);

// Counts c into counters[letter] when c is a letter of the alphabet; otherwise nothing.
void adder(int* counters, char c, int SequenceType);

// motifMatrix holds one row of `width` doubles per letter (row-major, percent).
// Returns the entry of c's letter in column p, or 1.0 for a character outside the alphabet.
double multiplier(const double* motifMatrix, int width, char c, int p, int SequenceType);

// The background entry of c's letter, or 1.0 for a character outside the alphabet.
double multiplier_2(const double* background, char c, int SequenceType);

}  // namespace kelvor
