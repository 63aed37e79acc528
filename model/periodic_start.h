#pragma once
// Periodicity-guided starting states: every sequence that holds a clear self-similar run
// (data/periodicity.h) at a period the segment can have starts with a segment covering it
// (copies of W letters with the run's period, as many as fit the run and the copy bound),
// the others keep their random single copy. Under a column prior that counts like residues
// (a substitution prior) the runs are those of like residues, else of equal letters.
//
// The copies must line up across sequences. One clear run is the reference, its copies
// taken from `phase` letters into the run: their letter counts form a profile, and every
// other run starts at the phase 0 .. P - 1 whose copies agree best with it (mean log profile
// probability per letter; ties go to the smaller phase). Which reference and phase is best
// is for the model to say: periodicStartCandidates places the state of every clear run (up
// to kMostReferences, strongest first) at every phase of its period, gives back, in one pass
// in sequence order, every periodic segment whose removal raises the joint posterior, and
// orders the states best first. No draw anywhere.
#include <string>
#include <vector>

#include "data/chain_state.h"
#include "data/data_set.h"

namespace kelvor {

constexpr int kMostReferences = 4;

// A candidate state (built again by takePeriodicStart when it is taken).
struct PeriodicCandidate {
  int reference = 0;  // rank of the reference run, strongest first
  int phase = 0;
  double logPosterior = 0.0;
  int placed = 0;     // sequences holding a periodic segment
};

// Places the segments for one reference and phase over state's segments and recounts the
// running totals. Returns the number of sequences given a periodic segment (0: no clear
// run, state unchanged).
int placePeriodicSegments(const DataSet& data, ChainState& state, int referenceRank = 0, int phase = 0);

// Every candidate, best score first (ties in rank, then phase, order); empty without a clear
// run. `state` gives the segments of the sequences without one.
std::vector<PeriodicCandidate> periodicStartCandidates(const DataSet& data, const ChainState& state);

// The letter pairs the periodic starts compare in every sequence (each period W .. W + G
// shorter than the line, every pair P apart), and the note a run gives when they exceed
// kLongPeriodicScan with gaps longer than kShortGapScan (a long --gap makes every chain's
// start slow; "" otherwise).
constexpr double kLongPeriodicScan = 1 << 27;
constexpr int kShortGapScan = 7;
double periodicScanPairs(const DataSet& data);
std::string periodicScanNote(const DataSet& data);

// Gives state the segments and running totals of the k-th best candidate made from it
// (cyclically); false, state unchanged, without a clear run.
bool takePeriodicStart(const DataSet& data, ChainState& state, int k);

}  // namespace kelvor
