#include "report/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "data/output_target.h"
#include "data/run_error.h"

namespace kelvor {

namespace {

// The temporary file being written, for removePartialOutput(); files are written one at a
// time.
char partialPath[PATH_MAX + 1];
volatile std::sig_atomic_t partialSet = 0;

// The temporary file of the whole writing, removed unless it was renamed.
struct PartialFile {
  std::string path;
  explicit PartialFile(std::string name) : path(std::move(name)) {
    if (path.size() >= sizeof partialPath) return;
    std::memcpy(partialPath, path.c_str(), path.size() + 1);
    partialSet = 1;
  }
  ~PartialFile() {
    partialSet = 0;
    if (!path.empty()) ::unlink(path.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
};

std::string reasonOf(const OutputTarget& target) {
  return target.problemCode != 0 ? std::strerror(target.problemCode) : target.problem;
}

// A name for the temporary file beside target: ".NAME.XXXXXX", or ".kelvor.XXXXXX" when that
// would be too long a name.
std::string temporaryTemplate(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::string hidden = "." + name + ".XXXXXX";
  if ((nameMax <= 0 || static_cast<long>(hidden.size()) <= nameMax) && folder.size() + hidden.size() < PATH_MAX)
    return folder + hidden;
  return folder + ".kelvor.XXXXXX";
}

void writeInPlace(const std::string& path, const std::string& what, const std::function<void(std::ostream&)>& write) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) throw RunError("cannot create the " + what + " '" + path + "': " + std::strerror(errno));
  write(file);
  file.close();
  if (!file) throw RunError("the " + what + " '" + path + "' could not be written completely (disk full?)");
}

}  // namespace

void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write) {
  const OutputTarget target = resolveOutput(path);
  if (!target.problem.empty()) throw RunError("cannot create the " + what + " '" + path + "': " + reasonOf(target));
  if (target.inPlace) return writeInPlace(path, what, write);

  std::string name = temporaryTemplate(target.path);
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) throw RunError("cannot create the " + what + " '" + path + "': " + std::strerror(errno));
  PartialFile partial(name);
  mode_t mode = target.mode;
  if (!target.exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool kept = ::fchmod(descriptor, mode) == 0;
  // A file of another owner (written by root) stays theirs where that is allowed.
  if (target.exists && (target.owner != ::geteuid() || target.group != ::getegid()))
    kept = ::fchown(descriptor, target.owner, target.group) == 0 && kept;
  (void)kept;  // as with a file created anew, the permissions are a best effort
  ::close(descriptor);

  std::ofstream file(partial.path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) throw RunError("cannot create the " + what + " '" + path + "': " + std::strerror(errno));
  write(file);
  file.close();
  if (!file) throw RunError("the " + what + " '" + path + "' could not be written completely (disk full?)");
  if (::rename(partial.path.c_str(), target.path.c_str()) != 0)
    throw RunError("the " + what + " '" + path + "' could not be written: " + std::strerror(errno));
  partial.path.clear();
}

void removePartialOutput() noexcept {
  if (partialSet) ::unlink(partialPath);
}

}  // namespace kelvor
