/*
 * Works out, before anything is written, where an output path leads and whether it can be written
 * there. resolveOutput follows links, examines the folder and the file, and returns an
 * OutputTarget that carries either the findings or a problem with its errno code; it opens and
 * creates nothing. sameOutput then compares two such results to tell whether two paths would reach
 * one file.
 */
#include "data/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvor {

namespace {

// "a/b" gives "a", "/b" gives "/" and a plain "b" gives ".", so the result can always be passed to
// stat.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives "", which resolveOutput refuses as a folder.
std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Records the problem without leaving the caller, which has to return by itself; an empty problem
// is what marks a usable target.
void fail(OutputTarget& target, const std::string& problem, int code) {
  target.problem = problem;
  target.problemCode = code;
}

// path with the symbolic links of its last component followed, or "" (errno set) when
// they do not end.
std::string followLinks(const std::string& path) {
  std::string current = path;
  // Up to 40 links are followed: the pass with hops = 40 is the last that can find a path that is
  // no link. A cycle therefore ends in ELOOP.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info {};
    // A missing file also ends the walk, so a dangling link yields the name of the file it points
    // to.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return "";
    // readlink reports a length and writes no terminating NUL, so the string is cut to that
    // length.
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "out/a" linking to "../b" becomes
    // "out/../b".
    if (target.empty() || target[0] == '/' || current.find('/') == std::string::npos)
      current = target;
    else
      current = folderOf(current) + "/" + target;
  }
  errno = ELOOP;
  return "";
}

// True for the character device that /dev/null is.
bool isNullDevice(const struct stat& info) {
  // st_rdev is the device a node stands for, so another node for the same device matches as well,
  // whatever its path.
  struct stat null {};
  return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         info.st_rdev == null.st_rdev;
}

}  // namespace

OutputTarget resolveOutput(const std::string& path) {
  OutputTarget target;
  target.given = path;
  target.path = path;
  // A provisional value for the early returns; the canonical form replaces it once the folder is
  // resolved.
  target.identity = path;
  if (path.empty()) {
    fail(target, "no file name", ENOENT);
    return target;
  }
  if (path.size() >= PATH_MAX) {
    fail(target, std::strerror(ENAMETOOLONG), ENAMETOOLONG);
    return target;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      fail(target, "it is a folder", EISDIR);
      return target;
    }
    if (!S_ISREG(info.st_mode)) {
      // A FIFO or a device: written where it is, as it is.
      target.exists = true;
      target.inPlace = true;
      target.special = true;
      target.discards = isNullDevice(info);
      target.device = info.st_dev;
      target.inode = info.st_ino;
      if (::access(path.c_str(), W_OK) != 0) fail(target, std::strerror(errno), errno);
      return target;
    }
  } else if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
    // A missing file, a non-folder in the path and an overlong name pass on instead, because the
    // steps below either accept them or give a more exact message.
    fail(target, std::strerror(errno), errno);
    return target;
  }

  // The folder and name examined from here are those of the file at the end of the links, not
  // those of the link.
  target.path = followLinks(path);
  if (target.path.empty()) {
    // followLinks returned "", so the given path is put back before the failure is recorded.
    target.path = path;
    fail(target, std::strerror(errno), errno);
    return target;
  }
  const std::string folder = folderOf(target.path), name = nameOf(target.path);
  if (name.empty() || name == "." || name == "..") {
    fail(target, "it is a folder", EISDIR);
    return target;
  }
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    fail(target, "folder '" + folder + "': " + std::strerror(errno), errno);
    return target;
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    fail(target, "'" + folder + "' is not a folder", ENOTDIR);
    return target;
  }
  // pathconf gives -1 when there is no limit or it cannot tell; the length test is then skipped.
  const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax > 0 && static_cast<long>(name.size()) > nameMax) {
    fail(target,
         "its file name has " + std::to_string(name.size()) + " characters, more than the " +
             std::to_string(nameMax) + " its folder allows",
         ENAMETOOLONG);
    return target;
  }
  // The folder is resolved rather than the file, which need not exist yet. For "./a/../x.txt" with
  // /data as the working folder, the identity is "/data/x.txt". The root is treated apart to avoid
  // "//x.txt".
  if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
    const std::string real = resolved;
    std::free(resolved);
    target.identity = real == "/" ? "/" + name : real + "/" + name;
  } else {
    fail(target, "folder '" + folder + "': " + std::strerror(errno), errno);
    return target;
  }
  if (target.identity.size() >= PATH_MAX) {
    fail(target, std::strerror(ENAMETOOLONG), ENAMETOOLONG);
    return target;
  }
  const bool folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
  // Saved at once because the stat below may overwrite errno; it has meaning only if
  // folderWritable is false.
  const int folderError = errno;
  if (::stat(target.path.c_str(), &info) == 0) {
    target.exists = true;
    target.device = info.st_dev;
    target.inode = info.st_ino;
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    target.mode = info.st_mode & 07777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    if (::access(target.path.c_str(), W_OK) != 0) {
      fail(target, std::strerror(errno), errno);
      return target;
    }
    // A file with other names keeps them; a file in a folder that cannot be written can
    // only be written where it is.
    target.inPlace = info.st_nlink > 1 || !folderWritable;
  } else if (!folderWritable) {
    // A new file needs an entry in its folder, so here an unwritable folder is an error, while for
    // an existing file it merely forces inPlace.
    fail(target, "folder '" + folder + "': " + std::strerror(folderError), folderError);
  }
  return target;
}

// The order of the tests matters: discarded outputs never clash, even under one name, and equal
// given paths clash even when they could not be resolved.
bool sameOutput(const OutputTarget& first, const OutputTarget& second) {
  if (first.discards || second.discards) return false;
  if (first.given == second.given) return true;
  if (!first.problem.empty() || !second.problem.empty() || first.special || second.special) return false;
  // Device and inode also match two hard links to one file, whose identities differ.
  if (first.exists && second.exists) return first.device == second.device && first.inode == second.inode;
  // With at least one file not there yet, the resolved paths decide: "x.txt" and "./x.txt" are the
  // same output.
  return first.identity == second.identity;
}

}  // namespace kelvor
