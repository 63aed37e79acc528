#pragma once
// Writing a run's output files whole, and together.
//
// Each regular file is first written whole to a temporary file beside its target
// (data/output_target.h), its close checked so that a full disk is noticed; once every file of
// the run is written, all are renamed over their targets in one go with the stopping signals
// (SIGINT, SIGTERM, SIGHUP, SIGXCPU) held off. So an interruption before the renames leaves
// every earlier file as it was and no temporary file, and one during them takes effect only
// after the last: the files of one run replace the earlier ones together, or none do. Only
// SIGKILL can stop the run in between (temporary files left beside their targets, or some
// targets replaced and others not).
//
// A file that cannot be written completely is left out of the renames and keeps its earlier
// content; the others are still renamed, and each failure is said. A FIFO, a device, a file
// with other hard links and a file in a folder that cannot be written are written in place,
// when they are staged, before any rename.
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvor {

// The signals that stop a run and are held off during the renames; the driver's handler of
// them calls removePartialOutput().
inline constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

// One file written to its temporary file, waiting for its rename.
struct StagedFile {
  std::string path;       // as given, for messages
  std::string what;       // such as "BED file"
  std::string target;     // the file replaced: path with its links followed
  std::string temporary;  // beside target
};

// The files of one run staged so far. Its temporary files are removed when it ends (those
// not renamed) and by removePartialOutput() when a signal stops the run. One batch at a time.
struct OutputBatch {
  std::vector<StagedFile> staged;
  OutputBatch() = default;
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;
};

// Writes what `write` puts into its stream: to a temporary file beside path, added to batch,
// or directly to path when it is written in place. Returns "" when done, else one line naming
// `what` (e.g. "BED file") and path and saying why; path is then as it was (written in place:
// as far as the writing went). An exception from write passes through, nothing renamed.
std::string stageOutputFile(OutputBatch& batch, const std::string& path, const std::string& what,
                            const std::function<void(std::ostream&)>& write);

// Renames every staged file over its target, the stopping signals held off meanwhile, and
// empties the batch. Returns "" or the failed renames, one clause each, joined by "; ".
std::string commitOutputFiles(OutputBatch& batch);

// One file alone, staged and committed; throws RunError with the line when it fails.
void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write);

// Removes every temporary file not yet renamed. Safe in a signal handler.
void removePartialOutput() noexcept;

}  // namespace kelvor
