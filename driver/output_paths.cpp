#include "driver/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/run_error.h"
#include "report/outputs.h"

namespace kelvor {

namespace {

bool sameRegularFile(const std::string& first, const std::string& second) {
  if (first == second) return true;
  struct stat a {}, b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && S_ISREG(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why path cannot be created as a file, or "".
std::string creationProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
  }
  const std::string folder = folderOf(path);
  if (::stat(folder.c_str(), &info) != 0) return "folder '" + folder + "': " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "'" + folder + "' is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "folder '" + folder + "': " + std::strerror(errno);
  return "";
}

}  // namespace

void checkOutputPaths(const RunParameters& parameters, const RunOptions& options) {
  const std::vector<PlannedFile> files = plannedFiles(options);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const PlannedFile& file = files[k];
    const std::string label = fileLabel(file, options);
    if (sameRegularFile(file.path, parameters.InputFilePath))
      throw RunError(label + " names the input file; choose another path");
    if (sameRegularFile(file.path, parameters.OutputFilePath))
      throw RunError(label + " names the report file; choose another path");
    for (std::size_t other = 0; other < k; ++other)
      if (files[other].kind != file.kind && sameRegularFile(file.path, files[other].path))
        throw RunError(label + " names the same file as " + files[other].kind->option +
                       "; give each output its own path");
    const std::string problem = creationProblem(file.path);
    if (!problem.empty()) throw RunError("cannot create " + label + ": " + problem);
  }
}

}  // namespace kelvor
