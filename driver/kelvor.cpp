#include "driver/kelvor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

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
#include "report/width_scan.h"
#include "sampler/chains.h"
#include "sampler/job_pool.h"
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

// One search at one width: the chains, and with --null their significance.
struct WidthSearch {
  std::shared_ptr<const DataSet> data;
  ChainRun run;
  Significance significance;
};

WidthSearch searchAtWidth(RunParameters parameters, int W, std::vector<std::string> sequences, const ChainPlan& plan,
                          const RunOptions& options, std::ostream& out, std::ostream& err) {
  parameters.PatterWidth = W;
  WidthSearch search;
  search.data = std::make_shared<const DataSet>(makeDataSet(parameters, std::move(sequences)));
  search.run = runChains(search.data, plan, out);
  if (options.nullReplicates > 0) {
    SignificancePlan null;
    null.replicates = options.nullReplicates;
    null.shuffleOrder = options.shuffleOrder > 0 ? options.shuffleOrder : defaultShuffleOrder(parameters.SequenceType);
    search.significance = assessSignificance(search.data, search.run, plan, null, err);
  }
  return search;
}

// Every width of the range that fits the shortest sequence, searched in parallel (each with
// the same plan; the widths share the threads), the chosen one returned with the table.
// Standard output gets the chosen width's progress lines only, after the scan.
WidthSearch scanWidths(const RunParameters& parameters, const std::vector<std::string>& sequences,
                       const ChainPlan& plan, const RunOptions& options, std::ostream& out, std::ostream& err,
                       std::vector<WidthRow>& rows, int& chosen) {
  std::size_t shortest = sequences.front().size();
  for (const std::string& sequence : sequences) shortest = std::min(shortest, sequence.size());
  const int high = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(options.widthMax), shortest));
  if (high < options.widthMax)
    err << "KELVOR: widths above " << high << " (the shortest sequence's length) are left out of the scan" << std::endl;
  const int count = high - options.widthMin + 1;
  std::vector<WidthSearch> searches(count);
  std::vector<std::ostringstream> progress(count);
  const int threads = poolThreads(count, plan.threads);
  ChainPlan each = plan;
  // The threads left over when there are fewer widths than threads go to each width's chains.
  const int allThreads = poolThreads(std::numeric_limits<int>::max(), plan.threads);
  each.threads = std::max(1, allThreads / threads);
  int done = 0;
  std::mutex doneLock;
  runJobs(jobsInOrder(count), threads, [&](int k) {
    std::ostringstream quiet;
    searches[k] = searchAtWidth(parameters, options.widthMin + k, sequences, each, options, progress[k], quiet);
    const std::lock_guard<std::mutex> hold(doneLock);
    err << "KELVOR: width scan: " << ++done << " of " << count << " widths searched" << std::endl;
  });
  rows.resize(count);
  for (int k = 0; k < count; ++k) {
    const BestState& best = searches[k].run.best().best;
    WidthRow& row = rows[k];
    row.width = options.widthMin + k;
    row.score = best.maxLogPosterior;
    for (int copies : best.bestCopyNumber) row.copies += copies;
    row.criterion = widthCriterion(row.score, row.copies, parameters.Epsilon_1);
    if (searches[k].significance.replicates > 0) {
      row.pEmpirical = searches[k].significance.pEmpirical;
      row.pFit = searches[k].significance.pFit;
    }
  }
  chosen = chooseWidth(rows);
  out << progress[chosen].str() << std::flush;
  return std::move(searches[chosen]);
}

// The date the page and the JSON give for the run: now, or SOURCE_DATE_EPOCH (seconds since
// 1970) when it is set to a number, so that pages can be made reproducibly.
long long runDate() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed != nullptr && *fixed != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(fixed, &end, 10);
    if (*end == '\0' && seconds >= 0) return seconds;
  }
  return static_cast<long long>(std::time(nullptr));
}

}  // namespace

StartKernel chooseStartKernel() {
  const char* forced = std::getenv("KELVOR_KERNEL");
  if (forced != nullptr && std::strcmp(forced, "scalar") == 0) return StartKernel::scalar;
  return fastestStartKernel();
}

int KELVOR(const RunParameters& parameters, const RunOptions& options, std::ostream& out, std::ostream& err) {
  const std::clock_t runStartClock = std::clock();
  const long long startedAt = runDate();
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
  ChainPlan plan;
  plan.chains = options.chains;
  plan.threads = options.threads;
  plan.seed = seed;
  // The page draws every chain's trace.
  plan.recordTrace = !options.tracePath.empty() || !options.tracePlotPath.empty() || !options.htmlPath.empty();
  plan.kernel = chooseStartKernel();
  plan.search = options.search;
  std::vector<WidthRow> widths;
  int chosen = 0;
  WidthSearch search =
      options.widthMin > 0
          ? scanWidths(parameters, input.sequences, plan, options, out, err, widths, chosen)
          : searchAtWidth(parameters, parameters.PatterWidth, std::move(input.sequences), plan, options, out, err);
  const std::clock_t runEndClock = std::clock();
  const std::shared_ptr<const DataSet> data = search.data;

  ReportModel report =
      makeReportModel(*data, std::move(search.run), input, options, runtimeSeconds(runStartClock, runEndClock));
  report.startedAt = startedAt;
  report.significance = std::move(search.significance);
  report.widthScan = widths;
  report.chosenWidth = widths.empty() ? -1 : chosen;
  if (!widths.empty())
    for (const std::string& line : widthScanLines(widths, chosen)) err << line << std::endl;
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
