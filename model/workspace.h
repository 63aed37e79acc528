#pragma once
// A chain's scratch: the lookup tables filled from the model before a sequence's location
// sampling and move, the start weights and the kernels' buffers, the copy offsets and the
// phase shift's column totals, the whole-segment update's tables. Nothing in it carries meaning
// from one step to the next: what one step leaves (the kept pass of a one-sequence update) is
// taken again only when it is what that step would compute anew.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_set.h"
#include "model/segment_layout.h"
#include "model/start_weights.h"

namespace kelvor {

// The whole-segment update's scratch (model/segment_update.cpp), grown on first use: the
// copy factors per column and code, the gap factors, one block of the line with the context
// after it (per budget layer: the sums S and U as scaled numbers), the heads a block is
// recomputed from (per block and layer, S at its first W + G positions), the block totals of
// the start weights, the copy weights of the block, and the long gaps' suffix and prefix sums.
struct SegmentScratch {
  std::vector<double> ratio;
  std::vector<double> gapM, gapE;
  std::vector<double> layers;
  std::vector<double> heads;
  std::vector<double> blockM, blockE;
  std::vector<double> weightM, weightE;
  std::vector<double> longGaps;
  int blockLength = 0;  // positions per block; 0: the layout's choice (tests cut short lines)
  // What the pass above was summed from, so that the next draw can take it as it stands when
  // nothing changed (one sequence: its leave-one-out model holds no other sequence, the same
  // tables every iteration): the line, the layout, the factors; and the block the layers hold.
  struct Kept {
    bool valid = false;
    const std::uint8_t* code = nullptr;
    SegmentLayout layout;
    std::vector<double> ratio;
    double priorM = 0, priorE = 0, gapM = 0, gapE = 0;
    int held = -1;
  } kept;
};

struct Workspace {
  StartKernel kernel = StartKernel::scalar;
  StartScratch startScratch;
  std::vector<double> motifColumns;     // W x (A + 1): motif entry per column and code, 1.0 outside
  std::vector<double> backgroundTable;  // A + 1: background entry per code, 1.0 outside
  // ln motifColumns[cell] - ln backgroundTable[code] of each cell, and ln backgroundTable of
  // each code, formed when first asked (logRatio) and forgotten when a filling of the tables
  // changes the entries they are formed from (NaN: not formed yet).
  mutable std::vector<double> logRatios;
  mutable std::vector<double> logBackgrounds;
  std::vector<int> offsets;             // copy offsets of one segment (grown to its copies)
  std::vector<int> shiftedTotals;       // the phase shift's column totals, shaped as columnTotals
  std::vector<int> exactTotals;         // the exact steps' counts of one segment (moves/exact_steps.h)
  std::vector<int> exactTouched;        // the cells of exactTotals that segment touched
  std::vector<double> exactColumnPrior;  // with a column prior: ln M of each column of the others' copies
  std::vector<int> exactBackground;     // their background letters + 1 (moves/exact_steps.h)
  SegmentScratch segment;
  SegmentScratch reverseSegment;  // the reverse strand's, with two strands
};

// Sized for the data set; the start weights are computed on `kernel`.
Workspace makeWorkspace(const DataSet& data, StartKernel kernel);

// ln(motif / background) of a lookup-table cell (p * (A + 1) + code), as
// std::log(motifColumns[cell]) - std::log(backgroundTable[code]), formed once while those
// entries stay as they are.
inline double logRatio(const Workspace& work, int cell, int code) {
  double& ratio = work.logRatios[cell];
  if (ratio != ratio) {
    double& background = work.logBackgrounds[code];
    if (background != background) background = std::log(work.backgroundTable[code]);
    ratio = std::log(work.motifColumns[cell]) - background;
  }
  return ratio;
}

// The location samplings of the iteration whose information terms are not formed yet
// (model/location_sampling.h): each sampling's n in order (its candidates: starts times
// strands), and the normalised weights of those with n > 1 one after the other
// (weights[0 .. used)). The weights buffer is the samplings' own: a sampling writes its
// weights at `used`. Unlike the scratch above, it carries the iteration's
// terms from the samplings to the joint posterior.
struct PendingLocationTerms {
  std::vector<double> weights;  // total length + N entries, or longest line + 1 past kMaxPendingWeights
  std::vector<int> counts;
  std::size_t used = 0;
};

// The most weights one iteration keeps waiting (2 MB, twice per chain with the last record's):
// over longer data sets a sampling finds room for its own weights only, so the terms before it
// are formed as the samplings go (in the same order), and memory stays as it was.
constexpr std::size_t kMaxPendingWeights = std::size_t{1} << 18;

// Sized for the data set (`most` in place of kMaxPendingWeights), empty.
PendingLocationTerms makePendingLocationTerms(const DataSet& data, std::size_t most = kMaxPendingWeights);

// The information of the last best state recorded, not formed yet (model/joint_posterior.h):
// what its iteration had formed before the record, the location terms still pending then, and
// the column counts and model its motif terms come from. Only the last record's information
// reaches the report, and a chain at its optimum records on every tie, so the terms wait
// until the run asks for them.
struct RecordedInformation {
  bool waiting = false;  // a record whose information is not formed
  double formed = 0.0;
  PendingLocationTerms terms;
  std::vector<int> columnTotals;
  std::vector<double> motifMatrix, background;
};

}  // namespace kelvor
