/*
 * Recognises gzip data by its first bytes and inflates it in memory through zlib. The decoder runs
 * in a loop over a fixed output buffer, and each pass sorts zlib's status into going on, starting
 * the next member, returning the text or throwing.
 */
#include "data/gzip_input.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "data/run_error.h"
#include "data/sequence_input.h"

namespace kelvor {

bool isGzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

namespace {

// Ties zlib's state to a scope, so that it is released on the throws of gunzipText too. Copying is
// deleted because two copies would end the same state twice.
struct Inflater {
  z_stream stream{};
  Inflater() {
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, whose checksum it
    // verifies.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw RunError("cannot start the gzip decoder (zlib)");
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

std::string gunzipText(const std::string& bytes, const std::string& path) {
  const std::string what = "the gzip-compressed input file '" + path + "'";
  Inflater inflater;
  z_stream& stream = inflater.stream;
  std::string text;
  char buffer[1 << 16];
  std::size_t consumed = 0;
  while (true) {
    // avail_in is a uInt, so larger input is passed in several pieces.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - consumed, UINT_MAX);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
    stream.avail_in = static_cast<uInt>(chunk);
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    // avail_in now holds what zlib left unread: a chunk of 100 with 30 left advances consumed by
    // 70, where the next pass resumes.
    consumed += chunk - stream.avail_in;
    text.append(buffer, sizeof buffer - stream.avail_out);
    // Tested after every buffer, so text exceeds the limit by at most one buffer before decoding
    // stops.
    if (text.size() > kMaxInputBytes)
      throw RunError(what + " holds more than " + std::to_string(kMaxInputBytes) + " bytes of text");
    if (status == Z_STREAM_END) {
      if (consumed == bytes.size()) return text;
      // A further member must start with the magic bytes; a single leftover byte is too short to
      // pass and is refused.
      if (!isGzip(bytes.substr(consumed, 2)))
        throw RunError(what + " has " + std::to_string(bytes.size() - consumed) +
                       " bytes of data after the end of its gzip stream");
      if (inflateReset(&stream) != Z_OK) throw RunError("cannot restart the gzip decoder (zlib)");
    } else if (status == Z_BUF_ERROR || (status == Z_OK && consumed == bytes.size() && stream.avail_out != 0)) {
      // Z_OK with all input read and room left in the buffer means no output is pending, yet the
      // end was not reached. A full buffer may still hide pending output, so that case takes
      // another pass.
      throw RunError(what + " is truncated (the gzip stream ends early)");
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK) {
      throw RunError(what + " is corrupt: " + (stream.msg != nullptr ? stream.msg : "invalid gzip data"));
    }
  }
}

}  // namespace kelvor
