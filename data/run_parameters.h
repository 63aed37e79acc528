#pragma once
// The run parameters (the nine numbers and two paths of the command line, the two constants
// the command line does not set, and the strands a segment may lie on) and the options beside
// them. Read-only for the whole run; every layer may read them.
#include <string>

namespace kelvor {

// The prior of a motif column: one pseudocount per letter, or (protein) the substitution
// mixture of data/column_prior.h (--motif-prior=substitution), or that mixture beside one
// pseudocount per letter (--motif-prior=mixed).
enum class MotifPrior { uniform, substitution, mixed };
constexpr MotifPrior kMotifPriors[] = {MotifPrior::uniform, MotifPrior::substitution, MotifPrior::mixed};

// Its value of --motif-prior.
constexpr const char* motifPriorName(MotifPrior prior) {
  return prior == MotifPrior::mixed ? "mixed" : prior == MotifPrior::substitution ? "substitution" : "uniform";
}

struct RunParameters {
  std::string InputFilePath;
  std::string OutputFilePath;
  int SequenceType = 0;       // 1: protein (20 letters); anything else: DNA (4 letters)
  int SequenceNumber = 0;     // N, sequences sampled
  int PatterWidth = 0;        // W, letters per repeat unit
  int MaximumCopyNumber = 0;  // M, copies per segment at most
  int MaximumGapLength = 0;   // G, letters between consecutive copies at most
  double Epsilon_1 = 0.0;     // prior factor per copy
  double Epsilon_2 = 0.0;     // prior factor per gap letter
  int IterationNumber = 0;
  int RunningMode = 0;        // 0: sample starts every iteration; 1: every 10th; else never
  double temperature = 1.0;
  double moveCdf[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
  MotifPrior motifPrior = MotifPrior::uniform;
  // --strands: 1, every segment on the strand as given; 2 (--strands=both, DNA only), each
  // sequence's segment on either strand, the two equally likely a priori.
  int strands = 1;
};

// Sets temperature to 1.0 and moveCdf to 0.2 added up in double arithmetic:
// 0.2, 0.4, 0.6000000000000001, 0.8, 1.0.
void fixRunConstants(RunParameters& parameters);

// How hard the sampler searches: the row of the search methods' table (sampler/search_method.h).
// plain: random single-copy starts, the location sampling and the structure moves. thorough:
// periodicity-guided starting states, and in every iteration an exact whole-segment update of
// every sequence in place of its location sampling (the structure moves and the phase shift as
// in plain).
enum class SearchMode { plain, thorough };

// The temperature step between neighbouring rungs of a ladder when --heat is not given.
constexpr double kDefaultHeat = 1.5;

// How the chains of a run are laid out and how they search: handed whole from the command
// line to the chains (sampler/chains.h), which alone read it.
struct SearchOptions {
  int chains = 1;   // --chains=K: K independent chains (ladders with rungs > 1), the best reported
  int threads = 0;  // --threads=T; 0: the number of cores; never more than the jobs
  SearchMode method = SearchMode::plain;  // --search=
  int rungs = 1;                          // --rungs=R: each chain a ladder of R tempered chains
  double heat = kDefaultHeat;             // --heat=L: rung r runs at temperature 1 + r L
  // --iterations=auto (the named form's default): IterationNumber iterations, then rounds that
  // double the count until the chains' best scores agree, up to a cap (sampler/settling.h).
  bool settle = false;
};

// The options (arguments that begin with "--"). An empty path asks for no file.
struct RunOptions {
  bool seedGiven = false;
  unsigned int seed = 0;  // as srand takes it; without --seed, the calendar time
  bool fasta = false;     // --fasta: records of a header and the lines up to the next header
  bool uppercase = false; // --uppercase: the sequences upper-cased before the run
  // --mask-lowercase: lower-case letters count as no letter (soft-masked stretches left out),
  // where the named form reads them as the letters they are; never with --uppercase.
  bool maskLowercase = false;
  bool quiet = false;     // --quiet: no progress lines
  std::string bedPath, gff3Path, memePath, jsonPath;  // --bed= --gff3= --meme= --json=
  std::string logoPath, tracePath, tracePlotPath;     // --logo= --trace= --trace-plot=
  std::string htmlPath, mapPath;                      // --html= --map=
  SearchOptions search;
  // PatterWidth given as MIN-MAX: every width from widthMin to widthMax is searched and the
  // best by the width criterion reported (PatterWidth is then widthMin); 0: a single width.
  int widthMin = 0, widthMax = 0;
  int nullReplicates = 0;  // --null=S: S shuffled replicates for the significance; 0: none
  int shuffleOrder = 0;    // --shuffle-order=k (with --null): k-lets kept by the shuffles; 0: the default
  std::string commandLine;  // the arguments as given, shell-quoted where needed, after "KELVOR"
};

}  // namespace kelvor
