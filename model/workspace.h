#pragma once
// A chain's scratch: the lookup tables filled from the model before a sequence's location
// sampling and move, the start weights and the kernels' buffers, the copy offsets and the
// phase shift's column totals, the whole-segment update's sums. Nothing in it carries meaning from one step to the next.
#include <vector>

#include "data/data_set.h"
#include "model/start_weights.h"

namespace kelvor {

struct Workspace {
  StartKernel kernel = StartKernel::scalar;
  StartScratch startScratch;
  std::vector<double> weights;          // longest line + 1: one per candidate start
  std::vector<double> motifColumns;     // W x (A + 1): motif entry per column and code, 1.0 outside
  std::vector<double> backgroundTable;  // A + 1: background entry per code, 1.0 outside
  std::vector<int> offsets;             // copy offsets of one segment, M entries
  std::vector<int> shiftedTotals;       // the phase shift's column totals, shaped as columnTotals
  // The whole-segment update's tables (grown on first use): ratios per column and code,
  // per-position copy log weights and scales, the position-by-budget fractions, gap terms.
  std::vector<double> logRatio, copyLogWeight, segmentScale, segmentSums, gapTerms;
};

// Sized for the data set; the start weights are computed on `kernel`.
Workspace makeWorkspace(const DataSet& data, StartKernel kernel);

}  // namespace kelvor
