/*
 * Builds small chains from literal sequence lines, lets tests place segments or script random
 * draws by hand, and checks or compares the resulting states. The chain helpers share one layout:
 * a segment is a start, a copy number and a row of gap entries padded with -1, where copies are
 * one more than gaps in use. Changing current segments ends in a recount, so the running totals
 * match what was placed. A second group runs the real executable through the shell, with its
 * output caught in a temporary folder and read back as strings.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <algorithm>
#include <sstream>

#include "data/segment.h"

RunParameters testParameters(int N, int W, int M, int G, int SequenceType, double Epsilon_1, double Epsilon_2) {
  RunParameters run;
  run.SequenceType = SequenceType;
  run.SequenceNumber = N;
  run.PatterWidth = W;
  run.MaximumCopyNumber = M;
  run.MaximumGapLength = G;
  run.Epsilon_1 = Epsilon_1;
  run.Epsilon_2 = Epsilon_2;
  run.IterationNumber = 1;
  // Comes last so that it works on the fields set above; a field changed afterwards would not be
  // taken into account here.
  fixRunConstants(run);
  return run;
}

Chain testChain(const std::vector<std::string>& lines, int W, int M, int G, int SequenceType, unsigned int seed,
                double Epsilon_1, double Epsilon_2) {
  const RunParameters run =
      testParameters(static_cast<int>(lines.size()), W, M, G, SequenceType, Epsilon_1, Epsilon_2);
  return makeChain(std::make_shared<const DataSet>(makeDataSet(run, lines)), seed, StartKernel::scalar);
}

// Fills in seed, best state, move counters and stream; scores, trace, rungs and swaps keep their
// defaults, so the result stands for one chain without history.
ChainRun runOf(const Chain& chain, unsigned int seed) {
  ChainRun run;
  run.chains.resize(1);
  ChainResult& result = run.chains[0];
  result.seed = seed;
  result.best = chain.best;
  for (int m = 0; m < kMoveKinds; ++m) {
    result.moveTried[m] = chain.state.moveTried[m];
    result.moveAccepted[m] = chain.state.moveAccepted[m];
  }
  result.stream = chain.state.stream;
  return run;
}

ReportModel reportOf(const Chain& chain, double runtime, const std::vector<std::string>& names, bool fasta) {
  SequenceFile input;
  input.names = names;
  // Fills up missing names by position: with names {"a"} and N = 3 the report gets a, seq2, seq3.
  for (int j = static_cast<int>(names.size()); j < chain.data->N; ++j) input.names.push_back("seq" + std::to_string(j + 1));
  RunOptions options;
  options.fasta = fasta;
  return makeReportModel(*chain.data, runOf(chain), input, options, runtime);
}

// Stops at the first broken rule of the lowest-numbered sequence. The copy number's range is
// tested before the loops, because they use cn to split the entries into used gaps and padding.
std::string segmentInvariantViolation(const Chain& chain) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  for (int j = 0; j < data.N; ++j) {
    const int* gaps = gapsOf(data, state, j);
    const int cn = state.copyNumber[j], count = data.gapCount(j);
    std::ostringstream where;
    where << "sequence " << j << ": ";
    if (cn < 1 || cn > data.M) return where.str() + "copy number out of range";
    if (cn != getCopyNumber(gaps, count)) return where.str() + "copy number disagrees with gaps";
    for (int g = 0; g < cn - 1; ++g)
      if (gaps[g] < 0 || gaps[g] > data.G) return where.str() + "gap out of range";
    for (int g = cn - 1; g < count; ++g)
      if (gaps[g] != -1) return where.str() + "entry behind the last gap is not -1";
    // One past the segment's last letter. Start 4, three copies of width 5 and gaps 2 and 0 give 4
    // + 15 + 2 = 21, which still fits a line of 21 letters.
    const long long end = static_cast<long long>(state.segmentStart[j]) + cn * data.W + getGapNumber(gaps, count);
    if (state.segmentStart[j] < 0 || end > data.sequenceLength[j]) return where.str() + "segment outside its line";
  }
  return "";
}

// The padding is included, so the length is 2 + gapCount(j) whatever the copy number, for example
// {4, 3, 2, 0, -1}.
std::vector<int> segmentOf(const Chain& chain, int j) {
  std::vector<int> segment{chain.state.segmentStart[j], chain.state.copyNumber[j]};
  const int* gaps = gapsOf(*chain.data, chain.state, j);
  for (int g = 0; g < chain.data->gapCount(j); ++g) segment.push_back(gaps[g]);
  return segment;
}

TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kelvor_test_XXXXXX";
  // mkdtemp replaces the six X in place, so it needs a writable, null-terminated buffer, and the
  // final path is read back from it.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path = buffer.data();
}

TemporaryFolder::~TemporaryFolder() { std::filesystem::remove_all(path); }

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int runShell(const std::string& command, int timeoutSeconds) {
  // After the time limit timeout sends TERM, then KILL five seconds later if the command is still
  // running, so a call can last up to about timeoutSeconds + 5.
  const std::string wrapped =
      "timeout -k 5 " + std::to_string(timeoutSeconds) + " sh -c " + shellQuote(command);
  const int raw = std::system(wrapped.c_str());
  if (!WIFEXITED(raw)) return -1;
  const int status = WEXITSTATUS(raw);
  // timeout exits with 124 when the limit was reached and 137 (128 + 9) after KILL. A command that
  // exits with either number itself is reported as -1 too.
  return status == 124 || status == 137 ? -1 : status;
}

ProcessResult runKelvor(const std::vector<std::string>& arguments, const std::string& dir, int timeoutSeconds) {
  const TemporaryFolder scratch;
  // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) about " " + std::string&&.
  std::string command = "cd " + shellQuote(dir) + " && exec " + shellQuote(KELVOR_BINARY);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += shellQuote(argument);
  }
  command += " >";
  command += shellQuote(scratch / "out");
  command += " 2>";
  command += shellQuote(scratch / "err");
  command += " </dev/null";
  const int status = runShell(command, timeoutSeconds);
  // Both files are read into the result before scratch goes out of scope and deletes them.
  return {status, readFile(scratch / "out"), readFile(scratch / "err")};
}

// A file that cannot be opened gives an empty string, the same as an empty file.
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

// gaps may hold at most gapCount(j) entries. With {2, 0} and three entries the row becomes 2, 0,
// -1 and the copy number 3.
void placeSegment(Chain& chain, int j, int start, const std::vector<int>& gaps) {
  int* entries = gapsOf(*chain.data, chain.state, j);
  for (int g = 0; g < chain.data->gapCount(j); ++g) entries[g] = g < static_cast<int>(gaps.size()) ? gaps[g] : -1;
  chain.state.segmentStart[j] = start;
  chain.state.copyNumber[j] = static_cast<int>(gaps.size()) + 1;
  // Must follow the writes above, since the totals are counted from the segments.
  recountTotals(chain);
}

// best needs one pair for each of the N sequences. The best score and information stay as they
// were.
void setBestSegments(Chain& chain, const std::vector<std::pair<int, std::vector<int>>>& best) {
  for (int j = 0; j < chain.data->N; ++j) {
    chain.best.bestSegmentStart[j] = best[j].first;
    chain.best.bestCopyNumber[j] = static_cast<int>(best[j].second.size()) + 1;
    // The gaps of all sequences lie in one flat array, and gapOffset[j] is where sequence j's
    // entries begin.
    int* gaps = chain.best.bestGapLengths.data() + chain.data->gapOffset[j];
    for (int g = 0; g < chain.data->gapCount(j); ++g)
      gaps[g] = g < static_cast<int>(best[j].second.size()) ? best[j].second[g] : -1;
  }
}

void recountTotals(Chain& chain) { recountTotals(*chain.data, chain.state); }

Chain onBothStrands(Chain chain) {
  // The chain's data set is shared and const, so the change is made on a copy and other chains
  // holding the original are unaffected.
  auto data = std::make_shared<DataSet>(*chain.data);
  data->parameters.strands = 2;
  data->strands = 2;
  // Cleared first so that reverseCodes stays parallel to codes even if it was already filled.
  data->reverseCodes.clear();
  for (const std::vector<std::uint8_t>& code : data->codes) data->reverseCodes.push_back(reverseComplementCodes(code));
  chain.data = data;
  return chain;
}

void placeStrandSegment(Chain& chain, int j, int strand, int start, const std::vector<int>& gaps) {
  // Set before placeSegment, which ends by recounting the totals of the whole state.
  chain.state.strand[j] = strand;
  placeSegment(chain, j, start, gaps);
}

RandomStream scriptedStream(const std::vector<int>& values, unsigned int padSeed) {
  // Draw k adds table[k] (already overwritten by draw k - 3 when k >= 3) into table[k + 3].
  std::vector<std::uint32_t> wanted;
  for (int v : values) wanted.push_back(static_cast<std::uint32_t>(v));
  // Padding fills the 28 slots, so together with the three zeros all 31 table entries are defined.
  RandomStream pad = seedStream(padSeed);
  while (wanted.size() < 28) wanted.push_back(static_cast<std::uint32_t>(nextRandom(pad)));
  RandomStream stream{};
  for (int k = 0; k < 3; ++k) stream.table[k] = 0;
  for (int k = 0; k < 28; ++k) {
    const std::uint32_t before = k < 3 ? 0u : 2u * wanted[k - 3];
    // Table entries hold twice the value drawn, so the entry must be the doubled value less what
    // the draw will add. For values 5, 0, 0, 3, table[3] is 10 and table[6] is 6 - 10; draw 3 adds
    // 10, giving 6 and so 3. Unsigned arithmetic lets the negative difference wrap and cancel.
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

// The streams are taken by value, so the caller's do not advance. 62 draws go twice round the 31
// table entries.
bool sameStream(RandomStream first, RandomStream second) {
  for (int k = 0; k < 62; ++k)
    if (nextRandom(first) != nextRandom(second)) return false;
  return true;
}

// Tries the 10001 possible uniform draws in order and returns the smallest match, or -1 when value
// cannot be drawn; -1 must not be passed on to scriptedStream.
int valueForRandomab(int a, int b, int value) {
  for (int r = 0; r <= 10000; ++r)
    if (randomabFromUniform(a, b, uniformFromValue(r)) == value) return r;
  return -1;
}

std::string gzipMember(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // One call has to finish the stream, which is why the buffer was sized from deflateBound with
  // room to spare.
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A final newline adds no empty line, while blank lines inside are kept: "a\n\nb\n" gives a, an
// empty line and b.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// NaN compares unequal to itself, so two runs that both left NaN would otherwise count as
// different.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

void expectSameChains(const ChainRun& got, const ChainRun& want) {
  // The size assertions guard the indexing that follows; a failed one leaves this function, but
  // the calling test continues.
  ASSERT_EQ(got.chains.size(), want.chains.size());
  EXPECT_EQ(got.reported, want.reported);
  for (std::size_t k = 0; k < want.chains.size(); ++k) {
    SCOPED_TRACE("chain " + std::to_string(k));
    const ChainResult &a = got.chains[k], &b = want.chains[k];
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.best.maxLogPosterior, b.best.maxLogPosterior);
    EXPECT_EQ(a.best.bestSegmentStart, b.best.bestSegmentStart);
    EXPECT_EQ(a.best.bestCopyNumber, b.best.bestCopyNumber);
    EXPECT_EQ(a.best.bestGapLengths, b.best.bestGapLengths);
    EXPECT_TRUE(sameNumber(a.best.informationPerParameter, b.best.informationPerParameter));
    for (int m = 0; m < kMoveKinds; ++m) {
      EXPECT_EQ(a.moveTried[m], b.moveTried[m]) << "move " << m;
      EXPECT_EQ(a.moveAccepted[m], b.moveAccepted[m]) << "move " << m;
    }
    EXPECT_TRUE(sameStream(a.stream, b.stream));
    EXPECT_EQ(a.scores.iterations, b.scores.iterations);
    EXPECT_EQ(a.scores.first, b.scores.first);
    EXPECT_EQ(a.scores.step, b.scores.step);
    EXPECT_EQ(a.scores.kept, b.scores.kept);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    for (std::size_t t = 0; t < b.trace.size(); ++t) {
      const TraceRow &x = a.trace[t], &y = b.trace[t];
      // One assertion per row ends the comparison at the first differing row, rather than
      // reporting each later row too.
      ASSERT_TRUE(x.iteration == y.iteration && x.logPosterior == y.logPosterior &&
                  x.maxLogPosterior == y.maxLogPosterior && x.totalCopies == y.totalCopies &&
                  x.totalGaps == y.totalGaps && sameNumber(x.information, y.information))
          << "trace row " << t;
    }
    EXPECT_EQ(a.rung, b.rung);
    ASSERT_EQ(a.rungs.size(), b.rungs.size());
    for (std::size_t r = 0; r < b.rungs.size(); ++r) {
      EXPECT_EQ(a.rungs[r].seed, b.rungs[r].seed);
      EXPECT_EQ(a.rungs[r].maxLogPosterior, b.rungs[r].maxLogPosterior);
    }
    ASSERT_EQ(a.swaps.size(), b.swaps.size());
    for (std::size_t p = 0; p < b.swaps.size(); ++p) {
      EXPECT_EQ(a.swaps[p].proposed, b.swaps[p].proposed);
      EXPECT_EQ(a.swaps[p].accepted, b.swaps[p].accepted);
    }
  }
}
