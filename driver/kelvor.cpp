#include "driver/kelvor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "data/run_error.h"
#include "data/segment.h"
#include "data/sequence_input.h"
#include "driver/chains.h"
#include "model/joint_posterior.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/phase_shift.h"
#include "moves/move_step.h"
#include "report/report.h"
#include "report/trace_output.h"

namespace {

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The sequences of the run, in the format the options ask for.
SequenceFile loadInput(const RunParameters& parameters, const RunOptions& /*options*/) {
  return parseSequenceText(readInputFile(parameters.InputFilePath), parameters.SequenceNumber,
                           parameters.PatterWidth);
}

// The sampled chains; the report describes the best state of run.best. The chains' lines
// go to err.
ChainRun sampleChains(const RunParameters& parameters, const RunOptions& options, SequenceFile& input,
                      unsigned int seed, std::ostream& out, std::ostream& err) {
  const ChainPlan plan{options.chains, options.threads, seed,
                       !options.tracePath.empty() || !options.tracePlotPath.empty()};
  ChainRun run = runChains(parameters, input.sequences, plan, out);
  writeChainSummary(run, err);
  return run;
}

// The files the options ask for beside the report; throws RunError for one not written.
void writeOptionalOutputs(const SamplerState& state, const ReportData& /*report*/, const SequenceFile& /*input*/,
                          const RunOptions& options, const ChainRun& chains) {
  if (!options.tracePath.empty()) writeChainTraces(options.tracePath, state.trace, chains);
}

}  // namespace

void sequenceStep(SamplerState& state, int i) {
  const int copiesBefore = state.copyNumber[i];
  const int gapsBefore = getGapNumber(gapsOf(state, i), state.M - 1);
  countSegment(state, i, -1);
  estimateLeaveOneOut(state, i);
  if (locationSamplingDue(state.parameters.RunningMode, state.iteration, state.stepPeriod))
    sampleLocation(state, i);
  moveStep(state, i);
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
        << " more sequence line" << (input.ignoredLines == 1 ? " was" : "s were") << " ignored" << std::endl;

  const unsigned int seed = options.seedGiven ? options.seed : static_cast<unsigned int>(std::time(nullptr));
  ChainRun chains = sampleChains(parameters, options, input, seed, out, err);
  SamplerState& state = chains.best;
  const std::clock_t runEndClock = std::clock();

  const double runtime = static_cast<double>(runEndClock - runStartClock) / CLOCKS_PER_SEC;
  const ReportData report = makeReport(state, runtime);
  writeReport(state, report, file, out);
  file.close();
  if (!file)
    throw RunError("the report could not be written to '" + parameters.OutputFilePath +
                   "' (disk full or file removed?); it is on standard output only");
  writeOptionalOutputs(state, report, input, options, chains);
  return 0;
}
