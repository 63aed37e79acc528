#include "driver/kelvor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <vector>

#include "data/alphabet.h"
#include "data/data_set.h"
#include "data/fasta_input.h"
#include "data/gzip_input.h"
#include "data/output_target.h"
#include "data/run_error.h"
#include "data/sequence_input.h"
#include "driver/output_paths.h"
#include "report/chain_summary.h"
#include "report/interchange.h"
#include "report/outputs.h"
#include "report/report.h"
#include "report/report_model.h"
#include "report/search_warnings.h"
#include "report/text_file.h"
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
  SequenceFile input = options.fasta ? parseFastaText(text, parameters.SequenceNumber, parameters.PatterWidth)
                                     : parseSequenceText(text, parameters.SequenceNumber, parameters.PatterWidth);
  if (options.uppercase)
    for (std::string& sequence : input.sequences)
      for (char& c : sequence) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return input;
}

// Refuses sequences without a single letter of the alphabet, and warns when more than half
// their characters are outside it: either way almost nothing would count as evidence.
void checkLetters(const DataSet& data, const RunOptions& options, std::ostream& err) {
  const int type = data.parameters.SequenceType;
  long long inAlphabet = 0, lowerCase = 0;
  for (int a = 0; a < data.A; ++a) inAlphabet += data.compositionTotal[a];
  const LetterTable& table = letterTable(type);
  for (const std::string& sequence : data.sequences)
    for (char c : sequence)
      if (std::islower(static_cast<unsigned char>(c)) && table[static_cast<unsigned char>(std::toupper(c))] < data.A)
        ++lowerCase;
  const long long total = data.totalLength, outside = total - inAlphabet;
  if (2 * outside <= total) return;
  std::string letters;
  for (int a = 0; a < data.A; ++a) letters += letterName(a, type);
  std::sort(letters.begin(), letters.end());
  const std::string alphabet = std::string(type == 1 ? "protein" : "DNA") + " alphabet (" + letters + ")";
  const std::string hint = lowerCase > 0 && !options.uppercase
                               ? "lower-case (soft-masked) letters are among them: --uppercase counts them"
                               : "only upper-case letters of the alphabet count: is SequenceType right?";
  if (inAlphabet == 0)
    throw RunError("none of the " + std::to_string(data.N) + " sequences used holds a letter of the " + alphabet +
                   "; " + hint);
  err << "KELVOR: warning: " << 100 * outside / total << "% of the characters of the sequences used are outside the "
      << alphabet << " and count as no evidence; " << hint << std::endl;
}

// A stream that drops what it is given (--quiet).
struct DiscardBuffer : std::streambuf {
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};


// One search at one width: the chains, and with --null their significance.
struct WidthSearch {
  std::shared_ptr<const DataSet> data;
  ChainRun run;
  Significance significance;
};

WidthSearch searchOn(std::shared_ptr<const DataSet> data, const ChainPlan& plan, const RunOptions& options,
                     std::ostream& out, std::ostream& err) {
  const RunParameters& parameters = data->parameters;
  WidthSearch search;
  search.data = std::move(data);
  if (options.nullReplicates > 0) {
    SignificancePlan null;
    null.replicates = options.nullReplicates;
    null.shuffleOrder = options.shuffleOrder > 0 ? options.shuffleOrder : defaultShuffleOrder(parameters.SequenceType);
    // The run's chains and the replicates' on one pool.
    AssessedRun assessed = runWithSignificance(search.data, plan, null, out, err);
    search.run = std::move(assessed.run);
    search.significance = std::move(assessed.significance);
  } else {
    search.run = runChains(search.data, plan, out);
  }
  return search;
}

// Every width of the range that fits the shortest sequence, searched in parallel (each with
// the same plan; the widths share the threads), the chosen one returned with the table.
// first is the data set at the range's first width. Standard output gets the chosen width's
// progress lines only, after the scan; progress goes to the scan's progress lines.
WidthSearch scanWidths(const std::shared_ptr<const DataSet>& first, const ChainPlan& plan, const RunOptions& options,
                       std::ostream& out, std::ostream& err, std::ostream& progressLines, std::vector<WidthRow>& rows,
                       int& chosen) {
  const RunParameters& parameters = first->parameters;
  const int shortest = *std::min_element(first->sequenceLength.begin(), first->sequenceLength.end());
  const int high = std::min(options.widthMax, shortest);
  if (high < options.widthMax)
    err << "KELVOR: widths above " << high << " (the shortest sequence's length) are left out of the scan" << std::endl;
  const int count = high - options.widthMin + 1;
  std::vector<WidthSearch> searches(count);
  std::vector<std::ostringstream> progress(count);
  const int threads = poolThreads(count, plan.search.threads);
  ChainPlan each = plan;
  // The threads left over when there are fewer widths than threads go to each width's chains.
  const int allThreads = poolThreads(std::numeric_limits<int>::max(), plan.search.threads);
  each.search.threads = std::max(1, allThreads / threads);
  int done = 0;
  std::mutex doneLock;
  runJobs(jobsInOrder(count), threads, [&](int k) {
    std::ostringstream quiet;
    std::shared_ptr<const DataSet> data = first;
    if (k > 0) {
      RunParameters atWidth = parameters;
      atWidth.PatterWidth = options.widthMin + k;
      data = std::make_shared<const DataSet>(makeDataSet(atWidth, first->sequences));
    }
    searches[k] = searchOn(std::move(data), each, options, progress[k], quiet);
    const std::lock_guard<std::mutex> hold(doneLock);
    progressLines << "KELVOR: width scan: " << ++done << " of " << count << " widths searched" << std::endl;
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

// The plan of the run's chains: the options' search settings whole, the seed, the kernel, and
// traces when a file reads them.
ChainPlan chainPlan(const RunOptions& options, unsigned int seed) {
  ChainPlan plan;
  plan.search = options.search;
  plan.seed = seed;
  plan.recordTrace = tracesWanted(options);
  plan.kernel = chooseStartKernel();
  return plan;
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

  // The report is kept in memory and written whole at the end (report/text_file.h); here
  // only whether it can be.
  const OutputTarget reportTarget = resolveOutput(parameters.OutputFilePath);
  if (!reportTarget.problem.empty())
    throw RunError("cannot create the report file '" + parameters.OutputFilePath + "': " +
                   (reportTarget.problemCode != 0 ? std::strerror(reportTarget.problemCode) : reportTarget.problem));
  if (input.wrappedHeaderLine > 0 && !options.fasta)
    err << "KELVOR: warning: the '>' header on line " << input.wrappedHeaderLine
        << " is followed by several sequence lines, each read as a sequence of its own; for wrapped FASTA "
           "records use --fasta"
        << std::endl;
  if (input.ignoredLines > 0)
    err << "KELVOR: using the first " << parameters.SequenceNumber << " sequences; " << input.ignoredLines
        << (options.fasta ? " more FASTA record" : " more sequence line")
        << (input.ignoredLines == 1 ? " was" : "s were") << " ignored" << std::endl;

  const unsigned int seed = options.seedGiven ? options.seed : static_cast<unsigned int>(std::time(nullptr));
  const auto data = std::make_shared<const DataSet>(makeDataSet(parameters, std::move(input.sequences)));
  checkLetters(*data, options, err);
  DiscardBuffer discard;
  std::ostream quiet(&discard);
  const ChainPlan plan = chainPlan(options, seed);
  std::ostream& progressOut = options.quiet ? quiet : out;
  std::ostream& progressErr = options.quiet ? quiet : err;
  std::vector<WidthRow> widths;
  int chosen = 0;
  WidthSearch search = options.widthMin > 0
                           ? scanWidths(data, plan, options, progressOut, err, progressErr, widths, chosen)
                           : searchOn(data, plan, options, progressOut, progressErr);
  const std::clock_t runEndClock = std::clock();
  const std::shared_ptr<const DataSet> reported = search.data;  // the chosen width's in a scan

  ReportModel report =
      makeReportModel(*reported, std::move(search.run), input, options, runtimeSeconds(runStartClock, runEndClock));
  report.startedAt = startedAt;
  report.significance = std::move(search.significance);
  report.widthScan = widths;
  report.chosenWidth = widths.empty() ? -1 : chosen;
  if (!widths.empty())
    for (const std::string& line : widthScanLines(widths, chosen)) err << line << std::endl;
  writeChainSummary(report, err);
  report.warnings = searchWarnings(*reported, report, options.search.method);
  for (const std::string& warning : report.warnings) err << warning << std::endl;
  writeSignificanceSummary(report, err);
  if (!options.bedPath.empty())
    for (const std::string& name : report.names)
      if (bedName(name) != name) {
        err << "KELVOR: warning: BED readers would drop lines of record '" << name
            << "' as a comment or header; its BED lines name it '" << bedName(name) << "'" << std::endl;
        break;
      }
  std::ostringstream file;
  writeReport(report, file, out);
  const std::string reportText = std::move(file).str();
  try {
    writeOutputFile(parameters.OutputFilePath, "report file", [&](std::ostream& text) { text << reportText; });
  } catch (const RunError&) {
    throw RunError("the report could not be written to '" + parameters.OutputFilePath +
                   "' (disk full or file removed?); it is on standard output only");
  }
  writeOutputFiles(report, options);
  return 0;
}

}  // namespace kelvor
