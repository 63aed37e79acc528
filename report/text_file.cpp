#include "report/text_file.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "data/output_target.h"
#include "data/run_error.h"

namespace kelvor {

namespace {

// The batch whose temporary files removePartialOutput() removes; its list changes only with
// the stopping signals held off, so a handler never sees it half-changed.
const OutputBatch* activeBatch = nullptr;

// The stopping signals held off for the lifetime of the object (this thread's).
struct HeldSignals {
  sigset_t before;
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kStoppingSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

std::string reasonOf(const OutputTarget& target) {
  return target.problemCode != 0 ? std::strerror(target.problemCode) : target.problem;
}

std::string cannotCreate(const std::string& what, const std::string& path, const std::string& reason) {
  return "cannot create the " + what + " '" + path + "': " + reason;
}

std::string incomplete(const std::string& what, const std::string& path) {
  return "the " + what + " '" + path + "' could not be written completely (disk full?)";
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

std::string writeInPlace(const std::string& path, const std::string& what,
                         const std::function<void(std::ostream&)>& write) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) return cannotCreate(what, path, std::strerror(errno));
  write(file);
  file.close();
  return file ? "" : incomplete(what, path);
}

// The temporary file gets the permissions (and, where allowed, the owner) of the file it
// replaces, or what the umask leaves of rw-rw-rw- for a new one: a best effort, as with a
// file created anew.
void takePermissions(int descriptor, const OutputTarget& target) {
  mode_t mode = target.mode;
  if (!target.exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(descriptor, mode);
  if (target.exists && (target.owner != ::geteuid() || target.group != ::getegid()))
    (void)::fchown(descriptor, target.owner, target.group);
}

// Removes the batch's last staged file (its writing failed).
void dropLast(OutputBatch& batch) {
  std::string temporary;
  {
    const HeldSignals held;
    temporary = std::move(batch.staged.back().temporary);
    batch.staged.pop_back();
  }
  ::unlink(temporary.c_str());
}

}  // namespace

OutputBatch::~OutputBatch() {
  const HeldSignals held;
  for (const StagedFile& file : staged) ::unlink(file.temporary.c_str());
  staged.clear();
  if (activeBatch == this) activeBatch = nullptr;
}

std::string stageOutputFile(OutputBatch& batch, const std::string& path, const std::string& what,
                            const std::function<void(std::ostream&)>& write) {
  const OutputTarget target = resolveOutput(path);
  if (!target.problem.empty()) return cannotCreate(what, path, reasonOf(target));
  if (target.inPlace) return writeInPlace(path, what, write);

  std::string name = temporaryTemplate(target.path);
  {
    const HeldSignals held;  // the file is listed as soon as it exists
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) return cannotCreate(what, path, std::strerror(errno));
    activeBatch = &batch;
    batch.staged.push_back({path, what, target.path, name});
    takePermissions(descriptor, target);
    ::close(descriptor);
  }
  std::ofstream file(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) {
    const std::string reason = std::strerror(errno);
    dropLast(batch);
    return cannotCreate(what, path, reason);
  }
  write(file);
  file.close();
  if (!file) {
    dropLast(batch);
    return incomplete(what, path);
  }
  return "";
}

std::string commitOutputFiles(OutputBatch& batch) {
  const HeldSignals held;
  std::string failures;
  for (const StagedFile& file : batch.staged)
    if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
      failures += (failures.empty() ? "the " : "; the ") + file.what + " '" + file.path +
                  "' could not be written: " + std::strerror(errno);
      ::unlink(file.temporary.c_str());
    }
  batch.staged.clear();
  return failures;
}

void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write) {
  OutputBatch batch;
  std::string failure = stageOutputFile(batch, path, what, write);
  if (failure.empty()) failure = commitOutputFiles(batch);
  if (!failure.empty()) throw RunError(failure);
}

void removePartialOutput() noexcept {
  if (activeBatch == nullptr) return;
  for (const StagedFile& file : activeBatch->staged) ::unlink(file.temporary.c_str());
}

}  // namespace kelvor
