#pragma once
// The files a run writes beside its report, described once: each row names its option, what
// the file is (for messages), the member of RunOptions that holds its path, whether it is
// written once per chain, and its writer. The command line, the path checks and the
// dispatch all read this table, in its order.
//
//   --bed         BED file         one BED6 line per copy (report/interchange.h)
//   --gff3        GFF3 file        segments and copies as GFF3
//   --meme        MEME motif file  the motif in MEME minimal format
//   --json        JSON file        the whole report
//   --logo        logo file        a sequence logo of the motif (SVG)
//   --trace       trace file       one line per iteration; with several chains chain k's goes
//                                  to chainTracePath(path, k)
//   --trace-plot  trace plot file  the trace of logPosterior (SVG); with several chains every
//                                  chain's, the reported one emphasised
//   --html        HTML page        the whole run as one self-contained page (report/html_page.h)
//   --map         sequence map     the sequences to scale with their copies (SVG)
#include <ostream>
#include <string>
#include <vector>

#include "data/run_parameters.h"
#include "report/report_model.h"
#include "report/text_file.h"

namespace kelvor {

struct OutputKind {
  const char* option;  // such as "--bed"
  const char* what;    // such as "BED file"
  std::string RunOptions::*path;
  bool perChain;
  bool readsTraces;  // draws from the chains' traces: the chains must record them
  // Writes the file's text for chain `chain` (the reported one for files written once).
  void (*write)(const ReportModel& report, int chain, std::ostream& out);
};

constexpr int kOutputKinds = 9;
extern const OutputKind kOutputs[kOutputKinds];

// The option's row, or nullptr.
const OutputKind* outputKind(const std::string& option);

// True when a file the options ask for reads the chains' traces.
bool tracesWanted(const RunOptions& options);

// A chain's file of a per-chain output: path with ".k" before the extension of its file name
// (trace.tsv, chain 2: trace.2.tsv; trace: trace.2).
std::string chainTracePath(const std::string& path, int chain);

// One file a run will write: which output, which chain's, at which path.
struct PlannedFile {
  const OutputKind* kind;
  int chain;  // -1 for a file written once
  std::string path;
};

// The files the options ask for, in table order (per chain for per-chain outputs when
// several chains run, but for a path that is the null device).
std::vector<PlannedFile> plannedFiles(const RunOptions& options);

// "--trace=t.tsv", or "--trace=t.tsv (chain 1: t.1.tsv)" for one chain's file.
std::string fileLabel(const PlannedFile& file, const RunOptions& options);

// Stages every planned file in batch (report/text_file.h), each attempted whatever became of
// the others; returns one line for each that could not be written, in table order.
std::vector<std::string> stageOutputFiles(OutputBatch& batch, const ReportModel& report, const RunOptions& options);

}  // namespace kelvor
