#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <sstream>

#include "data/segment.h"
#include "driver/command_line.h"

SamplerState makeState(const std::vector<std::string>& lines, int W, int M, int G, int SequenceType,
                       unsigned int seed, double Epsilon_1, double Epsilon_2) {
  RunParameters run;
  run.SequenceType = SequenceType;
  run.SequenceNumber = static_cast<int>(lines.size());
  run.PatterWidth = W;
  run.MaximumCopyNumber = M;
  run.MaximumGapLength = G;
  run.Epsilon_1 = Epsilon_1;
  run.Epsilon_2 = Epsilon_2;
  run.IterationNumber = 1;
  fixRunConstants(run);
  return setUpState(run, lines, seed);
}

std::string segmentInvariantViolation(const SamplerState& state) {
  for (int j = 0; j < state.N; ++j) {
    const int* gaps = gapsOf(state, j);
    const int cn = state.copyNumber[j];
    std::ostringstream where;
    where << "sequence " << j << ": ";
    if (cn < 1 || cn > state.M) return where.str() + "copy number out of range";
    if (cn != getCopyNumber(gaps, state.M - 1)) return where.str() + "copy number disagrees with gaps";
    for (int g = 0; g < cn - 1; ++g)
      if (gaps[g] < 0 || gaps[g] > state.G) return where.str() + "gap out of range";
    for (int g = cn - 1; g < state.M - 1; ++g)
      if (gaps[g] != -1) return where.str() + "entry behind the last gap is not -1";
    const long long end = static_cast<long long>(state.segmentStart[j]) + cn * state.W + getGapNumber(gaps, state.M - 1);
    if (state.segmentStart[j] < 0 || end > state.sequenceLength[j]) return where.str() + "segment outside its line";
  }
  return "";
}

namespace {
std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

ProcessResult runKelvor(const std::vector<std::string>& arguments, const std::string& dir) {
  const std::string scratch = temporaryDirectory();
  std::string command = "cd ";
  command += quote(dir);
  command += " && ";
  command += quote(KELVOR_BINARY);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += quote(argument);
  }
  command += " >";
  command += quote(scratch + "/out");
  command += " 2>";
  command += quote(scratch + "/err");
  command += " </dev/null";
  const int raw = std::system(command.c_str());
  ProcessResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(scratch + "/out"), readFile(scratch + "/err")};
  std::system(("rm -rf " + quote(scratch)).c_str());
  return result;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string temporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kelvor_test_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data());
}

void placeSegment(SamplerState& state, int j, int start, const std::vector<int>& gaps) {
  int* entries = gapsOf(state, j);
  for (int g = 0; g < state.M - 1; ++g) entries[g] = g < static_cast<int>(gaps.size()) ? gaps[g] : -1;
  state.segmentStart[j] = start;
  state.copyNumber[j] = static_cast<int>(gaps.size()) + 1;
  recountTotals(state);
}

void recountTotals(SamplerState& state) {
  std::fill(state.columnTotals.begin(), state.columnTotals.end(), 0);
  state.totalCopies = 0;
  state.totalGaps = 0;
  for (int j = 0; j < state.N; ++j) {
    countSegment(state, j, +1);
    state.totalCopies += state.copyNumber[j];
    state.totalGaps += getGapNumber(gapsOf(state, j), state.M - 1);
  }
}

RandomStream scriptedStream(const std::vector<int>& values, unsigned int padSeed) {
  // Draw k adds table[k] (already overwritten by draw k - 3 when k >= 3) into table[k + 3].
  std::vector<std::uint32_t> wanted;
  for (int v : values) wanted.push_back(static_cast<std::uint32_t>(v));
  RandomStream pad = seedStream(padSeed);
  while (wanted.size() < 28) wanted.push_back(static_cast<std::uint32_t>(nextRandom(pad)));
  RandomStream stream{};
  for (int k = 0; k < 3; ++k) stream.table[k] = 0;
  for (int k = 0; k < 28; ++k) {
    const std::uint32_t before = k < 3 ? 0u : 2u * wanted[k - 3];
    stream.table[k + 3] = static_cast<std::int32_t>(2u * wanted[k] - before);
  }
  stream.front = 3;
  stream.rear = 0;
  return stream;
}

RandomStream advancedStream(RandomStream stream, int draws) {
  for (int k = 0; k < draws; ++k) nextRandom(stream);
  return stream;
}

bool sameStream(RandomStream first, RandomStream second) {
  for (int k = 0; k < 62; ++k)
    if (nextRandom(first) != nextRandom(second)) return false;
  return true;
}

int valueForRandomab(int a, int b, int value) {
  for (int r = 0; r <= 10000; ++r)
    if (randomabFromUniform(a, b, uniformFromValue(r)) == value) return r;
  return -1;
}

std::string gzipMember(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}
