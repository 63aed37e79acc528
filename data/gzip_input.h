#pragma once
// Input compressed with gzip, recognised by its content (the magic bytes 1f 8b), not by
// the file name. Several gzip members one after another (as bgzip and `cat a.gz b.gz`
// write them) are one text.
#include <string>

namespace kelvor {

// True when bytes begin with the gzip magic bytes 1f 8b.
bool isGzip(const std::string& bytes);

// The decompressed text of bytes (which isGzip accepts). Throws RunError naming path for
// a corrupt or truncated stream and for data after the last member.
std::string gunzipText(const std::string& bytes, const std::string& path);

}  // namespace kelvor
