#pragma once
// The sampler entry: set-up, IterationNumber iterations, the report.
#include <ostream>

#include "data/sampler_state.h"
#include "driver/command_line.h"
#include "driver/run_parameters.h"

// Iteration t: information = 0; for each sequence i in order: leave-one-out estimate,
// location sampling when the RunningMode gate opens, one structure move; then the joint
// posterior and best state; a phase shift when t is a multiple of 10; the progress line,
// or, for one chain of several, noteIteration(*watch, state) in its place.
struct ChainWatch;
void runSampler(SamplerState& state, std::ostream& out, ChainWatch* watch = nullptr);

// One sequence's three steps, keeping the running totals in step with its segment.
void sequenceStep(SamplerState& state, int i);

// The progress line due after iteration `iteration`, if any: percent = floor(100 t / T);
// printed when it equals progressCount, which then grows by one.
void progressCheck(SamplerState& state, std::ostream& out);

// A whole run: reads the input, creates the report file, samples, writes the report to the
// file and to out. Returns the exit status; throws RunError for a run it refuses or cannot
// finish (messages for err are the caller's).
int KELVOR(const RunParameters& parameters, const RunOptions& options, std::ostream& out,
           std::ostream& err);
