// Fuzz target for a whole short run: see fuzz/run_input.h for the two forms of an input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/run_input.h"

namespace {

char scratchFolder[] = "/tmp/kelvor_fuzz_XXXXXX";

void removeScratch() {
  ::unlink((std::string(scratchFolder) + "/in.txt").c_str());
  ::rmdir(scratchFolder);
}

// The input file of every run of this process, in a folder of its own removed at exit.
const std::string& scratchInput() {
  static const std::string path = [] {
    if (mkdtemp(scratchFolder) == nullptr) std::abort();
    std::atexit(removeScratch);
    return std::string(scratchFolder) + "/in.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::runInput(data, size, scratchInput());
  return 0;
}
