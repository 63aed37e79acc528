#include "driver/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/run_error.h"
#include "driver/chains.h"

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

namespace {

// The files one output writes: its path, or with several chains one trace per chain, made
// one at a time (a huge chain count must not build a list first).
struct OutputFiles {
  OptionalOutput output;
  int count;  // 1, or the chains for --trace

  std::string path(int k) const { return count == 1 ? output.path : chainTracePath(output.path, k); }
  // The file in a refusal: "--trace=t.tsv" or "--trace=t.tsv (chain 1: t.1.tsv)".
  std::string label(int k) const {
    const std::string named = std::string(output.option) + "=" + output.path;
    return count == 1 ? named : named + " (chain " + std::to_string(k) + ": " + path(k) + ")";
  }
};

}  // namespace

void checkOutputPaths(const RunParameters& parameters, const RunOptions& options) {
  std::vector<OutputFiles> outputs;
  for (const OptionalOutput& output : optionalOutputs(options))
    outputs.push_back({output, std::string(output.option) == "--trace" && options.chains > 1 ? options.chains : 1});
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    for (int f = 0; f < outputs[k].count; ++f) {
      const std::string path = outputs[k].path(f);
      if (sameRegularFile(path, parameters.InputFilePath))
        throw RunError(outputs[k].label(f) + " names the input file; choose another path");
      if (sameRegularFile(path, parameters.OutputFilePath))
        throw RunError(outputs[k].label(f) + " names the report file; choose another path");
      for (std::size_t other = 0; other < k; ++other)
        for (int g = 0; g < outputs[other].count; ++g)
          if (sameRegularFile(path, outputs[other].path(g)))
            throw RunError(outputs[k].label(f) + " names the same file as " + outputs[other].output.option +
                           "; give each output its own path");
      const std::string problem = creationProblem(path);
      if (!problem.empty()) throw RunError("cannot create " + outputs[k].label(f) + ": " + problem);
    }
  }
}
