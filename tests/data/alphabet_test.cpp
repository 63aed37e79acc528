/*
 * Checks the letter numbering of the protein and DNA alphabets and the functions that rest on it:
 * counting letters, reading matrix rows and counting soft-masked letters. The expected values come
 * from strings that hold each alphabet in letter-number order, so a letter's position is its code
 * and the alphabet's size is the code of any other byte. Functions are given the raw SequenceType
 * selector, so the DNA fallback for values other than 1 is tested along with them.
 */
#include "data/alphabet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kelvor;

namespace {

struct Alphabet {
  int SequenceType;
  std::string letters;  // in letter-number order
};

// The order of the letters is what the tests compare with: protein runs alphabetically by
// one-letter code, DNA runs A, T, C, G.
const Alphabet kProtein{1, "ACDEFGHIKLMNPQRSTVWY"};
const Alphabet kDna{0, "ATCG"};

}  // namespace

TEST(Alphabet, SizesAndOnlyTheValueOneSelectsProtein) {
  EXPECT_EQ(alphabetSize(1), 20);
  // Every other selector is DNA: 0, 2, negatives, and a word, which converts to 0.
  for (int type : {0, 2, -1, 3, 100, std::atoi("protein")}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(alphabetSize(type), 4);
    // Comparing addresses asks for the very same table, not just one with equal contents.
    EXPECT_EQ(&letterTable(type), &letterTable(0));
  }
}

TEST(Alphabet, EveryByteHasItsLetterNumberOrTheOutsideCode) {
  for (const Alphabet& alphabet : {kProtein, kDna}) {
    const int size = alphabetSize(alphabet.SequenceType);
    ASSERT_EQ(static_cast<int>(alphabet.letters.size()), size);
    // Going through all 256 values includes those that turn negative where char is signed, which
    // would index before the table if they were not read as unsigned.
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      const std::size_t found = alphabet.letters.find(c);
      // For DNA, 'C' is found at 2 and expects 2; 'N' is not found and expects 4, the size.
      const int expected = found == std::string::npos ? size : static_cast<int>(found);
      SCOPED_TRACE("SequenceType " + std::to_string(alphabet.SequenceType) + ", byte " + std::to_string(byte));
      EXPECT_EQ(letterCode(c, alphabet.SequenceType), expected);
      EXPECT_EQ(letterTable(alphabet.SequenceType)[byte], expected);
    }
    for (int a = 0; a < size; ++a) EXPECT_EQ(letterName(a, alphabet.SequenceType), alphabet.letters[a]);
  }
}

TEST(Alphabet, AdderRaisesOnlyTheCounterOfTheLetter) {
  for (const Alphabet& alphabet : {kProtein, kDna}) {
    const int size = alphabetSize(alphabet.SequenceType);
    for (int a = 0; a < size; ++a) {
      // Starting from 7 instead of 0 tells an increment from an assignment, and shows a counter
      // that was cleared.
      std::vector<int> counters(size, 7);
      adder(counters.data(), alphabet.letters[a], alphabet.SequenceType);
      for (int b = 0; b < size; ++b) EXPECT_EQ(counters[b], b == a ? 8 : 7) << alphabet.letters[a];
    }
  }
}

TEST(Alphabet, CharactersOutsideTheAlphabetAreNotCounted) {
  struct Case {
    int SequenceType;
    std::string outside;
  };
  // The zero byte is added as a char, because inside a literal it would end the string.
  const std::string common = std::string("acgtdy*-. 0\r\t") + '\0' + "\x80\xff";
  // The third case repeats the DNA rule with selector 2: letters that only protein has must stay
  // uncounted there too.
  for (const Case& t : {Case{1, "BJOUXZ" + common}, Case{0, "NUXRYDEFBacgt" + common},
                        Case{2, "DEKLMNPQ" + common}}) {
    const int size = alphabetSize(t.SequenceType);
    for (char c : t.outside) {
      SCOPED_TRACE("SequenceType " + std::to_string(t.SequenceType) + ", byte " +
                   std::to_string(static_cast<unsigned char>(c)));
      std::vector<int> counters(size + 1, 0);  // one spare counter catches a write past the end
      // The code of an outside character equals size, so an unguarded increment would land on the
      // spare counter.
      adder(counters.data(), c, t.SequenceType);
      EXPECT_EQ(counters, std::vector<int>(size + 1, 0));
    }
  }
}

TEST(Alphabet, DnaLettersAreNumberedATCG) {
  std::vector<int> counters(4, 0);
  for (char c : std::string("TTTCCG")) adder(counters.data(), c, 0);
  // TTTCCG has no A, three T, two C and one G, listed in letter-number order.
  EXPECT_EQ(counters, (std::vector<int>{0, 3, 2, 1}));
  EXPECT_EQ(letterCode('T', 0), 1);
  EXPECT_EQ(letterCode('G', 0), 3);
  EXPECT_EQ(letterCode('Y', 1), 19);
}

TEST(Alphabet, LookupsReadTheLettersRowAndGiveOneOutside) {
  for (const Alphabet& alphabet : {kProtein, kDna}) {
    const int size = alphabetSize(alphabet.SequenceType);
    const int width = 3;
    std::vector<double> motif(size * width), background(size);
    for (int a = 0; a < size; ++a) {
      background[a] = 50.0 + a;
      // Each cell gets its own value, so a swapped row and column shows: letter 2 at position 1
      // holds 201.5. Rows are letters, each width cells long.
      for (int p = 0; p < width; ++p) motif[a * width + p] = 100.0 * a + p + 0.5;
    }
    for (int a = 0; a < size; ++a) {
      const char c = alphabet.letters[a];
      for (int p = 0; p < width; ++p)
        EXPECT_EQ(multiplier(motif.data(), width, c, p, alphabet.SequenceType), 100.0 * a + p + 0.5) << c << p;
      EXPECT_EQ(multiplier_2(background.data(), c, alphabet.SequenceType), 50.0 + a) << c;
    }
    // An outside character gives 1, which leaves a product of such factors unchanged.
    for (char c : {'X', 'x', 'a', '\r', '*'})
      for (int p = 0; p < width; ++p) {
        EXPECT_EQ(multiplier(motif.data(), width, c, p, alphabet.SequenceType), 1.0);
        EXPECT_EQ(multiplier_2(background.data(), c, alphabet.SequenceType), 1.0);
      }
  }
  // DNA T is row 1, not row 3 as alphabetical order would put it.
  const double motif[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Row 1, position 1 is cell 1 * 2 + 1 = 3, which holds 4.
  EXPECT_EQ(multiplier(motif, 2, 'T', 1, 0), 4.0);
  EXPECT_EQ(multiplier(motif, 2, 'D', 1, 2), 1.0);  // a protein letter under the DNA alphabet
}

// Soft-masked letters are the lower-case letters whose upper case is a letter of the alphabet:
// n and u are none for DNA, b j o u x z none for protein; upper case and other bytes never.
TEST(Alphabet, LowerCaseLettersAreThoseOfTheAlphabet) {
  struct Case {
    std::string text;
    int SequenceType;
    long long count;
  };
  // The literal with high bytes is split before 'a', which would otherwise be read as part of the
  // hex escape. The backquote and the brace are the neighbours of 'a' and 'z' in ASCII, so they
  // test both ends of the range.
  for (const Case& t : {Case{"acgtACGT", 0, 4}, Case{"nnuuNN", 0, 0}, Case{"acgtnu", 1, 5},
                        Case{"bjouxz", 1, 0}, Case{"abcdefghijklmnopqrstuvwxyz", 1, 20},
                        Case{"\xe1\xe3" "a\xc3\xa1{`", 0, 1}, Case{"", 0, 0}}) {
    SCOPED_TRACE(testing::PrintToString(t.text));
    EXPECT_EQ(lowerCaseLetters(t.text, t.SequenceType), t.count);
  }
  // The list form sums over its lines: 4 + 0 + 2.
  EXPECT_EQ(lowerCaseLetters(std::vector<std::string>{"acgt", "NNNN", "tt"}, 0), 6);
}
