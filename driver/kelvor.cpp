#include "driver/kelvor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "data/data_set.h"
#include "data/fasta_input.h"
#include "data/gzip_input.h"
#include "data/run_error.h"
#include "data/sequence_input.h"
#include "driver/output_paths.h"
#include "report/chain_summary.h"
#include "report/outputs.h"
#include "report/report.h"
#include "report/report_model.h"
#include "report/search_warnings.h"
#include "report/significance_summary.h"
#include "sampler/chains.h"
#include "significance/significance.h"

namespace kelvor {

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

}  // namespace

StartKernel chooseStartKernel() {
  const char* forced = std::getenv("KELVOR_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "scalar") == 0) return StartKernel::scalar;
  return fastestStartKernel();
}

int KELVOR(const RunParameters& parameters, const RunOptions& options, std::ostream& out, std::ostream& err) {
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
  const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, std::move(input.sequences)));
  ChainPlan plan;
  plan.chains = options.chains;
  plan.threads = options.threads;
  plan.seed = seed;
  plan.recordTrace = !options.tracePath.empty() || !options.tracePlotPath.empty();
  plan.kernel = chooseStartKernel();
  plan.search = options.search;
  // The runtime: the processor time up to the searches and that of the run's own chains (not
  // the replicates' that run beside them).
  const double setUpSeconds = runtimeSeconds(runStartClock, std::clock());
  ChainRun run;
  Significance significance;
  if (options.nullReplicates > 0) {
    SignificancePlan null;
    null.replicates = options.nullReplicates;
    null.shuffleOrder = options.shuffleOrder > 0 ? options.shuffleOrder : defaultShuffleOrder(parameters.SequenceType);
    AssessedRun assessed = runWithSignificance(data, plan, null, out, err);
    run = std::move(assessed.run);
    significance = std::move(assessed.significance);
  } else {
    run = runChains(data, plan, out);
  }
  const double runtime = setUpSeconds + run.processorSeconds();

  ReportModel report = makeReportModel(*data, std::move(run), input, options, runtime);
  report.significance = std::move(significance);
  writeChainSummary(report, err);
  for (const std::string& warning : searchWarnings(*data, report, options.search)) err << warning << std::endl;
  writeSignificanceSummary(report, err);
  writeReport(report, file, out);
  file.close();
  if (!file)
    throw RunError("the report could not be written to '" + parameters.OutputFilePath +
                   "' (disk full or file removed?); it is on standard output only");
  writeOutputFiles(report, options);
  return 0;
}

}  // namespace kelvor
