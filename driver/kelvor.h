#pragma once
// The sampler entry: reads the input, builds the data set, runs the chains, writes the
// report and the files the options ask for.
//
// The data flow of a run: input file -> SequenceFile -> DataSet (shared, read only) ->
// chains (sampler/chains.h), each with its own ChainState, BestState and Workspace ->
// the reported chain's best state -> (with --null: the same search on shuffled replicates and
// the presence test, significance/significance.h) -> ReportModel -> the writers (report/).
#include <ostream>

#include "data/run_parameters.h"
#include "model/start_weights.h"

namespace kelvor {

// The kernel of the location sampling: the fastest this CPU runs, unless the environment
// sets KELVOR_KERNEL=scalar.
StartKernel chooseStartKernel();

// A whole run: reads the input, creates the report file, samples, writes the report to the
// file and to out, then the optional files. Returns the exit status; throws RunError for a
// run it refuses or cannot finish (messages for err are the caller's).
int KELVOR(const RunParameters& parameters, const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kelvor
