#pragma once
// Where an output file really goes, decided before the run and again when it is written.
//
// A path is resolved by following the symbolic links of its last component (a link to a
// file that does not exist yet names that file) and resolving its folder; two outputs are
// the same file when their resolved paths are equal or, for files that exist, when they
// are one file. The check before the run refuses, with the reason, any path that could not
// be created at the end: a missing folder (a dangling link into one too), a folder that is
// not one or cannot be written, a name too long, a folder given where a file is meant.
//
// A regular file is written to a temporary file in the folder of its target and renamed over
// it when complete, keeping the permissions of the file it replaces; anything else (a FIFO,
// a device), a file with several hard links and a writable file in a folder that cannot be
// written are written in place.
//
// The null device discards what it is given: it may take any number of outputs, and is never
// the same output as another.
#include <sys/types.h>

#include <string>

namespace kelvor {

struct OutputTarget {
  std::string given;     // the path as given
  std::string path;      // the path written: the given one with its links followed
  std::string identity;  // the resolved folder, '/', the file name: equal for one file
  bool exists = false;
  bool inPlace = false;  // written directly rather than through a temporary file
  bool special = false;  // exists and is not a regular file (a FIFO, a device)
  bool discards = false; // the null device
  dev_t device = 0;      // of the existing file
  ino_t inode = 0;
  mode_t mode = 0;       // permission bits of the existing file
  uid_t owner = 0;
  gid_t group = 0;
  // Why the file cannot be written ("" when it can), and the errno that says it (0 for a
  // reason without one).
  std::string problem;
  int problemCode = 0;
};

OutputTarget resolveOutput(const std::string& path);

// True when both name one file (see above): the same path as given, or, for regular files
// and files still to be created, the same resolved path or the same existing file; never
// when either is the null device.
bool sameOutput(const OutputTarget& first, const OutputTarget& second);

}  // namespace kelvor
