/*
 * Checks the recognition and decompression of gzip data held in memory. gzipMember makes the
 * compressed bytes; gunzipText must give back the text, or throw a RunError whose message refusal
 * returns for searching.
 */
#include "data/gzip_input.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "test_support.h"

#include <string>

#include "data/run_error.h"

namespace {


std::string refusal(const std::string& bytes) {
  try {
    gunzipText(bytes, "in.gz");
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(GzipInput, RecognisedByItsMagicBytesOnly) {
  EXPECT_TRUE(isGzip(gzipMember("ACGT\n")));
  EXPECT_TRUE(isGzip("\x1f\x8b"));
  for (const std::string& text : {std::string(""), std::string("\x1f"), std::string(">seq\nACGT\n"),
                                  std::string("\x8b\x1f")})
    EXPECT_FALSE(isGzip(text)) << text;
}

TEST(GzipInput, DecompressesOneOrSeveralMembers) {
  // Longer than the decoder's 64 KiB output buffer, so several rounds are needed.
  std::string text;
  // 20000 records of 14 to 18 bytes make 348890 bytes, more than five times 65536.
  for (int k = 0; k < 20000; ++k) text += ">s" + std::to_string(k) + "\nACGTTGCA\r\n";
  EXPECT_EQ(gunzipText(gzipMember(text), "in.gz"), text);
  EXPECT_EQ(gunzipText(gzipMember(">a\nAC") + gzipMember("GT\n") + gzipMember(""), "in.gz"), ">a\nACGT\n");
}

TEST(GzipInput, RefusesDamagedStreams) {
  const std::string good = gzipMember(std::string(5000, 'A') + "CGT\n");
  std::string badCrc = good;
  // The 8-byte trailer holds the CRC-32 first and the length after it, so size - 6 is the third
  // CRC byte.
  badCrc[badCrc.size() - 6] ^= 0x55;  // inside the CRC-32 of the trailer
  std::string badData = good;
  // A gzip header without optional fields takes 10 bytes, so offset 12 lies in the compressed
  // data.
  badData[12] ^= 0xff;
  struct Case { std::string bytes, message; };
  for (const Case& t : {Case{good.substr(0, good.size() / 2), "'in.gz' is truncated"},
                        Case{good.substr(0, good.size() - 1), "'in.gz' is truncated"},
                        Case{badCrc, "'in.gz' is corrupt: incorrect data check"},
                        Case{badData, "'in.gz' is corrupt"},
                        Case{good + "trailing", "has 8 bytes of data after the end of its gzip stream"}}) {
    SCOPED_TRACE(t.message);
    EXPECT_NE(refusal(t.bytes).find(t.message), std::string::npos) << refusal(t.bytes);
  }
}
