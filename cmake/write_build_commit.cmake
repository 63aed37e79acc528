# Writes OUTPUT, a C++ source defining kBuildCommit: the commit SOURCE_DIR was checked out at
# (12 hex digits, "-dirty" after it when tracked files differ from it), or "unknown" when
# SOURCE_DIR is not the top of a git work tree (a tarball, or a folder inside another
# project's repository) or git is missing. Run at every build: the file is rewritten only
# when the text changes, so an unchanged commit recompiles nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... [-DGIT=path/to/git] -P write_build_commit.cmake
set(commit unknown)
if(NOT GIT)
  find_program(GIT git)
endif()
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${SOURCE_DIR} source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
      set(commit ${head})
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(failed OR NOT changes STREQUAL "")
        string(APPEND commit -dirty)
      endif()
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT
  "// Written by cmake/write_build_commit.cmake at build time.\n#include \"driver/build_commit.h\"\n\nnamespace kelvor {\n\nconst char* const kBuildCommit = \"${commit}\";\n\n}  // namespace kelvor\n")
