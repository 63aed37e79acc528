#pragma once
// The files a run writes beside its report (report/outputs.h), checked before anything is
// sampled or truncated, so that a mistyped folder fails at once rather than after hours of
// sampling.
#include "data/run_parameters.h"

namespace kelvor {

// Refuses (RunError) an output path that names the input file, the report file or the same
// file as another output, that is a folder, or whose folder does not exist or cannot be
// written. With several chains the trace files checked are the chains' own (t.0.tsv,
// t.1.tsv, ... for --trace=t.tsv), the files the run would write. Touches no file.
void checkOutputPaths(const RunParameters& parameters, const RunOptions& options);

}  // namespace kelvor
