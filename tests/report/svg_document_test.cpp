/*
 * Checks how text is made fit for SVG markup and how a whole SVG document is cut down for placing
 * inside another page.
 */
#include "report/svg_document.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvor;

TEST(MarkupText, EscapesMarkupAndReplacesWhatAParserRefuses) {
  struct Case {
    std::string text, safe;
  };
  // Each refused byte gives its own question mark: the three bytes of the surrogate become three.
  // A tab passes, while bell and delete do not.
  const Case cases[] = {
      {"plain name_1.fa", "plain name_1.fa"},
      {"<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;"},
      {"caf\xc3\xa9 \xce\xb1\xce\xb2 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xce\xb1\xce\xb2 \xf0\x9f\x98\x80"},  // valid UTF-8
      {"bad\xff\xc3", "bad??"},                  // a stray byte and a cut-off sequence
      {"\xc0\xaf overlong", "?? overlong"},      // an overlong '/'
      {"\xed\xa0\x80 surrogate", "??? surrogate"},
      {"tab\tbell\x07\x7f", "tab\tbell??"},
  };
  for (const Case& t : cases) EXPECT_EQ(markupText(t.text), t.safe) << t.text;
}

TEST(InlineSvg, DropsTheDeclarationAndNamespaceOnly) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\">\n</svg>\n";
  EXPECT_EQ(inlineSvg(document), "<svg width=\"2\">\n</svg>\n");
  // With neither part to drop, the text comes back unchanged.
  EXPECT_EQ(inlineSvg("<svg width=\"2\"/>"), "<svg width=\"2\"/>");
}
