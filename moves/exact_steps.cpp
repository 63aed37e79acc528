#include "moves/exact_steps.h"

#include <cmath>

#include "data/segment.h"
#include "model/joint_posterior.h"
#include "model/segment_update.h"
#include "moves/move_step.h"

namespace kelvor {

SegmentValue segmentValueOf(const Chain& chain, int i) {
  const DataSet& data = *chain.data;
  const ChainState& state = chain.state;
  SegmentValue segment;
  segment.start = state.segmentStart[i];
  segment.copies = state.copyNumber[i];
  const int* gaps = gapsOf(data, state, i);
  segment.gaps.assign(gaps, gaps + (segment.copies - 1));
  return segment;
}

void writeSegmentValue(Chain& chain, int i, const SegmentValue& segment) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  int* gaps = gapsOf(data, state, i);
  const int count = data.gapCount(i), used = segment.copies - 1;
  for (int g = 0; g < count; ++g) gaps[g] = g < used ? segment.gaps[g] : -1;
  state.segmentStart[i] = segment.start;
  state.copyNumber[i] = segment.copies;
}

double logPosteriorWith(Chain& chain, int i, const SegmentValue& segment, int copiesBefore, int gapsBefore) {
  const DataSet& data = *chain.data;
  ChainState& state = chain.state;
  std::vector<int>& totals = chain.work.exactTotals;
  totals.assign(state.columnTotals.begin(), state.columnTotals.end());
  std::vector<int> gaps(segment.gaps);
  gaps.push_back(-1);
  addSegmentLetters(data, data.codes[i].data(), segment.start, segment.copies, gaps.data(), +1, totals.data());
  int gapLetters = 0;
  for (int g : segment.gaps) gapLetters += g;
  chain.work.exactLetters.resize(data.A);
  return scoreColumnCounts(data, totals.data(), state.totalCopies - copiesBefore + segment.copies,
                           state.totalGaps - gapsBefore + gapLetters, chain.work.exactLetters.data());
}

void exactWholeSegmentStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  DrawnSegment drawn;
  if (!drawWholeSegment(chain, i, drawn)) return;
  const SegmentValue current = segmentValueOf(chain, i);
  SegmentValue proposed;
  proposed.start = drawn.start;
  proposed.copies = static_cast<int>(drawn.gaps.size()) + 1;
  proposed.gaps = drawn.gaps;
  const double T = chain.state.temperature;
  const double logRatio = (logPosteriorWith(chain, i, proposed, copiesBefore, gapsBefore) -
                           logPosteriorWith(chain, i, current, copiesBefore, gapsBefore)) /
                              T +
                          segmentLogWeight(chain, i, current.start, current.gaps) -
                          segmentLogWeight(chain, i, proposed.start, proposed.gaps);
  const double p = acceptanceProbability(std::exp(logRatio));
  if (uniformDraw(chain.state.stream) <= p) writeSegmentValue(chain, i, proposed);
}

void exactMoveStep(Chain& chain, int i, int copiesBefore, int gapsBefore) {
  ChainState& state = chain.state;
  const int k = chooseMove(chain.data->parameters.moveCdf, uniformDraw(state.stream));
  if (k < 0) return;
  state.moveTried[k] += 1;
  const Proposal proposal = kMoves[k].propose(chain, i);
  if (!proposal.made) return;
  const SegmentValue current = segmentValueOf(chain, i);
  const double before = logPosteriorWith(chain, i, current, copiesBefore, gapsBefore);
  kMoves[k].apply(chain, i, proposal);
  const double after = logPosteriorWith(chain, i, segmentValueOf(chain, i), copiesBefore, gapsBefore);
  const double p = acceptanceProbability(std::exp((after - before) / state.temperature) * proposal.hastings);
  if (uniformDraw(state.stream) <= p) {
    state.moveAccepted[k] += 1;
    return;
  }
  writeSegmentValue(chain, i, current);
}

}  // namespace kelvor
