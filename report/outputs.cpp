/*
 * Describes each output file as a row of one table and carries out what the table says. A run's
 * options hold a path per row, and an empty path means the file is not wanted. plannedFiles turns
 * the wanted rows into concrete paths, one per chain where needed, and stageOutputFiles calls each
 * row's writer to put the text into the batch. tracesWanted answers from the same table whether
 * the chains must record traces, which has to be known before they run.
 */
#include "report/outputs.h"

#include "data/alphabet.h"
#include "data/output_target.h"
#include "data/run_error.h"
#include "report/html_page.h"
#include "report/interchange.h"
#include "report/logo.h"
#include "report/sequence_map.h"
#include "report/text_file.h"
#include "report/trace_output.h"
#include "report/trace_plot.h"

namespace kelvor {

namespace {

// The writers share one signature so that the table can point to them; those that ignore the chain
// leave it unnamed.
void writeBed(const ReportModel& report, int, std::ostream& out) { out << bedText(report); }
void writeGff3(const ReportModel& report, int, std::ostream& out) { out << gff3Text(report); }
void writeMeme(const ReportModel& report, int, std::ostream& out) { out << memeText(report); }
void writeJson(const ReportModel& report, int, std::ostream& out) { out << jsonText(report); }
void writeLogo(const ReportModel& report, int, std::ostream& out) {
  out << logoSvg(logoColumns(report.motifMatrix, report.A, report.W), report.parameters.SequenceType);
}
// Indexes the traces directly, so the chains must have recorded them and chain must not be
// negative; stageOutputFiles replaces -1 before calling.
void writeChainTrace(const ReportModel& report, int chain, std::ostream& out) { writeTrace(report.traces[chain], out); }
void writeTracePlot(const ReportModel& report, int chain, std::ostream& out) {
  out << tracePlotSvg(report.traces, chain);
}
void writeHtml(const ReportModel& report, int, std::ostream& out) { out << htmlPage(report); }
void writeMap(const ReportModel& report, int, std::ostream& out) { out << sequenceMapSvg(report); }

}  // namespace

// The row count must equal kOutputKinds: an extra row does not compile, while a missing one would
// leave null pointers that the loops below use. Row order sets the order of planning, staging and
// failure lines.
const OutputKind kOutputs[kOutputKinds] = {
    {"--bed", "BED file", &RunOptions::bedPath, false, false, writeBed},
    {"--gff3", "GFF3 file", &RunOptions::gff3Path, false, false, writeGff3},
    {"--meme", "MEME motif file", &RunOptions::memePath, false, false, writeMeme},
    {"--json", "JSON file", &RunOptions::jsonPath, false, false, writeJson},
    {"--logo", "logo file", &RunOptions::logoPath, false, false, writeLogo},
    {"--trace", "trace file", &RunOptions::tracePath, true, true, writeChainTrace},
    {"--trace-plot", "trace plot file", &RunOptions::tracePlotPath, false, true, writeTracePlot},
    // The page draws every chain's trace.
    {"--html", "HTML page", &RunOptions::htmlPath, false, true, writeHtml},
    {"--map", "sequence map file", &RunOptions::mapPath, false, false, writeMap},
};

// Matches the bare option name in full, without "=path", so "--trace" does not pick up
// "--trace-plot". The pointer refers to the static table and stays valid.
const OutputKind* outputKind(const std::string& option) {
  for (const OutputKind& kind : kOutputs)
    if (option == kind.option) return &kind;
  return nullptr;
}

bool tracesWanted(const RunOptions& options) {
  for (const OutputKind& kind : kOutputs)
    if (kind.readsTraces && !(options.*kind.path).empty()) return true;
  return false;
}

std::string chainTracePath(const std::string& path, int chain) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  std::string number = std::to_string(chain);
  number.insert(number.begin(), '.');
  // A dot counts as an extension when it comes after the file name's first character. In
  // "out.d/trace" the dot belongs to the directory, and in "runs/.trace" it starts the name, so
  // both get the number appended: "out.d/trace.2", "runs/.trace.2".
  if (dot == std::string::npos || dot <= name) return path + number;
  std::string named = path.substr(0, dot);
  named += number;
  named += path.substr(dot);
  return named;
}

std::vector<PlannedFile> plannedFiles(const RunOptions& options) {
  std::vector<PlannedFile> files;
  for (const OutputKind& kind : kOutputs) {
    const std::string& path = options.*kind.path;
    // With three chains "--trace=t.tsv" plans t.0.tsv, t.1.tsv and t.2.tsv; with one chain it
    // plans t.tsv itself, marked -1.
    if (path.empty()) continue;
    // The null device takes every chain's file as it is.
    if (kind.perChain && options.search.chains > 1 && !resolveOutput(path).discards)
      for (int k = 0; k < options.search.chains; ++k) files.push_back({&kind, k, chainTracePath(path, k)});
    else
      files.push_back({&kind, -1, path});
  }
  return files;
}

std::string fileLabel(const PlannedFile& file, const RunOptions& options) {
  const std::string named = std::string(file.kind->option) + "=" + options.*file.kind->path;
  return file.chain < 0 ? named : named + " (chain " + std::to_string(file.chain) + ": " + file.path + ")";
}

std::vector<std::string> stageOutputFiles(OutputBatch& batch, const ReportModel& report, const RunOptions& options) {
  std::vector<std::string> failures;
  for (const PlannedFile& file : plannedFiles(options)) {
    // -1 stands for the reported chain and must be resolved here, as writers use the number as an
    // index.
    const int chain = file.chain < 0 ? report.reportedChain : file.chain;
    // An empty string means success. The lambda holds references to this iteration's locals, so it
    // must not be kept for later.
    const std::string failure = stageOutputFile(batch, file.path, file.kind->what,
                                                [&](std::ostream& out) { file.kind->write(report, chain, out); });
    if (!failure.empty()) failures.push_back(failure);
  }
  return failures;
}

}  // namespace kelvor
