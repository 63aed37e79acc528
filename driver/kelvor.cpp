#include "driver/kelvor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "data/fasta_input.h"
#include "data/gzip_input.h"
#include "data/run_error.h"
#include "data/segment.h"
#include "data/sequence_input.h"
#include "driver/chains.h"
#include "driver/output_paths.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/phase_shift.h"
#include "moves/move_step.h"
#include "report/interchange.h"
#include "report/logo.h"
#include "report/report.h"
#include "report/trace_output.h"
#include "report/trace_plot.h"

namespace {

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The sequences of the run, in the format the options ask for. Input compressed with gzip is
// recognised by its first bytes, in either format; a leading byte-order mark is dropped.
SequenceFile loadInput(const RunParameters& parameters, const RunOptions& options) {
  std::string text = readInputFile(parameters.InputFilePath);
  if (isGzip(text)) text = gunzipText(text, parameters.InputFilePath);
  text = withoutByteOrderMark(std::move(text));
  if (options.fasta) return parseFastaText(text, parameters.SequenceNumber, parameters.PatterWidth);
  return parseSequenceText(text, parameters.SequenceNumber, parameters.PatterWidth);
}

// The sampled chains over the sequences, which they take over; the report describes the
// best state of run.best. The chains' lines go to err.
ChainRun sampleChains(const RunParameters& parameters, const RunOptions& options,
                      std::vector<std::string> sequences, unsigned int seed, std::ostream& out, std::ostream& err) {
  const ChainPlan plan{options.chains, options.threads, seed,
                       !options.tracePath.empty() || !options.tracePlotPath.empty()};
  ChainRun run = runChains(parameters, std::move(sequences), plan, out);
  writeChainSummary(run, err);
  return run;
}

// Runs one writer of an optional output, keeping its failure for the caller's one line.
template <typename Writer>
void tryOutput(std::string& failures, Writer&& write) {
  try {
    write();
  } catch (const RunError& error) {
    failures += (failures.empty() ? "" : "; ") + std::string(error.what());
  }
}

// The files the options ask for beside the report. Every one is attempted; throws one
// RunError naming all those that were not written completely.
void writeOptionalOutputs(const SamplerState& state, const ReportData& report, const SequenceFile& input,
                          const RunOptions& options, const ChainRun& chains) {
  // The seed of the chain reported: a single run with it writes the same files.
  const unsigned int seed = chains.chains.empty() ? 0u : chains.chains[chains.bestChain].seed;
  std::string failures;
  const int type = state.parameters.SequenceType;
  if (!options.tracePath.empty()) tryOutput(failures, [&] { writeChainTraces(options.tracePath, state.trace, chains); });
  if (!options.logoPath.empty()) tryOutput(failures, [&] { writeLogoFile(options.logoPath, report, type); });
  if (!options.tracePlotPath.empty())
    tryOutput(failures, [&] { writeTracePlotFile(options.tracePlotPath, state.trace); });
  tryOutput(failures, [&] { writeInterchangeFiles(state, report, input, options, seed); });
  if (!failures.empty()) throw RunError(failures);
}

}  // namespace

void sequenceStep(SamplerState& state, int i) {
  const int copiesBefore = state.copyNumber[i];
  const int gapsBefore = getGapNumber(gapsOf(state, i), state.M - 1);
  countSegment(state, i, -1);
  estimateLeaveOneOut(state, i);
  // Both steps read the model just estimated through the same lookup tables.
  fillLookupTables(state);
  if (locationSamplingDue(state.parameters.RunningMode, state.iteration, state.stepPeriod))
    sampleLocationOnTables(state, i);
  moveStepOnTables(state, i);
  countSegment(state, i, +1);
  state.totalCopies += state.copyNumber[i] - copiesBefore;
  state.totalGaps += getGapNumber(gapsOf(state, i), state.M - 1) - gapsBefore;
}

void progressCheck(SamplerState& state, std::ostream& out) {
  const long long percent = 100LL * state.iteration / state.parameters.IterationNumber;
  if (percent == state.progressCount) {
    out << state.progressCount << "% has finished" << std::endl;
    state.progressCount += 1;
  }
}

void runSampler(SamplerState& state, std::ostream& out, ChainWatch* watch) {
  for (state.iteration = 0; state.iteration < state.parameters.IterationNumber; ++state.iteration) {
    state.information = 0.0;
    for (int i = 0; i < state.N; ++i) sequenceStep(state, i);
    scoreJointPosterior(state);
    if (state.iteration % state.stepPeriod == 0) proposePhaseShift(state);
    if (state.recordTrace)
      state.trace.push_back({state.iteration, state.logPosterior, state.maxLogPosterior, state.totalCopies,
                             state.totalGaps, state.information});
    if (watch != nullptr)
      noteIteration(*watch, state);
    else
      progressCheck(state, out);
  }
}

int KELVOR(const RunParameters& parameters, const RunOptions& options, std::ostream& out,
           std::ostream& err) {
  const std::clock_t runStartClock = std::clock();
  SequenceFile input = loadInput(parameters, options);
  if (sameFile(parameters.InputFilePath, parameters.OutputFilePath))
    throw RunError("the report file '" + parameters.OutputFilePath +
                   "' is the input file; choose another report path");
  checkOutputPaths(parameters, options);
  long long totalLength = 0;
  for (const std::string& sequence : input.sequences) totalLength += static_cast<long long>(sequence.size());
  if (totalLength > 1000000000LL)
    throw RunError("the sequences hold " + std::to_string(totalLength) +
                   " characters in all; at most 1000000000 are supported");

  std::ofstream file(parameters.OutputFilePath, std::ios::out | std::ios::trunc);
  if (!file)
    throw RunError("cannot create the report file '" + parameters.OutputFilePath + "': " + std::strerror(errno));
  if (input.ignoredLines > 0)
    err << "KELVOR: using the first " << parameters.SequenceNumber << " sequences; " << input.ignoredLines
        << (options.fasta ? " more FASTA record" : " more sequence line")
        << (input.ignoredLines == 1 ? " was" : "s were") << " ignored" << std::endl;

  const unsigned int seed = options.seedGiven ? options.seed : static_cast<unsigned int>(std::time(nullptr));
  // The sequences move into the sampler; the optional outputs read only the names of input.
  ChainRun chains = sampleChains(parameters, options, std::move(input.sequences), seed, out, err);
  SamplerState& state = chains.best;
  const std::clock_t runEndClock = std::clock();

  const ReportData report = makeReport(state, runtimeSeconds(runStartClock, runEndClock));
  writeReport(state, report, file, out);
  file.close();
  if (!file)
    throw RunError("the report could not be written to '" + parameters.OutputFilePath +
                   "' (disk full or file removed?); it is on standard output only");
  writeOptionalOutputs(state, report, input, options, chains);
  return 0;
}
