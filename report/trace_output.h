#pragma once
// The chain's trace: one tab-separated line per iteration after a header whose first
// column is named state, as trace viewers for Bayesian programs read it.
#include <string>
#include <vector>

#include "data/sampler_state.h"

// Writes the trace to path: one line per row, doubles in the shortest text that reads back
// to the same value. Throws RunError when the file cannot be written completely.
void writeTraceFile(const std::string& path, const std::vector<TraceRow>& rows);
