#pragma once
// The report model: everything the writers of a run's outputs need, made once from the data
// set and the chains after the run. Every writer (the text report, the interchange files, the
// pictures, the traces, the chains' lines on standard error) is a function of it alone.
//
// The best state is the reported chain's; the motif and background are re-estimated from
// it (model/leave_one_out.h with no sequence left out); each copy gets its log-odds score
// sum_p ln(motif / background) and an empirical p-value against randomScoreCount random units
// drawn from the background with the reported chain's stream, continued where its run ended
// (the chain's state is left as it was).
#include <ctime>
#include <string>
#include <vector>

#include "data/chain_state.h"
#include "data/data_set.h"
#include "data/run_parameters.h"
#include "data/sequence_input.h"
#include "sampler/chains.h"
#include "report/width_scan.h"
#include "significance/significance.h"

namespace kelvor {

constexpr int randomScoreCount = 100000;

struct CopyRecord {
  int sequence;  // 0-based
  int copy;      // 1-based
  int offset;    // 0-based position of the copy's first letter
  std::string letters;
  double score;
  double pValue;  // percent
};

struct ChainLine {
  unsigned int seed;
  double maxLogPosterior;
};

// A ladder of tempered chains (--rungs): its rungs, the rung its best state is from, and
// the swaps of each adjacent pair.
struct LadderLine {
  int rung = 0;
  std::vector<RungResult> rungs;
  std::vector<SwapCount> swaps;
};

// The chains' convergence over the second half of their iterations (several chains only;
// with ladders, their cold chains).
struct ConvergenceSummary {
  bool enoughIterations = false;  // at least kFewestIterations
  int iterations = 0;             // per chain
  int step = 1;                   // the statistics read every step-th iteration of the second half
  double rHat = 0.0, ess = 0.0;   // split rank-normalised R-hat and bulk ESS of logPosterior
  long long draws = 0;            // the draws ESS counts
  int reached = 0;                // chains whose best score is the reported one's, within kSameScore
};

// A chain's best score counts as the run's best within this many log units (a posterior
// ratio of 1.000001): equal states scored along different paths may differ in rounding.
constexpr double kSameScore = 1e-6;
// The split statistics need six draws in every half of every chain's second half.
constexpr int kFewestIterations = 24;

struct ReportModel {
  RunParameters parameters;
  RunOptions options;       // as given (the command line, the chains asked for, the search)
  long long startedAt = 0;  // when the run started, seconds since 1970-01-01 UTC (set by the driver)
  int N = 0, W = 0, A = 0;
  std::string inputFormat;         // "lines" or "fasta"
  std::vector<std::string> names;  // record names (seq1, seq2, ... in the line format)
  std::vector<int> sequenceLength;

  // The reported chain's best state: per sequence its start, copies and gap entries (the
  // gaps in use, then -1 end markers).
  unsigned int seed = 0;  // the reported chain's: a single run with it writes the same files
  // With --strands=both, bestStrand[j] is 1 for a segment on the reverse strand (else 0), and
  // every segment and copy is still given in the positions of the line as given, left to
  // right (its start the leftmost letter, its gaps and copies in that order; a copy's letters
  // as read on its strand); readingSegment gives the positions the sampler reads it in.
  std::vector<int> bestSegmentStart, bestCopyNumber, bestStrand;
  std::vector<std::vector<int>> bestGapLengths;
  int strands = 1;
  double maxLogPosterior = 0.0;
  double informationPerParameter = 0.0;
  int moveTried[kMoveKinds] = {0, 0, 0, 0, 0, 0};
  int moveAccepted[kMoveKinds] = {0, 0, 0, 0, 0, 0};
  double rates[kMoveKinds] = {0, 0, 0, 0, 0, 0};  // percent; NaN for a move never proposed
  double runtime = 0.0;                            // seconds of processor time

  std::vector<double> motifMatrix;  // A x W, percent, from the best state
  std::vector<double> background;   // A, percent
  std::vector<int> consensus;       // letter per column
  std::vector<CopyRecord> copies;

  std::vector<ChainLine> chains;  // with ladders: one per ladder, its best rung's seed and score
  int reportedChain = 0;
  int rungs = 1;                    // rungs per ladder; 1 without ladders
  double heat = 0.0;                // with ladders
  std::vector<LadderLine> ladders;  // with ladders: one per chain
  ConvergenceSummary convergence;
  Settling settling;  // with --iterations=auto: the rounds (parameters.IterationNumber is their count)
  std::vector<std::vector<TraceRow>> traces;  // per chain, when traced
  std::vector<std::string> warnings;  // the search warnings of standard error, for the pages
  std::vector<WidthRow> widthScan;  // with a width range only: every width's row, in order
  int chosenWidth = -1;             // the reported row of widthScan
  Significance significance;                  // with --null only (replicates 0 otherwise)
};

// The model of a finished run; run's traces move into it. runtime in seconds. Its segments,
// motif, copies and scores are those of the reported chain's best state, or of `shown` where
// given (a width scan's read state, analysis/width_choice.h); its chains' lines their own.
ReportModel makeReportModel(const DataSet& data, ChainRun run, const SequenceFile& input, const RunOptions& options,
                            double runtime, const BestState* shown = nullptr);

// The motif and background of a best state, every sequence counted.
ModelEstimate estimateBestModel(const DataSet& data, const BestState& best);

// Consensus letter of each column: the largest entry, ties to the earlier letter.
std::vector<int> consensusLetters(const std::vector<double>& motifMatrix, int A, int W);

// Log-odds scores of randomScoreCount random units (letters drawn from the background by
// uniform draws from stream), sorted ascending. Advances stream by randomScoreCount * W draws.
std::vector<double> randomUnitScores(const ModelEstimate& model, int A, int W, RandomStream& stream);

// Sequence j's reported segment in the positions the search reads it in (its strand's): start
// and gaps (copies - 1 entries).
void readingSegment(const ReportModel& report, int j, int& start, std::vector<int>& gaps);

// "+" or "-": the strand of sequence j's reported segment.
inline const char* strandSign(const ReportModel& report, int j) { return report.bestStrand[j] == 1 ? "-" : "+"; }

// 100 x the share of sorted scores strictly greater than score (multiples of 0.001).
double empiricalPValue(const std::vector<double>& sortedScores, double score);

// Seconds of processor time between two clock readings, at CLOCKS_PER_SEC ticks a second.
// The tick difference keeps clock_t's full width: a run of more than 2^32 ticks (about 71.6
// minutes at a million ticks a second) does not wrap.
double runtimeSeconds(std::clock_t start, std::clock_t end);

// seconds since 1970-01-01 as "YYYY-MM-DD HH:MM:SS UTC".
std::string utcDateText(long long seconds);

// A value "printed rounded": the integer part of value + 0.5, truncated toward zero.
long long printedRounded(double value);

}  // namespace kelvor
