#include "driver/named_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/run_error.h"

using namespace kelvor;

namespace {

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += unit;
  return text;
}

}  // namespace

// The type is decided on the share of A, C, G, T, U and N among the letters: at least 90%
// is DNA, at most 60% protein, between them (or no letter) is refused with a hint.
TEST(NamedForm, DecidesTheTypeFromTheLetters) {
  struct Case {
    std::string what;
    std::vector<std::string> sequences;
    int type;                            // -1: refused
    std::vector<std::string> mentions;   // in the note or the refusal
  };
  // A protein of natural composition (about a quarter of its letters are A, C, G, T or N).
  const std::string protein = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEG";
  for (const Case& t : {
           Case{"DNA", {"ACGTTGCAATGCAATGCAAG", "TTGCAAATGC"}, 0, {"--type=dna", "100.0%"}},
           Case{"soft-masked DNA with N", {"acgtNNNNacgtACGTTTGA", "ggccaattNN"}, 0, {"--type=dna"}},
           Case{"DNA with a few ambiguity codes", {repeated("ACGTACGTAR", 10)}, 0, {"--type=dna", "90.0%"}},
           Case{"RNA-like", {"ACGUUGCAAUGCAAUGCAAG", "UUGCAAAUGC"}, 0, {"--type=dna", "the 7 U", "write RNA with T"}},
           Case{"protein", {protein, "MSDEQKRLLAEHW"}, 1, {"--type=protein", "only"}},
           Case{"protein with X and *", {protein + "XXXX*", "ACDEFGHIKLMNPQRSTVWY"}, 1, {"--type=protein"}},
           Case{"collagen-like (G, P and A rich)", {repeated("GPAGPPGEKGDQ", 8)}, 1, {"--type=protein"}},
           Case{"ambiguous: 75%", {repeated("ACGTACGTACGTEEFF", 4), "ACGE"}, -1,
                {"cannot tell DNA from protein", "75.0%", "--type=dna or --type=protein"}},
           Case{"just above the protein bound", {repeated("ACGTACEFIL", 6) + "A"}, -1, {"cannot tell"}},
           Case{"no letters", {"1234--", "...."}, -1, {"no letters", "--type=dna or --type=protein"}},
       }) {
    SCOPED_TRACE(t.what);
    std::string said;
    int type = -1;
    try {
      const TypeDecision decision = decideSequenceType(t.sequences);
      type = decision.sequenceType;
      said = decision.note;
    } catch (const RunError& error) {
      said = error.what();
    }
    EXPECT_EQ(type, t.type) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    for (const std::string& part : t.mentions) EXPECT_NE(said.find(part), std::string::npos) << said;
  }
}

TEST(NamedForm, FastaIsTheInputThatBeginsWithAHeader) {
  for (const auto& [text, fasta] : std::vector<std::pair<std::string, bool>>{
           {">a\nACGT\n", true}, {"\n\r\n  >a\nACGT\n", true}, {"ACGT\n>a\nACGT\n", false}, {"", false},
           {"ACGT", false}, {"\n\n", false}}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(looksLikeFasta(text), fasta);
  }
}
