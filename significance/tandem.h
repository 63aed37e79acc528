#pragma once
// Is it a tandem repeat? The shuffled-replicate test of significance/significance.h asks
// whether the sequences share a motif, and related sequences always do. This test asks
// whether the units of a segment resemble each other: adjacent copies of one sequence that
// stem from a common ancestor unit, not copies that line up only with the same parts of other
// sequences.
//
// Repetition of one segment (repetitionScore): how much better each copy's letters are
// predicted by the segment's other copies in register than out of register,
//   l(d) = sum over copies c and columns p of ln[(n(c, p + d, x) + f(x)) / (C f(x))],
// x the letter of copy c at column p, n(c, q, a) the letters a at column q mod W of the
// segment's other C - 1 copies, f the letters of all its copies with a pseudocount of 1 each
// (normalised), so each term is a Dirichlet predictive with mean f against f itself. Then
//   repetition = l(0) - max(l(1), ..., l(W - 1)),
// in nats: the letters' gain from the copies being aligned with each other rather than in any
// other register, beyond what the segment's composition (low complexity, a biased stretch)
// explains and beyond a shorter period inside the unit (codon structure at a width of 6, an
// array of 3-letter units read at 6: a shift by 3 does as well as the register, so these give
// about 0; the unit's own width does not). W = 1 has no shift:
// l(0) with f the line's letters outside the segment (a run of one letter against its line).
// 0 for a single copy. Characters outside the alphabet are neither counted nor predicted.
//
// The test (tandemTest), for S replicates:
// - Sequence i is searched alone: a run of the plan, by the thorough search, on the data set
//   of sequence i only, with the run's parameters; its best state's repetition is t_i. With one
//   sequence and the thorough search this is the run itself.
// - Replicate r shuffles each sequence i alone (order k, stream seeded with
//   derivedSeed(derivedSeed(seed, 4, r), 5, i)) and searches it alone the same way (chains
//   seeded with derivedSeed(derivedSeed(seed, 6, r), 7, i)); when the run is the search alone,
//   the replicates are the null replicates of significance.h themselves. Its repetition is t_i^r.
// - Among the S + 1 values of sequence i (the real one and the S replicates), each value's
//   p is the fraction of the S + 1 at least as high; the real one's is p_i, the per-sequence
//   tandem p (one copy: t = 0, so p_i is near 1).
// - The whole result's tandem p combines the N p_i by Simes' rule, P = min over k of
//   N p_(k) / k, which stays valid when the sequences are related (positive dependence, as
//   homologs have). Under the null a sequence is exchangeable with its shuffles, so p_i is
//   exact up to the discreteness of S + 1 values.
// Searching each sequence alone keeps homology out of the statistic: in a family of related
// sequences the joint search lines up the same parts of every member and so makes each
// member's copies look alike; alone, a sequence has only its own units to go by.
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "data/chain_state.h"
#include "data/data_set.h"
#include "moves/exact_steps.h"
#include "sampler/chains.h"
#include "sampler/search_pool.h"

namespace kelvor {

// The repetition of the segment at code + start with `copies` copies and gaps (data/segment.h
// encoding, copies - 1 entries read), as above; length is the line's, for W = 1.
double repetitionScore(const DataSet& data, const std::uint8_t* code, int length, int start, int copies,
                       const int* gaps);

// Where a sequence's own search put its repeat (0-based start, copies, gaps).
using FoundSegment = SegmentValue;

struct TandemTest {
  int replicates = 0;                      // S; 0: not computed (every other member empty)
  std::vector<double> repetition;          // t_i
  std::vector<FoundSegment> found;         // sequence i's own search's best segment
  std::vector<std::vector<double>> nulls;  // nulls[i][r] = t_i^r
  std::vector<double> p;                   // p_i
  double combined = 1.0;                   // the real data's P
  double pSet = 1.0;                       // the whole result's tandem p (P)
};

// The p's of a test whose repetitions (repetition, nulls) are filled in.
void tandemPValues(TandemTest& test);

// The p's of a width scan (widths: the test at every width, the same replicates at each;
// scan: the chosen width's, whose p's are replaced): per sequence, each of the S + 1 values
// takes its smallest p over the widths, and p_i is the fraction of the S + 1 whose smallest
// p is below the real one's, or equal to it with a repetition at least as large at a width
// where they have it (a scan of the sequence and of its shuffles alike; the repetition breaks
// the ties of the discrete p's, which would otherwise hold every scan near W / (S + 1) for W
// widths); the whole result's p is Simes' combination of these.
void scanTandemPValues(const std::vector<const TandemTest*>& widths, TandemTest& scan);

// Simes' combination of p-values that are counts out of draws (a / draws, as the ranks among
// S + 1 are): min over k of n p_(k) / k (1 for none), computed on the counts: the result is the
// double nearest to the exact min over k of n a_(k) / (k draws), so that a combination that is
// exactly a level (6 sequences at 1/20: 0.05) compares equal to it rather than an ulp above.
double simesCombination(std::vector<double> p, long long draws);

// The test's values before any search: N sequences, S replicates.
TandemTest emptyTandemTest(int N, int S);

// Each sequence is searched alone by the thorough search, whatever the run's (the plain
// search of one sequence is blind: its model holds no other sequence), with the run's chains,
// ladders and iterations.
constexpr SearchMode kAloneSearch = SearchMode::thorough;

// True when the run itself is the search of its one sequence alone (one sequence, searched by
// kAloneSearch, on one strand): its null replicates are then the test's searches too. A
// sequence is searched alone on the strand as given, also with --strands=both.
bool runSearchesAlone(const DataSet& data, const ChainPlan& plan);

// The searches of the test beside S null replicates (significance/significance.h) of data:
// none when runSearchesAlone; else search s = x N + i searches sequence i alone, of the real
// data (x = 0) or of replicate x - 1, by the run's plan with kAloneSearch on one thread (seed
// as above, no trace).
int aloneSearchCount(const DataSet& data, const ChainPlan& plan, int S);
SearchPlan aloneSearch(const DataSet& data, const ChainPlan& plan, int s);
std::shared_ptr<const DataSet> aloneData(const DataSet& data, int k, unsigned int seed, int s);

// Records alone search s's best state (its line made again as aloneData makes it).
void recordAlone(TandemTest& test, const DataSet& data, int k, unsigned int seed, int s, const BestState& best);

// With one sequence: the values from the run's best state and null replicate r's (nullBest[r],
// on replicateSequences(data, k, seed, r)).
void recordOneSequence(TandemTest& test, const DataSet& data, const BestState& run,
                       const std::vector<BestState>& nullBest, int k, unsigned int seed);

}  // namespace kelvor
