/*
 * Scores a chain's state from its column counts and keeps the best state found so far.
 * scoreJointPosterior refreshes the all-sequence model, compares the score with the running
 * maximum and, on a record, either forms the information at once or sets its ingredients aside in
 * chain.recorded. completeBestInformation later turns those into the value in chain.best, so it
 * has to run before that value is read. Both routes add the same terms in the same order, because
 * a floating-point sum depends on it.
 */
#include "model/joint_posterior.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "data/alphabet.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"

namespace kelvor {

double scoreColumnCounts(const DataSet& data, const int* columnTotals, int C, int gapTotal, int* motifLetterTotal) {
  const int A = data.A, W = data.W, stride = A + 1;
  const LogFactorialTable& lf = data.lf;
  double logPosterior = 0.0;
  for (int a = 0; a < A; ++a) motifLetterTotal[a] = 0;
  if (data.columnPrior != nullptr) {
    for (int p = 0; p < W; ++p) {
      for (int a = 0; a < A; ++a) motifLetterTotal[a] += columnTotals[p * stride + a];
      logPosterior += columnLogMarginal(*data.columnPrior, columnTotals + p * stride);
    }
  } else {
    for (int p = 0; p < W; ++p) {
      for (int a = 0; a < A; ++a) {
        // The pseudocount makes lf(k) the log factorial of the raw count: a count of 3 gives k = 4
        // and adds ln 3! = ln 6, and a count of 0 adds nothing.
        const int k = columnTotals[p * stride + a] + 1;
        motifLetterTotal[a] += k - 1;
        logPosterior += lf(k);
      }
      logPosterior -= lf(C + A);
    }
  }
  if (data.strands == 2) {
    // The background of either strand: one share per letter pair, each letter half of it.
    const int outside = data.totalLength - C * W;
    // Steps by 2 to take each pair once, through its even-coded letter; this relies on every pair
    // having exactly one even code.
    for (int k = 0; k < kDnaSize; k += 2)
      logPosterior += lf(data.compositionTotal[k] - motifLetterTotal[k] + data.compositionTotal[complementCode(k)] -
                         motifLetterTotal[complementCode(k)] + 1);
    logPosterior -= lf(outside + 2);
    logPosterior += W * lf(A) + lf(2);
    logPosterior -= outside * std::log(2.0);
  } else {
    for (int a = 0; a < A; ++a) logPosterior += lf(data.compositionTotal[a] - motifLetterTotal[a] + 1);
    logPosterior -= lf(data.totalLength - C * W + A);
    logPosterior += (data.columnPrior != nullptr ? 1 : W + 1) * lf(A);
  }
  // Both parameters must be positive even when their count is 0, since 0 times minus infinity is
  // NaN.
  logPosterior += C * std::log(data.parameters.Epsilon_1);
  logPosterior += gapTotal * std::log(data.parameters.Epsilon_2);
  if (data.strands == 2) logPosterior += data.N * std::log(0.5);  // each segment's strand
  return logPosterior;
}

double currentLogPosterior(const DataSet& data, const ChainState& state) {
  // Separate scratch totals leave the state's own model untouched.
  std::vector<int> letterTotals(data.A, 0);
  return scoreColumnCounts(data, state.columnTotals.data(), state.totalCopies, state.totalGaps, letterTotals.data());
}

namespace {

// information += k[p][a] ln(motif[a][p] / background[a]), p outer, a inner.
void addMotifTerms(const DataSet& data, const int* columnTotals, const double* motifMatrix, const double* background,
                   double& information) {
  const int A = data.A, W = data.W, stride = A + 1;
  for (int p = 0; p < W; ++p)
    for (int a = 0; a < A; ++a) {
      const int k = columnTotals[p * stride + a] + 1;
      // Both tables hold percentages, so the factor 100 cancels: k = 5 with motif 50 and
      // background 25 adds 5 ln 2, about 3.47.
      information += k * std::log(motifMatrix[a * W + p] / background[a]);
    }
}

double perParameter(const DataSet& data, double information) { return (information / (data.A - 1)) / data.W; }

// Keeps what the information of the state just recorded is formed from.
void keepRecordedInformation(Chain& chain) {
  RecordedInformation& recorded = chain.recorded;
  ChainState& state = chain.state;
  recorded.waiting = true;
  recorded.formed = state.information;
  // The swap hands over the weights without copying them and leaves the previous record's terms in
  // chain.pending, so the caller has to drop those before the next sampling step.
  std::swap(recorded.terms, chain.pending);
  recorded.columnTotals.assign(state.columnTotals.begin(), state.columnTotals.end());
  recorded.motifMatrix.assign(state.model.motifMatrix.begin(), state.model.motifMatrix.end());
  recorded.background.assign(state.model.background.begin(), state.model.background.end());
}

}  // namespace

double motifInformationPerParameter(const DataSet& data, const int* columnTotals, int C) {
  ModelEstimate model;
  model.motifMatrix.resize(static_cast<std::size_t>(data.A) * data.W);
  model.background.resize(data.A);
  model.motifLetterTotal.resize(data.A);
  writeModel(data, columnTotals, C, data.totalLength, data.compositionTotal.data(), model);
  double information = 0.0;
  addMotifTerms(data, columnTotals, model.motifMatrix.data(), model.background.data(), information);
  return perParameter(data, information);
}

void scoreJointPosterior(Chain& chain) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  BestState& best = chain.best;
  const int C = state.totalCopies;
  state.logPosterior =
      scoreColumnCounts(data, state.columnTotals.data(), C, state.totalGaps, state.model.motifLetterTotal.data());
  writeModel(data, state.columnTotals.data(), C, data.totalLength, data.compositionTotal.data(), state.model);
  // Starting the maximum at the score itself makes the comparison below hold without an earlier
  // record.
  if (state.iteration == 0) best.maxLogPosterior = state.logPosterior;
  const bool records = state.logPosterior >= best.maxLogPosterior;
  if (chain.informationEveryIteration) {
    formPendingLocationTerms(chain);
    addMotifTerms(data, state.columnTotals.data(), state.model.motifMatrix.data(), state.model.background.data(),
                  state.information);
    if (records) {
      // An older record may still be waiting; completing it later would overwrite this newer
      // value.
      chain.recorded.waiting = false;
      best.informationPerParameter = perParameter(data, state.information);
    }
  } else if (records) {
    keepRecordedInformation(chain);
  }
  dropPendingLocationTerms(chain);
  // Must follow keepRecordedInformation, which copies the partial sum that this NaN replaces.
  if (!chain.informationEveryIteration) state.information = std::numeric_limits<double>::quiet_NaN();
  if (records) {
    best.maxLogPosterior = state.logPosterior;
    recordBestSegments(state, best);
  }
}

void completeBestInformation(Chain& chain) {
  RecordedInformation& recorded = chain.recorded;
  // formLocationTerms empties recorded.terms, so forming the same record twice would lose its
  // location terms; the flag makes a repeated call do nothing.
  if (!recorded.waiting) return;
  double information = recorded.formed;
  formLocationTerms(chain.work.kernel, recorded.terms, information);
  addMotifTerms(*chain.data, recorded.columnTotals.data(), recorded.motifMatrix.data(), recorded.background.data(),
                information);
  chain.best.informationPerParameter = perParameter(*chain.data, information);
  recorded.waiting = false;
}

}  // namespace kelvor
