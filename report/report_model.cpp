/*
 * Turns a finished run into the ReportModel that the writers read. makeReportModel picks the state
 * to show, stores its segments in the positions of the given line, re-estimates motif and
 * background from it, and scores each copy against a sorted sample of random units. The state
 * itself stays in the positions the sampler reads, which the re-estimation uses, while the copies
 * are cut from the flipped segments in the report. The chains' scores, ladders, convergence and
 * traces are gathered last.
 */
#include "report/report_model.h"

#include <algorithm>
#include <cmath>

#include "data/alphabet.h"
#include "data/segment.h"
#include "model/convergence.h"
#include "model/leave_one_out.h"

namespace kelvor {

namespace {

// A single chain leaves the summary at its defaults. A short run returns with reached, iterations
// and step filled in but rHat, ess and draws at 0, so enoughIterations must be checked before
// those are read.
ConvergenceSummary convergenceOf(const ChainRun& run) {
  ConvergenceSummary summary;
  const int K = static_cast<int>(run.chains.size());
  if (K <= 1) return summary;
  const double best = run.best().best.maxLogPosterior;
  for (const ChainResult& chain : run.chains)
    if (std::fabs(chain.best.maxLogPosterior - best) <= kSameScore) ++summary.reached;
  // The first chain's iteration count, step and number of kept scores stand for every chain, so
  // the chains must have run equally long.
  const ScoreHistory& scores = run.chains[0].scores;
  summary.iterations = scores.iterations;
  summary.step = scores.step;
  summary.enoughIterations = summary.iterations >= kFewestIterations;
  if (!summary.enoughIterations) return summary;
  // The chains keep their second halves (every step-th score of them): split and
  // rank-normalised, they serve both statistics.
  DrawChains draws;
  for (const ChainResult& chain : run.chains) draws.push_back(chain.scores.kept);
  const DrawChains normalised = rankNormalise(splitChains(draws));
  summary.rHat = potentialScaleReduction(normalised);
  summary.ess = effectiveSampleSize(normalised);
  // size / 2 * 2 is the even part of the count, for two equal halves: 4 chains with 25 kept scores
  // each give 4 * 24 = 96 draws.
  summary.draws = static_cast<long long>(K) * static_cast<long long>(scores.kept.size() / 2 * 2);
  return summary;
}

}  // namespace

// 2.5 becomes 3.0 and prints 3; -2.7 becomes -2.2 and prints -2. The value must be finite and fit
// in a long long.
long long printedRounded(double value) { return static_cast<long long>(value + 0.5); }

double runtimeSeconds(std::clock_t start, std::clock_t end) {
  return static_cast<double>(end - start) / CLOCKS_PER_SEC;
}

// best must hold the sampler's reading positions, not the flipped ones of the report, because its
// starts and gaps are applied to the codes from bestSegmentCodes. The letters are first counted in
// totals, A + 1 slots per motif column, and writeModel then derives the percentages.
ModelEstimate estimateBestModel(const DataSet& data, const BestState& best) {
  std::vector<int> totals(static_cast<std::size_t>(data.W) * (data.A + 1), 0);
  for (int j = 0; j < data.N; ++j)
    addSegmentLetters(data, bestSegmentCodes(data, best, j), best.bestSegmentStart[j], best.bestCopyNumber[j],
                      bestGapsOf(data, best, j), +1, totals.data());
  ModelEstimate model;
  model.motifMatrix.resize(static_cast<std::size_t>(data.A) * data.W);
  model.background.resize(data.A);
  model.motifLetterTotal.resize(data.A);
  writeModel(data, totals.data(), arraysum(best.bestCopyNumber.data(), data.N), data.totalLength,
             data.compositionTotal.data(), model);
  return model;
}

// The strict comparison keeps the earlier letter on a tie: for a column of 10, 45, 45, 0 letter 1
// replaces letter 0 and letter 2 does not replace it.
std::vector<int> consensusLetters(const std::vector<double>& motifMatrix, int A, int W) {
  std::vector<int> consensus(W, 0);
  for (int p = 0; p < W; ++p)
    for (int a = 1; a < A; ++a)
      if (motifMatrix[a * W + p] > motifMatrix[consensus[p] * W + p]) consensus[p] = a;
  return consensus;
}

// The logarithms and the letter of each possible draw are tabulated first, so a unit costs W
// draws, look-ups and additions. The draws are taken unit by unit and column by column; another
// order would change the p-values of a given seed.
std::vector<double> randomUnitScores(const ModelEstimate& model, int A, int W, RandomStream& stream) {
  std::vector<double> backgroundCdf(A);
  backgroundCdf[0] = model.background[0] / 100.0;
  for (int a = 1; a < A; ++a) backgroundCdf[a] = model.background[a] / 100.0 + backgroundCdf[a - 1];
  // ln(motif / background) per column and letter, the terms every unit adds.
  std::vector<double> logRatio(static_cast<std::size_t>(W) * A);
  // Motif and background are both percentages, so their ratio needs no scaling. The table is
  // stored by column, unlike motifMatrix, which is stored by letter.
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) logRatio[p * A + a] = std::log(model.motifMatrix[a * W + p] / model.background[a]);
  // The letter each of the 10001 draw values picks, by the same scan of the cumulative sums.
  std::vector<std::uint8_t> letterOfDraw(10001);
  // With cumulative sums 0.3, 0.5, 0.7 and 1.0, u = 0.5 passes the first two and picks letter 2.
  // Stopping at A - 1 gives the last letter whatever remains, even where rounding leaves the final
  // sum just below 1.
  for (int r = 0; r <= 10000; ++r) {
    const double u = uniformFromValue(r);
    int a = 0;
    while (a < A - 1 && u >= backgroundCdf[a]) ++a;
    letterOfDraw[r] = static_cast<std::uint8_t>(a);
  }
  std::vector<double> scores(randomScoreCount, 0.0);
  for (int s = 0; s < randomScoreCount; ++s) {
    double score = 0.0;
    for (int p = 0; p < W; ++p) score += logRatio[p * A + letterOfDraw[nextRandom(stream) % 10001]];
    scores[s] = score;
  }
  // empiricalPValue searches by bisection and needs this order.
  std::sort(scores.begin(), scores.end());
  return scores;
}

// idx is the last score not above the given one. If 99950 scores are at or below it, idx is 99949
// and 50 / 1000 gives 0.05 percent. A score below the whole sample has idx -1 and gives 100; one
// at or above its maximum gives 0. sortedScores must hold randomScoreCount entries.
double empiricalPValue(const std::vector<double>& sortedScores, double score) {
  const int idx = static_cast<int>(std::upper_bound(sortedScores.begin(), sortedScores.end(), score) -
                                   sortedScores.begin()) - 1;
  return static_cast<double>(randomScoreCount - 1 - idx) / (randomScoreCount / 100);
}

std::string utcDateText(long long seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[40] = "";
  // When the time cannot be converted, text keeps its initial value and the result is empty.
  if (gmtime_r(&time, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

ReportModel makeReportModel(const DataSet& data, ChainRun run, const SequenceFile& input, const RunOptions& options,
                            double runtime, const BestState* shown) {
  ReportModel report;
  // chain refers into run, so run must stay in place while it is used. A shown state replaces only
  // the best state: seed, move counts and random stream remain this chain's.
  const ChainResult& chain = run.best();
  const BestState& state = shown != nullptr ? *shown : chain.best;
  const BestState best = data.strands == 2 ? mostlyForward(data, state) : state;
  report.parameters = data.parameters;
  report.settling = run.settling;
  if (run.settling.automatic) report.parameters.IterationNumber = run.settling.iterations();
  report.options = options;
  report.N = data.N;
  report.W = data.W;
  report.A = data.A;
  report.inputFormat = options.fasta ? "fasta" : "lines";
  report.names = input.names;
  report.sequenceLength = data.sequenceLength;
  report.seed = chain.seed;
  report.bestSegmentStart = best.bestSegmentStart;
  report.bestCopyNumber = best.bestCopyNumber;
  report.bestStrand = best.bestStrand;
  report.strands = data.strands;
  for (int j = 0; j < data.N; ++j) {
    const int* gaps = bestGapsOf(data, best, j);
    report.bestGapLengths.emplace_back(gaps, gaps + data.gapCount(j));
    // Only the report's own copies are flipped; best keeps the reading positions for
    // estimateBestModel below.
    if (report.bestStrand[j] == 1)
      flipSegment(data.sequenceLength[j], data.W, report.bestSegmentStart[j], report.bestCopyNumber[j],
                  report.bestGapLengths[j].data());
  }
  report.maxLogPosterior = best.maxLogPosterior;
  report.informationPerParameter = best.informationPerParameter;
  report.runtime = runtime;
  for (int m = 0; m < kMoveKinds; ++m) {
    report.moveTried[m] = chain.moveTried[m];
    report.moveAccepted[m] = chain.moveAccepted[m];
    // In double, a move tried 0 times gives NaN rather than an integer division by zero; 30
    // accepted of 120 tried give 25.
    report.rates[m] = static_cast<double>(chain.moveAccepted[m]) / static_cast<double>(chain.moveTried[m]) * 100.0;
  }

  const ModelEstimate model = estimateBestModel(data, best);
  report.motifMatrix = model.motifMatrix;
  report.background = model.background;
  report.consensus = consensusLetters(model.motifMatrix, data.A, data.W);
  RandomStream stream = chain.stream;
  const std::vector<double> scores = randomUnitScores(model, data.A, data.W, stream);
  const int type = data.parameters.SequenceType;
  for (int j = 0; j < data.N; ++j)
    for (int c = 1; c <= report.bestCopyNumber[j]; ++c) {
      CopyRecord copy{j, c, report.bestSegmentStart[j] + getUnitPosition(report.bestGapLengths[j].data(), c, data.W),
                      {}, 0.0, 0.0};
      copy.letters = data.sequences[j].substr(copy.offset, data.W);
      // On the reverse strand its letters as read (the background is the same for either strand).
      if (report.bestStrand[j] == 1) copy.letters = reverseComplementText(copy.letters);
      // Each column adds ln(motif / background): 80 percent against 25 adds ln 3.2, about 1.16,
      // and a letter rarer in the motif than in the background lowers the score.
      for (int p = 0; p < data.W; ++p) {
        const char x = copy.letters[p];
        copy.score += std::log(multiplier(model.motifMatrix.data(), data.W, x, p, type) /
                               multiplier_2(model.background.data(), x, type));
      }
      copy.pValue = empiricalPValue(scores, copy.score);
      // Records are appended by sequence, then by copy number; the text report and the sequence
      // map walk them once and depend on that order.
      report.copies.push_back(std::move(copy));
    }

  for (const ChainResult& result : run.chains) report.chains.push_back({result.seed, result.best.maxLogPosterior});
  report.reportedChain = run.reported;
  if (options.search.rungs > 1) {
    report.rungs = options.search.rungs;
    report.heat = options.search.heat;
    for (const ChainResult& result : run.chains) report.ladders.push_back({result.rung, result.rungs, result.swaps});
  }
  report.convergence = convergenceOf(run);
  // Moving empties the traces inside the local run, so this comes after the other uses of it.
  for (ChainResult& result : run.chains) report.traces.push_back(std::move(result.trace));
  return report;
}

// Applies flipSegment a second time to undo the flip made in makeReportModel. Only the copies - 1
// gaps in use are taken, without the -1 markers, so the segment must have at least one copy.
void readingSegment(const ReportModel& report, int j, int& start, std::vector<int>& gaps) {
  start = report.bestSegmentStart[j];
  const int copies = report.bestCopyNumber[j];
  gaps.assign(report.bestGapLengths[j].begin(), report.bestGapLengths[j].begin() + (copies - 1));
  if (report.bestStrand[j] == 1) flipSegment(report.sequenceLength[j], report.W, start, copies, gaps.data());
}

}  // namespace kelvor
