#pragma once
// Shuffled copies of a sequence for the null distribution of the best score: the letters
// are rearranged at random while their counts, or the counts of their k-lets (the
// overlapping words of k letters), stay exactly as they were.
//
// Invariants of shuffleSequence(sequence, SequenceType, k, stream):
// - the result has the length of `sequence`, and every byte outside the alphabet
//   (letterCode == alphabetSize: lower case, N, X, '-', ...) stays at its position;
// - each maximal run of alphabet letters between them is shuffled on its own. A run keeps
//   its letter counts (k = 1) or its k-let counts and its first and last k - 1 letters
//   (k >= 2), so the k-let counts of the whole sequence, k-lets holding an outside byte
//   included, are those of the input;
// - the result is uniform over all such arrangements of each run, runs independent;
// - a run shorter than k, or shorter than 2, is copied as it is.
//
// Draws, all through uniformIndex, the runs taken from left to right (the same stream
// state gives the same result on every platform):
// - k = 1, a run of m letters: Fisher-Yates, for i = m - 1 down to 1 one
//   uniformIndex(i + 1) = j, then the letters at i and j are swapped (m - 1 calls).
// - k >= 2, a run of m >= k letters (Altschul and Erickson's Euler-path shuffle): the
//   vertices are the distinct (k-1)-mers of the run, numbered by their first start
//   position; the edge at start position i (0 <= i <= m - k) leads from the (k-1)-mer at i
//   to the one at i + 1; each vertex lists its out-edges by start position. The final
//   vertex t is the (k-1)-mer ending the run.
//   1. A uniform random spanning arborescence towards t of last exit edges (Wilson's
//      loop-erased walks): for each vertex v = 0, 1, ... not yet in the tree, a walk from
//      v that, at each vertex u outside the tree, takes u's out-edge number
//      uniformIndex(outdegree of u) of its list (a later visit of u replaces u's
//      choice); when the walk reaches the tree, the vertices of its loop-erased path join
//      it with their last choices as last exit edges.
//   2. For each vertex v = 0, 1, ...: its out-edges other than the last exit edge (every
//      out-edge of t), in list order, are permuted by Fisher-Yates as for k = 1; the last
//      exit edge goes last.
//   3. The walk from the first (k-1)-mer, leaving each vertex by its edges in that order,
//      writes the run (no draws).
//   Every Euler path arises from exactly one arborescence and one set of orders, and every
//   arrangement from the same number of Euler paths (the product of the factorials of the
//   k-let counts), hence uniformity.
#include <string>

#include "data/random_draws.h"

namespace kelvor {

// A uniform integer in 0 .. n - 1 (REQUIRES: 1 <= n <= 2^31 - 1). Draws stream values
// r (nextRandom, 31 bits) until r < 2^31 - (2^31 mod n) and returns r mod n, so that
// every result has the same number of accepted values; a value is rejected with
// probability below n / 2^31. n == 1 returns 0 without a draw.
int uniformIndex(RandomStream& stream, int n);

// A shuffled copy of `sequence` as described above (REQUIRES: k >= 1). SequenceType
// selects the alphabet as for letterCode (1 protein, any other value DNA).
std::string shuffleSequence(const std::string& sequence, int SequenceType, int k, RandomStream& stream);

}  // namespace kelvor
