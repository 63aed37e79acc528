#pragma once
// The commit this build comes from, for --version: 12 hex digits of it (with "-dirty" when
// tracked files were changed), or "unknown" when the source was not a git checkout. The
// definition is written at build time by cmake/write_build_commit.cmake.

namespace kelvor {

extern const char* const kBuildCommit;

}  // namespace kelvor
