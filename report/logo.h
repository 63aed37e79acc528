#pragma once
// The sequence logo of the reported motif, as a standalone SVG picture.
//
// Column p of the unit gets one stack. Its letter probabilities are the report's motif
// matrix entries (percent) divided by 100 and by the column's sum: the sum is below 100
// when copies hold characters outside the alphabet, and those are left out, so every
// column describes the alphabet letters it holds. The stack height is the column's
// information content in bits, log2 A - H with H = -sum_a q_a log2 q_a (0 log 0 = 0), no
// small-sample correction (the matrix already holds one pseudocount per letter). Letter a
// takes the height q_a x information; letters are stacked by probability, the largest on
// top, equal probabilities with the earlier letter of the alphabet order higher.
// A column whose sum is not a positive number gets an empty stack. Letters are stretched to
// the column width, but for I, which keeps two fifths of it so that it reads as a letter.
//
// Colours: DNA A green, C blue, G orange, T red. Protein by chemical class: acidic D E
// red; basic H K R blue; polar S T Y C G green; amides N Q purple; hydrophobic
// A V L I M F W P black.
#include <string>
#include <vector>

namespace kelvor {

struct LogoLetter {
  int letter;          // letter number, alphabet order of the matrix
  double probability;  // q_a, normalised in its column
  double bottom;       // bits above the axis where the letter starts
  double height;       // bits: probability x the column's information
};

struct LogoColumn {
  double information = 0.0;         // bits, 0 .. log2 A
  std::vector<LogoLetter> letters;  // all A letters, bottom to top
};

// The stacks of a motif matrix of A rows (letters) by W columns, in percent.
std::vector<LogoColumn> logoColumns(const std::vector<double>& motifMatrix, int A, int W);

// The fill colour (#rrggbb) of letter a.
std::string letterColour(int a, int SequenceType);

// The whole SVG document of the stacks: y axis in bits from 0 to log2 A with ticks,
// column numbers 1 .. W under the stacks.
std::string logoSvg(const std::vector<LogoColumn>& columns, int SequenceType);

}  // namespace kelvor
