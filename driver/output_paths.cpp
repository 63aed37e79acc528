#include "driver/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/run_error.h"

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

std::vector<OptionalOutput> optionalOutputs(const RunOptions& options) {
  std::vector<OptionalOutput> asked;
  for (const PathOption& option : kPathOptions)
    if (!(options.*option.path).empty()) asked.push_back({option.name, options.*option.path});
  return asked;
}

void checkOutputPaths(const RunParameters& parameters, const RunOptions& options) {
  const std::vector<OptionalOutput> outputs = optionalOutputs(options);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string named = std::string(outputs[k].option) + "=" + outputs[k].path;
    if (sameRegularFile(outputs[k].path, parameters.InputFilePath))
      throw RunError(named + " names the input file; choose another path");
    if (sameRegularFile(outputs[k].path, parameters.OutputFilePath))
      throw RunError(named + " names the report file; choose another path");
    for (std::size_t other = 0; other < k; ++other)
      if (sameRegularFile(outputs[k].path, outputs[other].path))
        throw RunError(named + " names the same file as " + outputs[other].option +
                       "; give each output its own path");
    const std::string problem = creationProblem(outputs[k].path);
    if (!problem.empty()) throw RunError("cannot create " + named + ": " + problem);
  }
}
