/*
 * Draws one structure move for a sequence, lets the matching table entry propose a change, and
 * applies it or leaves the segment alone. drawMove covers selection and proposal and hands the
 * result back, so a caller can bring its own acceptance rule; moveStepOnTables adds the plain one.
 * The letter ratios read the workspace's motif and background tables, so these must be filled from
 * the current model before a proposal is made.
 */
#include "moves/move_step.h"

#include <cmath>

#include "model/location_sampling.h"

namespace kelvor {

const char* const kMoveNames[kMoveKinds] = {"addCopyAtEnd",   "removeLastCopy",  "shiftCopyBlock",
                                            "addCopyAtStart", "removeFirstCopy", "phaseShift"};

// An entry's position is also its index into moveCdf and the counters, and the proposals name
// themselves and their reverses by literal index, so reordering entries would pair moves with
// wrong probabilities.
const MoveDescriptor kMoves[kStructureMoves] = {
    {kMoveNames[0], proposeAddCopyAtEnd, addCopyAtEnd},     {kMoveNames[1], proposeRemoveLastCopy, removeLastCopy},
    {kMoveNames[2], proposeShiftCopyBlock, shiftCopyBlock}, {kMoveNames[3], proposeAddCopyAtStart, addCopyAtStart},
    {kMoveNames[4], proposeRemoveFirstCopy, removeFirstCopy}};

double moveProbability(const double* moveCdf, int m) { return m == 0 ? moveCdf[0] : moveCdf[m] - moveCdf[m - 1]; }

int chooseMove(const double* moveCdf, double u) { return chooseCumulative(moveCdf, kStructureMoves, u); }

double acceptanceProbability(double ratio) { return 1.0 < ratio ? 1.0 : ratio; }

double copyLetterRatio(const Chain& chain, int i, int at, bool adding) {
  const DataSet& data = *chain.data;
  const Workspace& work = chain.work;
  const int stride = data.A + 1;
  const std::uint8_t* code = segmentCodes(data, chain.state, i) + at;
  double R = 1.0;
  for (int j = 0; j < data.W; ++j) {
    // Each motif column takes A + 1 entries, so with A = 4 column 2 begins at entry 10.
    const double motif = work.motifColumns[j * stride + code[j]];
    const double background = work.backgroundTable[code[j]];
    R = adding ? (motif * R) / background : (background * R) / motif;
  }
  return R;
}

Proposal addCopyProposal(const Chain& chain, int i, int at, int g, int n, int move, int reverse) {
  const RunParameters& run = chain.data->parameters;
  // Equal move probabilities and 11 places give q = 11. It stays outside the 1/T power, since
  // tempering applies to the posterior ratio, not to the proposal's correction.
  const double q = (moveProbability(run.moveCdf, reverse) / moveProbability(run.moveCdf, move)) * n;
  const double R = copyLetterRatio(chain, i, at, true);
  Proposal proposal;
  proposal.made = true;
  proposal.ratio = std::pow(std::pow(run.Epsilon_2, g) * run.Epsilon_1 * R, 1.0 / chain.state.temperature) * q;
  proposal.hastings = q;
  proposal.gap = g;
  return proposal;
}

Proposal removeCopyProposal(const Chain& chain, int i, int at, int g, int move, int reverse) {
  const RunParameters& run = chain.data->parameters;
  const double q = (moveProbability(run.moveCdf, reverse) / moveProbability(run.moveCdf, move)) /
                   (static_cast<double>(chain.data->G) + 1.0);
  const double R = copyLetterRatio(chain, i, at, false);
  Proposal proposal;
  proposal.made = true;
  proposal.ratio = std::pow(((1.0 / run.Epsilon_1) / std::pow(run.Epsilon_2, g)) * R, 1.0 / chain.state.temperature) * q;
  proposal.hastings = q;
  return proposal;
}

void moveStep(Chain& chain, int i) {
  fillLookupTables(*chain.data, chain.state.model, chain.work);
  moveStepOnTables(chain, i);
}

int drawMove(Chain& chain, int i, Proposal& proposal) {
  ChainState& state = chain.state;
  const int k = chooseMove(chain.data->parameters.moveCdf, uniformDraw(state.stream));
  if (k < 0) return -1;
  // Counted before the precondition is tested, so impossible moves lower the acceptance rate too.
  state.moveTried[k] += 1;
  proposal = kMoves[k].propose(chain, i);
  return proposal.made ? k : -1;
}

void moveStepOnTables(Chain& chain, int i) {
  ChainState& state = chain.state;
  Proposal proposal;
  const int k = drawMove(chain, i, proposal);
  if (k < 0) return;
  const double p = acceptanceProbability(proposal.ratio);
  // The negated test matters: a NaN ratio passes through acceptanceProbability unchanged, compares
  // false here and is rejected.
  if (!(uniformDraw(state.stream) <= p)) return;
  kMoves[k].apply(chain, i, proposal);
  state.moveAccepted[k] += 1;
}

}  // namespace kelvor
