#include "driver/escaped_messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace kelvor;

// Control bytes become \xHH text; line feeds, printable ASCII and well-formed UTF-8 that is not
// a C1 control pass as they are.
TEST(EscapedMessages, ControlBytesBecomeText) {
  struct Case {
    std::string text, escaped;
  };
  for (const Case& t : {
           Case{"FASTA record 1 'chr1' (line 1)\n", "FASTA record 1 'chr1' (line 1)\n"},
           Case{"\x1b]0;title\a", "\\x1b]0;title\\x07"},
           Case{"tab\there\r\x7f", "tab\\x09here\\x0d\\x7f"},
           Case{"\x01\x1f ", "\\x01\\x1f "},
           Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xac", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xac"},
           Case{"\xc2\x9b" "31m \xc2\xa0", "\\xc2\\x9b31m \xc2\xa0"},  // CSI as U+009B; a no-break space
           Case{"\x9b" "31m", "\\x9b31m"},                               // CSI of an 8-bit terminal
           Case{"cut \xe2\x82", "cut \\xe2\\x82"},                      // a sequence cut short
           Case{"\xc3(", "\\xc3("},
           Case{"", ""},
       }) {
    SCOPED_TRACE(testing::PrintToString(t.text));
    EXPECT_EQ(escapedControls(t.text), t.escaped);
  }
}

// A stream over the buffer writes what escapedControls gives, whether the text comes whole or
// a character at a time.
TEST(EscapedMessages, TheBufferEscapesWhatAStreamWrites) {
  std::ostringstream target;
  EscapingBuffer buffer(target.rdbuf());
  std::ostream err(&buffer);
  err << "KELVOR: record '" << std::string("a\x1b[2Jb") << "'" << '\a' << 42 << std::endl;
  EXPECT_TRUE(err.good());
  EXPECT_EQ(target.str(), "KELVOR: record 'a\\x1b[2Jb'\\x0742\n");
}
