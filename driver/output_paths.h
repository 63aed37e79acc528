#pragma once
// The files a run writes beside its report (report/outputs.h), checked before anything is
// sampled or truncated, so that a mistyped folder fails at once rather than after hours of
// sampling.
#include "data/run_parameters.h"

namespace kelvor {

// Refuses (RunError) an output path that names the input file, the report file or the same
// file as another output (decided on the resolved paths, data/output_target.h, for files
// that do not exist yet too), that could not be created (a folder, a missing folder, a
// dangling link into one, a name too long, a folder that cannot be written), or that is the
// regular file standard output or standard error goes to; the report path is refused for
// the last reason as well. With several chains the trace files checked are the chains' own
// (t.0.tsv, t.1.tsv, ... for --trace=t.tsv), the files the run would write. Touches no
// file.
void checkOutputPaths(const RunParameters& parameters, const RunOptions& options);

}  // namespace kelvor
