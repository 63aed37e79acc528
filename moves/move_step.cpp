#include "moves/move_step.h"

#include <cmath>

#include "model/location_sampling.h"

int chooseMove(const double* moveCdf, double u) { return chooseCumulative(moveCdf, 5, u); }

double acceptanceProbability(double ratio) { return 1.0 < ratio ? 1.0 : ratio; }

double copyLetterRatio(const SamplerState& state, int i, int at, bool adding) {
  const int stride = state.A + 1;
  const std::uint8_t* code = state.codes[i].data() + at;
  double R = 1.0;
  for (int j = 0; j < state.W; ++j) {
    const double motif = state.motifColumns[j * stride + code[j]];
    const double background = state.backgroundTable[code[j]];
    R = adding ? (motif * R) / background : (background * R) / motif;
  }
  return R;
}

double addCopyRatio(const RunParameters& run, int g, double R, double q) {
  return std::pow(std::pow(run.Epsilon_2, g) * run.Epsilon_1 * R, 1.0 / run.temperature) * q;
}

double removeCopyRatio(const RunParameters& run, int g, double R, double q) {
  return std::pow(((1.0 / run.Epsilon_1) / std::pow(run.Epsilon_2, g)) * R, 1.0 / run.temperature) * q;
}

void moveStep(SamplerState& state, int i) {
  fillLookupTables(state);
  moveStepOnTables(state, i);
}

void moveStepOnTables(SamplerState& state, int i) {
  const int k = chooseMove(state.parameters.moveCdf, uniformDraw(state.stream));
  if (k < 0) return;
  state.moveTried[k] += 1;
  EndCopyProposal end{};
  BlockShiftProposal block{};
  StartCopyProposal start{};
  Proposal proposal;
  switch (k) {
    case 0: proposal = proposeAddCopyAtEnd(state, i, end); break;
    case 1: proposal = proposeRemoveLastCopy(state, i); break;
    case 2: proposal = proposeShiftCopyBlock(state, i, block); break;
    case 3: proposal = proposeAddCopyAtStart(state, i, start); break;
    default: proposal = proposeRemoveFirstCopy(state, i); break;
  }
  if (!proposal.made) return;
  const double p = acceptanceProbability(proposal.ratio);
  if (!(uniformDraw(state.stream) <= p)) return;
  switch (k) {
    case 0: addCopyAtEnd(state, i, end); break;
    case 1: removeLastCopy(state, i); break;
    case 2: shiftCopyBlock(state, i, block); break;
    case 3: addCopyAtStart(state, i, start); break;
    default: removeFirstCopy(state, i); break;
  }
  state.moveAccepted[k] += 1;
}
