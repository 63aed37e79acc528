/*
 * Compares a run's output paths with its input, its report, one another and the process's standard
 * streams, and throws RunError at the first clash. The report is resolved first, then the planned
 * files are taken in order, and each resolved target is kept so that later files can be compared
 * with it. The input is matched by device and inode, the outputs through sameOutput.
 */
#include "driver/output_paths.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/output_target.h"
#include "data/run_error.h"
#include "report/outputs.h"

namespace kelvor {

namespace {

// Equal text matches even when nothing exists there. Otherwise both paths must stat to one inode
// on one device, so a link to the input is caught too.
bool sameRegularFile(const std::string& first, const std::string& second) {
  if (first == second) return true;
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && S_ISREG(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "standard output" or "standard error" when target is the regular file that descriptor
// 1 or 2 writes to, else "".
std::string standardStreamOf(const OutputTarget& target) {
  if (!target.exists || target.special) return "";
  for (int descriptor : {1, 2}) {
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == target.device &&
        info.st_ino == target.inode)
      return descriptor == 1 ? "standard output" : "standard error";
  }
  return "";
}

}  // namespace

void checkOutputPaths(const RunParameters& parameters, const RunOptions& options) {
  const OutputTarget report = resolveOutput(parameters.OutputFilePath);
  const std::string reportStream = standardStreamOf(report);
  if (!reportStream.empty())
    throw RunError("the report file '" + parameters.OutputFilePath + "' is the file " + reportStream +
                   " goes to, which receives the report as well; choose another report path");
  const std::vector<PlannedFile> files = plannedFiles(options);
  std::vector<OutputTarget> targets;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const PlannedFile& file = files[k];
    const std::string label = fileLabel(file, options);
    targets.push_back(resolveOutput(file.path));
    const OutputTarget& target = targets.back();
    if (sameRegularFile(file.path, parameters.InputFilePath))
      throw RunError(label + " names the input file; choose another path");
    if (sameOutput(target, report)) throw RunError(label + " names the report file; choose another path");
    // Each pair is compared once, from its later member. Two files of one kind share an option, so
    // the message then names the earlier one by its label.
    for (std::size_t other = 0; other < k; ++other)
      if (sameOutput(target, targets[other]))
        throw RunError(label + " names the same file as " +
                       (files[other].kind == file.kind ? fileLabel(files[other], options) : files[other].kind->option) +
                       "; give each output its own path");
    if (!target.problem.empty()) throw RunError("cannot create " + label + ": " + target.problem);
    const std::string stream = standardStreamOf(target);
    if (!stream.empty())
      throw RunError(label + " is the file " + stream + " goes to; choose another path");
  }
}

}  // namespace kelvor
