#include "driver/kelvor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <vector>

#include "analysis/analysis.h"
#include "data/alphabet.h"
#include "data/data_set.h"
#include "data/output_target.h"
#include "data/run_error.h"
#include "driver/named_form.h"
#include "driver/output_paths.h"
#include "sampler/search_method.h"
#include "model/start_weights.h"
#include "report/chain_summary.h"
#include "report/interchange.h"
#include "report/outputs.h"
#include "report/report.h"
#include "report/report_model.h"
#include "report/search_warnings.h"
#include "report/text_file.h"
#include "report/significance_summary.h"
#include "report/width_scan.h"

namespace kelvor {

namespace {

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Says what counts as no letter: the lower-case letters of the alphabet left in the sequences
// (a note when --mask-lowercase asks for that, else a warning, the positional form reading them
// so, that points to --uppercase), and, when more than half the characters are outside the
// alphabet, that almost nothing counts as evidence.
void sayWhatCountsAsNoLetter(const DataSet& data, const RunOptions& options, std::ostream& err) {
  const int type = data.parameters.SequenceType;
  const long long lowerCase = lowerCaseLetters(data.sequences, type);
  const std::string alphabet = alphabetName(type);
  if (lowerCase > 0 && options.maskLowercase)
    err << "KELVOR: " << lowerCase << " lower-case (soft-masked) letters of the " << alphabet
        << " count as no letter (--mask-lowercase)" << std::endl;
  else if (lowerCase > 0)
    err << "KELVOR: warning: " << lowerCase << " lower-case (soft-masked) letters of the " << alphabet
        << " count as no letter in the positional form; --uppercase counts them" << std::endl;
  long long inAlphabet = 0;
  for (int a = 0; a < data.A; ++a) inAlphabet += data.compositionTotal[a];
  const long long total = data.totalLength, outside = total - inAlphabet;
  if (2 * outside <= total) return;
  const std::string hint = lowerCase > 0 ? "lower-case (soft-masked) letters are among them: " + lowerCaseHint(options)
                                         : "only upper-case letters of the alphabet count: is SequenceType right?";
  err << "KELVOR: warning: " << 100 * outside / total << "% of the characters of the sequences used are outside the "
      << alphabet << " and count as no evidence; " << hint << std::endl;
}

// The 1-based numbers of the records, at most six of them, then how many in all.
std::string recordNumbers(const std::vector<int>& records) {
  std::string text;
  for (std::size_t k = 0; k < records.size() && k < 6; ++k)
    text += (k == 0 ? "" : ", ") + std::to_string(records[k] + 1);
  return records.size() > 6 ? text + ", ... (" + std::to_string(records.size()) + " in all)" : text;
}

// Warns of names that several records share (up to three of them named), which the files
// tell apart by the suffixes of distinctNames.
void warnOfSharedNames(const std::vector<std::string>& names, const std::string& files, std::ostream& err) {
  std::map<std::string, std::vector<int>> records;  // the records of each name
  std::vector<std::string> order;                   // the names in the order of their first record
  for (int j = 0; j < static_cast<int>(names.size()); ++j) {
    if (records[names[j]].empty()) order.push_back(names[j]);
    records[names[j]].push_back(j);
  }
  std::string shared, example;
  int sharedNames = 0;
  for (const std::string& name : order) {
    const std::vector<int>& of = records[name];
    if (of.size() < 2) continue;
    if (++sharedNames <= 3) shared += (shared.empty() ? "'" : "; '") + name + "' names records " + recordNumbers(of);
    if (example.empty())
      example = "record " + std::to_string(of[1] + 1) + " is '" + distinctNames(names)[of[1]] + "' there";
  }
  if (sharedNames == 0) return;
  if (sharedNames > 3) shared += "; and " + std::to_string(sharedNames - 3) + " more names";
  err << "KELVOR: warning: records share names: " << shared << "; the " << files
      << " lines tell them apart by a suffix _2, _3, ... on the later records of a name (" << example << ")"
      << std::endl;
}

// Warns of record names that BED or GFF3 readers would confuse: names that several records
// share, and in BED a name taken for a comment or a header (written with a leading '_').
void warnOfNamesReadersConfuse(const ReportModel& report, const RunOptions& options, std::ostream& err) {
  const bool bed = !options.bedPath.empty(), gff3 = !options.gff3Path.empty();
  if (bed || gff3) warnOfSharedNames(report.names, bed && gff3 ? "BED and GFF3" : bed ? "BED" : "GFF3", err);
  if (!bed) return;
  for (const std::string& name : distinctNames(report.names))
    if (bedName(name) != name) {
      err << "KELVOR: warning: BED readers would drop lines of record '" << name
          << "' as a comment or header; its BED lines name it '" << bedName(name) << "'" << std::endl;
      return;
    }
}

// A stream that drops what it is given (--quiet).
struct DiscardBuffer : std::streambuf {
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};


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

// The report file and every file the options name, staged and then replaced together
// (report/text_file.h). Each file that can be written is; a RunError then names every one that
// was not, in one line.
void writeRunFiles(const ReportModel& report, const RunOptions& options, const std::string& path,
                   const std::string& reportText) {
  OutputBatch batch;
  std::vector<std::string> failures;
  if (!stageOutputFile(batch, path, "report file", [&](std::ostream& text) { text << reportText; }).empty())
    failures.push_back("the report could not be written to '" + path +
                       "' (disk full or file removed?); it is on standard output only");
  for (std::string& failure : stageOutputFiles(batch, report, options)) failures.push_back(std::move(failure));
  const std::string renames = commitOutputFiles(batch);
  if (!renames.empty()) failures.push_back(renames);
  std::string said;
  for (const std::string& failure : failures) said += (said.empty() ? "" : "; ") + failure;
  if (!said.empty()) throw RunError(said);
}

}  // namespace

int KELVOR(const RunParameters& parameters, const RunOptions& options, SequenceFile input, std::ostream& out,
           std::ostream& err) {
  const std::clock_t runStartClock = std::clock();
  const long long startedAt = runDate();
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
  checkSequenceLetters(input, parameters.SequenceType, lowerCaseHint(options));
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
  sayWhatCountsAsNoLetter(*data, options, err);
  const WholeSegmentCheck check = searchMethod(options.search.method).check(*data);
  if (!check.refusal.empty()) throw RunError(check.refusal);
  for (const std::string& note : check.notes) err << "KELVOR: " << note << std::endl;
  DiscardBuffer discard;
  std::ostream quiet(&discard);
  const ChainPlan plan = chainPlan(options, seed);
  std::ostream& progressOut = options.quiet ? quiet : out;
  std::ostream& progressErr = options.quiet ? quiet : err;
  Analysis analysis = analyseRun(data, plan, options, progressOut, err, progressErr);
  const std::clock_t runEndClock = std::clock();
  const std::shared_ptr<const DataSet> reported = analysis.data;  // the chosen width's in a scan

  ReportModel report =
      makeReportModel(*reported, std::move(analysis.run), input, options, runtimeSeconds(runStartClock, runEndClock),
                      analysis.shown ? &*analysis.shown : nullptr);
  report.startedAt = startedAt;
  report.significance = std::move(analysis.significance);
  report.widthScan = analysis.widths;
  report.chosenWidth = analysis.chosen;
  if (!analysis.widths.empty())
    for (const std::string& line : widthScanLines(analysis.widths, analysis.chosen)) err << line << std::endl;
  writeChainSummary(report, err);
  report.warnings = searchWarnings(*reported, report, options.search.method);
  for (const std::string& warning : report.warnings) err << warning << std::endl;
  writeSignificanceSummary(report, err);
  warnOfNamesReadersConfuse(report, options, err);
  std::ostringstream file;
  writeReport(report, file, out);
  writeRunFiles(report, options, parameters.OutputFilePath, std::move(file).str());
  return 0;
}

}  // namespace kelvor
