#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
  std::string command = "cd " + quote(dir) + " && " + quote(KELVOR_BINARY);
  for (const std::string& argument : arguments) command += " " + quote(argument);
  command += " >" + quote(scratch + "/out") + " 2>" + quote(scratch + "/err") + " </dev/null";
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
