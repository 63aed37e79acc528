#!/usr/bin/env bash
# The commit that --version names (cmake/write_build_commit.cmake) on a table of source
# folders: a checkout, the same with a changed tracked file, with only an untracked file, a
# folder that is no checkout (a tarball), a folder inside another project's repository, and
# no git at all. An unchanged text leaves the written file untouched (nothing recompiles).
#   build_commit_test.sh SOURCE_DIR
set -uo pipefail
script=$(cd "$1" && pwd)/cmake/write_build_commit.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
git() { command git -c user.name=test -c user.email=test@invalid -c init.defaultBranch=main "$@"; }

commit_of() {  # commit_of SOURCE_DIR [GIT]: the commit text the script writes
  local out=$work/build_commit.cpp
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$out" ${2:+-DGIT="$2"} -P "$script" >/dev/null || return 1
  sed -n 's/^const char\* const kBuildCommit = "\(.*\)";$/\1/p' "$out"
}

mkdir -p "$work/repo" "$work/tarball" "$work/outer/kelvor-1.0.0"
(cd "$work/repo" && git init -q && echo one >tracked && git add tracked && git commit -q -m one) || exit 1
(cd "$work/outer" && git init -q && echo x >x && git add x && git commit -q -m outer) || exit 1
echo source >"$work/tarball/CMakeLists.txt"
head=$(git -C "$work/repo" rev-parse --short=12 HEAD)

expect() {  # expect NAME EXPECTED SOURCE_DIR [GIT]
  local got
  got=$(commit_of "$3" "${4:-}")
  if [ "$got" = "$2" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1: '$got', expected '$2'"; fi
}
expect "checkout" "$head" "$work/repo"
touch "$work/repo/untracked"
expect "an untracked file" "$head" "$work/repo"
echo two >"$work/repo/tracked"
expect "a changed tracked file" "$head-dirty" "$work/repo"
expect "no checkout" unknown "$work/tarball"
expect "inside another repository" unknown "$work/outer/kelvor-1.0.0"
expect "no git" unknown "$work/repo" "$work/no-such-git"

before=$(stat -c %y "$work/build_commit.cpp")
expect "the same text again" unknown "$work/repo" "$work/no-such-git"
if [ "$(stat -c %y "$work/build_commit.cpp")" = "$before" ]; then passed=$((passed + 1))
else failed=$((failed + 1)); echo "FAIL an unchanged text rewrote the file"; fi

echo "build commit: $passed passed, $failed failed"
[ $failed -eq 0 ]
