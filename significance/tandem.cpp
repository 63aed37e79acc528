#include "significance/tandem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "data/alphabet.h"
#include "data/segment.h"
#include "sampler/search_pool.h"
#include "significance/shuffle.h"
#include "significance/significance.h"

namespace kelvor {

namespace {

// Column counts of the copies, n[q * A + a], and the copies' letters f (pseudocount 1 each).
void countCopies(const DataSet& data, const std::uint8_t* code, const std::vector<int>& offsets,
                 std::vector<int>& columns, std::vector<double>& composition) {
  const int W = data.W, A = data.A;
  columns.assign(static_cast<std::size_t>(W) * A, 0);
  std::vector<int> letters(A, 1);
  for (int offset : offsets)
    for (int p = 0; p < W; ++p) {
      const int a = code[offset + p];
      if (a >= A) continue;
      ++columns[p * A + a];
      ++letters[a];
    }
  double total = 0.0;
  for (int a = 0; a < A; ++a) total += letters[a];
  composition.resize(A);
  for (int a = 0; a < A; ++a) composition[a] = letters[a] / total;
}

// ln[(n + f(a)) / (C f(a))] for n = 0 .. C - 1 other copies holding letter a: table[n * A + a].
std::vector<double> predictiveTable(int A, int C, const std::vector<double>& f) {
  std::vector<double> table(static_cast<std::size_t>(C) * A);
  for (int n = 0; n < C; ++n)
    for (int a = 0; a < A; ++a) table[n * A + a] = std::log((n + f[a]) / (C * f[a]));
  return table;
}

// l(d) of the header, with the predictive table of f.
double registerScore(const DataSet& data, const std::uint8_t* code, const std::vector<int>& offsets,
                     const std::vector<int>& columns, const std::vector<double>& table, int d) {
  const int W = data.W, A = data.A;
  double score = 0.0;
  for (int offset : offsets)
    for (int p = 0; p < W; ++p) {
      const int a = code[offset + p];
      if (a >= A) continue;
      const int q = (p + d) % W;
      const int own = code[offset + q] == a ? 1 : 0;  // the copy's own letter at q is not the others'
      score += table[(columns[q * A + a] - own) * A + a];
    }
  return score;
}

// The line's letters outside the segment, pseudocount 1 each (normalised).
std::vector<double> lineComposition(const DataSet& data, const std::uint8_t* code, int length,
                                    const std::vector<int>& offsets) {
  const int A = data.A;
  std::vector<int> letters(A, 1);
  for (int x = 0; x < length; ++x)
    if (code[x] < A) ++letters[code[x]];
  for (int offset : offsets)
    if (code[offset] < A) --letters[code[offset]];
  double total = 0.0;
  for (int a = 0; a < A; ++a) total += letters[a];
  std::vector<double> f(A);
  for (int a = 0; a < A; ++a) f[a] = letters[a] / total;
  return f;
}

// The fraction of values at least as high as value (itself among them).
double shareAtLeast(double value, const std::vector<double>& values) {
  long count = std::count_if(values.begin(), values.end(), [&](double v) { return v >= value; });
  return static_cast<double>(count) / static_cast<double>(values.size());
}

// One sequence alone: the data set of the line with the run's parameters, on the strand as
// given (with --strands=both too: alone, a line read from its other strand is the same search
// with its letters paired, and its own background, not that of either strand, is the null its
// shuffles keep).
std::shared_ptr<const DataSet> lineAlone(const DataSet& data, std::string line) {
  RunParameters alone = data.parameters;
  alone.SequenceNumber = 1;
  alone.strands = 1;
  return std::make_shared<const DataSet>(makeDataSet(alone, {std::move(line)}));
}

std::string shuffledLine(const DataSet& data, int i, int k, unsigned int seed, int r) {
  RandomStream stream =
      seedStream(derivedSeed(derivedSeed(seed, 4, static_cast<unsigned int>(r)), 5, static_cast<unsigned int>(i)));
  return shuffleSequence(data.sequences[i], data.parameters.SequenceType, k, stream);
}

FoundSegment foundSegment(const DataSet& data, const BestState& best, int j) {
  FoundSegment found;
  found.start = best.bestSegmentStart[j];
  found.copies = best.bestCopyNumber[j];
  found.strand = best.bestStrand[j];
  const int* gaps = bestGapsOf(data, best, j);
  found.gaps.assign(gaps, gaps + (found.copies - 1));
  // As the report gives segments: in the positions of the line as given.
  if (found.strand == 1) flipSegment(data.sequenceLength[j], data.W, found.start, found.copies, found.gaps.data());
  return found;
}

double repetitionOf(const DataSet& data, const BestState& best, int j) {
  return repetitionScore(data, bestSegmentCodes(data, best, j), data.sequenceLength[j], best.bestSegmentStart[j],
                         best.bestCopyNumber[j], bestGapsOf(data, best, j));
}

}  // namespace

double repetitionScore(const DataSet& data, const std::uint8_t* code, int length, int start, int copies,
                       const int* gaps) {
  if (copies < 2) return 0.0;
  const int W = data.W;
  std::vector<int> offsets(copies);
  for (int c = 1; c <= copies; ++c) offsets[c - 1] = start + getUnitPosition(gaps, c, W);
  std::vector<int> columns;
  std::vector<double> f;
  countCopies(data, code, offsets, columns, f);
  if (W == 1) {
    const std::vector<double> table = predictiveTable(data.A, copies, lineComposition(data, code, length, offsets));
    return registerScore(data, code, offsets, columns, table, 0);
  }
  const std::vector<double> table = predictiveTable(data.A, copies, f);
  double shifted = registerScore(data, code, offsets, columns, table, 1);
  for (int d = 2; d < W; ++d) shifted = std::max(shifted, registerScore(data, code, offsets, columns, table, d));
  return registerScore(data, code, offsets, columns, table, 0) - shifted;
}

double simesCombination(std::vector<double> p, long long draws) {
  if (p.empty()) return 1.0;
  std::sort(p.begin(), p.end());
  const long long n = static_cast<long long>(p.size());
  // The smallest n a_(k) / k, kept as a fraction and compared by cross-multiplication.
  long long numerator = draws, denominator = 1;  // 1, as draws / draws
  for (long long k = 1; k <= n; ++k) {
    const long long a = std::llround(p[k - 1] * static_cast<double>(draws));
    if (static_cast<__int128>(n * a) * denominator < static_cast<__int128>(numerator) * k) {
      numerator = n * a;
      denominator = k;
    }
  }
  return static_cast<double>(numerator) / (static_cast<double>(denominator) * static_cast<double>(draws));
}

// ranks[x][i]: value x of sequence i (0 the real data, r + 1 replicate r) ranked among all S + 1.
std::vector<std::vector<double>> valueRanks(const TandemTest& test) {
  const int N = static_cast<int>(test.repetition.size()), S = test.replicates;
  std::vector<std::vector<double>> ranks(S + 1, std::vector<double>(N));
  for (int i = 0; i < N; ++i) {
    std::vector<double> values(1, test.repetition[i]);
    values.insert(values.end(), test.nulls[i].begin(), test.nulls[i].end());
    for (int x = 0; x <= S; ++x) ranks[x][i] = shareAtLeast(values[x], values);
  }
  return ranks;
}

void tandemPValues(TandemTest& test) {
  test.p = valueRanks(test)[0];
  test.combined = simesCombination(test.p, test.replicates + 1);
  test.pSet = test.combined;
}

namespace {

// One value's standing in a scan: its smallest p over the widths and its largest repetition
// among the widths where it has that p. A smaller p stands higher; at an equal p, a larger
// repetition (a tie of the discrete p's broken by what gave them).
struct ScanStanding {
  double p = 1.0;
  double repetition = -std::numeric_limits<double>::infinity();
  bool atLeastAsExtremeAs(const ScanStanding& other) const {
    return p < other.p || (p == other.p && repetition >= other.repetition);
  }
};

}  // namespace

void scanTandemPValues(const std::vector<const TandemTest*>& widths, TandemTest& scan) {
  const int N = static_cast<int>(scan.repetition.size()), S = scan.replicates;
  std::vector<std::vector<ScanStanding>> standing(S + 1, std::vector<ScanStanding>(N));
  for (const TandemTest* width : widths) {
    const std::vector<std::vector<double>> ranks = valueRanks(*width);
    for (int x = 0; x <= S; ++x)
      for (int i = 0; i < N; ++i) {
        const double value = x == 0 ? width->repetition[i] : width->nulls[i][x - 1];
        ScanStanding& at = standing[x][i];
        if (ranks[x][i] < at.p) at = {ranks[x][i], value};
        else if (ranks[x][i] == at.p) at.repetition = std::max(at.repetition, value);
      }
  }
  for (int i = 0; i < N; ++i) {
    long asExtreme = 0;
    for (int x = 0; x <= S; ++x) asExtreme += standing[x][i].atLeastAsExtremeAs(standing[0][i]) ? 1 : 0;
    scan.p[i] = static_cast<double>(asExtreme) / (S + 1);
  }
  scan.combined = simesCombination(scan.p, S + 1);
  scan.pSet = scan.combined;
}

TandemTest emptyTandemTest(int N, int S) {
  TandemTest test;
  test.replicates = S;
  test.repetition.assign(N, 0.0);
  test.found.resize(N);
  test.nulls.assign(N, std::vector<double>(S, 0.0));
  return test;
}

bool runSearchesAlone(const DataSet& data, const ChainPlan& plan) {
  return data.N == 1 && plan.search.method == kAloneSearch && data.strands == 1;
}

int aloneSearchCount(const DataSet& data, const ChainPlan& plan, int S) {
  return runSearchesAlone(data, plan) ? 0 : (S + 1) * data.N;
}

SearchPlan aloneSearch(const DataSet& data, const ChainPlan& plan, int s) {
  const unsigned int x = static_cast<unsigned int>(s / data.N), i = static_cast<unsigned int>(s % data.N);
  SearchPlan search;
  search.plan = plan;
  search.plan.search.method = kAloneSearch;
  search.plan.search.threads = 1;
  search.plan.recordTrace = false;
  search.plan.seed = x == 0 ? derivedSeed(plan.seed, 8, i) : derivedSeed(derivedSeed(plan.seed, 6, x - 1), 7, i);
  search.chainCost = chainCost(data, plan) * data.sequenceLength[i] / data.totalLength;
  return search;
}

std::shared_ptr<const DataSet> aloneData(const DataSet& data, int k, unsigned int seed, int s) {
  const int x = s / data.N, i = s % data.N;
  return lineAlone(data, x == 0 ? data.sequences[i] : shuffledLine(data, i, k, seed, x - 1));
}

void recordAlone(TandemTest& test, const DataSet& data, int k, unsigned int seed, int s, const BestState& best) {
  const int x = s / data.N, i = s % data.N;
  const auto line = aloneData(data, k, seed, s);
  const double t = repetitionOf(*line, best, 0);
  if (x > 0) {
    test.nulls[i][x - 1] = t;
    return;
  }
  test.repetition[i] = t;
  test.found[i] = foundSegment(*line, best, 0);
}

void recordOneSequence(TandemTest& test, const DataSet& data, const BestState& run,
                       const std::vector<BestState>& nullBest, int k, unsigned int seed) {
  test.repetition[0] = repetitionOf(data, run, 0);
  test.found[0] = foundSegment(data, run, 0);
  for (int r = 0; r < test.replicates; ++r)
    test.nulls[0][r] = repetitionOf(*lineAlone(data, replicateSequences(data, k, seed, r)[0]), nullBest[r], 0);
}

}  // namespace kelvor
