#pragma once
// Every tenth iteration: propose moving every segment by one signed offset of less than W
// (never 0, every shifted segment inside its line), judged by the Metropolis rule on the
// joint posterior. Counted as move index 5. A new best state is recorded only when the
// shifted score is strictly greater than maxLogPosterior; informationPerParameter stays.
#include "data/sampler_state.h"

// The admissible range [lowShift, highShift] of the phase shift for the current state.
void phaseShiftBounds(const SamplerState& state, int& lowShift, int& highShift);

void proposePhaseShift(SamplerState& state);
