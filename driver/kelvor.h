#pragma once
// The sampler entry: takes the input read (driver/named_form.h), builds the data set, runs
// the analysis (analysis/analysis.h: the chains, widths and null replicates), writes the
// report and the files the options ask for.
//
// The data flow of a run: input file -> SequenceFile -> DataSet (shared, read only) ->
// chains (sampler/chains.h), each with its own ChainState, BestState and Workspace ->
// the reported chain's best state -> (with --null: the same search on shuffled replicates and
// the presence test, significance/significance.h) -> ReportModel -> the writers (report/).
#include <ostream>

#include "data/run_parameters.h"
#include "data/sequence_input.h"

namespace kelvor {

// A whole run on its input (the sequences as readRunInput and completeNamedForm leave them):
// refuses sequences without a letter of the alphabet, checks the output paths, samples, writes
// the report to the file and to out, then the optional files.
// Returns the exit status; throws RunError for a run it refuses or cannot finish (messages
// for err are the caller's).
int KELVOR(const RunParameters& parameters, const RunOptions& options, SequenceFile input, std::ostream& out,
           std::ostream& err);

}  // namespace kelvor
