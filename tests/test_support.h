#pragma once
// Shared fixtures: small chains built by hand, whole runs of the real executable, folders
// that remove themselves.
#include <string>
#include <utility>
#include <vector>

#include "model/chain.h"
#include "report/report_model.h"
#include "sampler/chains.h"

using namespace kelvor;

// The parameters of a run over N sequences; IterationNumber 1, RunningMode 0, the run
// constants fixed.
RunParameters testParameters(int N, int W, int M, int G, int SequenceType = 0, double Epsilon_1 = 0.5,
                             double Epsilon_2 = 0.5);

// A chain over the given lines after set-up with seed (scalar kernel).
Chain testChain(const std::vector<std::string>& lines, int W, int M, int G, int SequenceType = 0,
                unsigned int seed = 1, double Epsilon_1 = 0.5, double Epsilon_2 = 0.5);

// The chain with its data set's parameters changed by change (a copy of the data set, the
// chain's state and best state kept; its temperature follows the parameters').
template <typename Change>
Chain withParameters(Chain chain, Change&& change) {
  auto data = std::make_shared<DataSet>(*chain.data);
  change(data->parameters);
  chain.state.temperature = data->parameters.temperature;
  chain.data = data;
  return chain;
}

// The run of the chain alone, as the report takes it (the chain's seed given as seed).
ChainRun runOf(const Chain& chain, unsigned int seed = 1);

// The report model of that run; names default to seq1, seq2, ...
ReportModel reportOf(const Chain& chain, double runtime = 0.0, const std::vector<std::string>& names = {},
                     bool fasta = false);

// Checks the segment invariants of every sequence; returns "" or what is broken.
std::string segmentInvariantViolation(const Chain& chain);

// Sets sequence j's segment to start at `start` with the given gaps in use (the rest -1)
// and recounts the running totals of the whole state.
void placeSegment(Chain& chain, int j, int start, const std::vector<int>& gaps);

// Sets the chain's best state to the given segments: (start, gaps in use) per sequence.
void setBestSegments(Chain& chain, const std::vector<std::pair<int, std::vector<int>>>& best);

// Recomputes columnTotals, totalCopies and totalGaps from the segments, from scratch.
void recountTotals(Chain& chain);

// The chain on a copy of its data set where a segment may lie on either strand
// (--strands=both), its segments still on the strand as given.
Chain onBothStrands(Chain chain);

// Sets sequence j's segment as placeSegment does, on `strand` (its start and gaps read there).
void placeStrandSegment(Chain& chain, int j, int strand, int start, const std::vector<int>& gaps);

// Sequence j's segment as {start, copies, gap entries...}.
std::vector<int> segmentOf(const Chain& chain, int j);

// Four DNA lines (67, 65, 61 and 58 letters) with three or four copies of TGCAA between random
// flanks.
inline const std::vector<std::string> kPlantedTgcaaLines = {
    "CACTCTACGCTCAATACCACTGGAAAATGCAATATGCAATGCAAATATTTCATTTACATACTCAGCG",
    "TCCCGCCGTCGGACTCAGGCAACGTCACTGCAATTGCAAATGCAATTTGCATTTTGTTGGCTAGG",
    "GGATTGTCGCGAAGATAACCTGCAAGTGCAATCTGCAAGGTCACTTAGACCTAATCGGCAT",
    "ATTGGCCTAAGGCTTCAAGTGCAATGCAAATGCAACCGGATTACGGACTTTCAGGCAT"};

// A folder of its own under TMPDIR (or /tmp), removed with everything in it at the end of
// its scope.
struct TemporaryFolder {
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct ProcessResult {
  int status;  // exit status; -1 when the run was killed (by the timeout too)
  std::string out;
  std::string err;
};

// Runs the built KELVOR with arguments (shell-quoted here) in directory dir, standard input
// from /dev/null, stopped after timeoutSeconds.
ProcessResult runKelvor(const std::vector<std::string>& arguments, const std::string& dir = ".",
                        int timeoutSeconds = 60);

// Runs a shell command, stopped after timeoutSeconds; its exit status (-1 when killed).
int runShell(const std::string& command, int timeoutSeconds = 60);

// The lines of text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// text in single quotes for the shell.
std::string shellQuote(const std::string& text);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A stream whose next values are exactly `values` (at most 28, each in 0 .. 2^31 - 1),
// followed by further values from the stream seeded with `padSeed`.
RandomStream scriptedStream(const std::vector<int>& values, unsigned int padSeed = 7);

// The stream after `draws` more values.
RandomStream advancedStream(RandomStream stream, int draws);

// True when both streams give the same next values.
bool sameStream(RandomStream first, RandomStream second);

// Checks (gtest expectations) that two runs of chains left the same results: per chain its
// seed, best state and score, information, move counters, stream, score history, trace, and
// with ladders the rung, every rung and the swaps; the processor times aside.
void expectSameChains(const ChainRun& got, const ChainRun& want);

// A stream value r whose uniform draw (r mod 10001) / 10000 gives randomab(a, b) == value.
int valueForRandomab(int a, int b, int value);

// One gzip member holding text, as gzip(1) writes it.
std::string gzipMember(const std::string& text);
