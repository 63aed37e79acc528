#!/usr/bin/env bash
# Compares two KELVOR executables on random cases: report file, standard output (both without
# the runtime line) and exit status must agree byte for byte. For checking that an
# optimisation or a refactoring changes nothing, e.g. against a build of an earlier commit:
#
#   scripts/compare_builds.sh OLD/KELVOR NEW/KELVOR [CASES]
#
# With one executable, compares its vector kernel with KELVOR_KERNEL=scalar.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1")
new=$(realpath "${2:-$1}")
cases=${3:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
scalar=""
[ "$old" = "$new" ] && scalar=scalar
differ=0
for k in $(seq 1 "$cases"); do
  read -r -a args < <(python3 "$here/random_case.py" "$k" in.txt)
  set +e
  KELVOR_KERNEL=$scalar "$old" --seed="$k" in.txt a.rep "${args[@]}" >a.out 2>a.err; sa=$?
  "$new" --seed="$k" in.txt b.rep "${args[@]}" >b.out 2>b.err; sb=$?
  set -e
  if [ $sa -ne $sb ] ||
     ! cmp -s <(grep -av '^The total runtime is ' a.rep) <(grep -av '^The total runtime is ' b.rep) ||
     ! cmp -s <(grep -av '^The total runtime is ' a.out) <(grep -av '^The total runtime is ' b.out); then
    differ=$((differ + 1))
    echo "case $k differs: ${args[*]}"
  fi
done
echo "compare_builds: $((cases - differ)) of $cases cases identical"
[ $differ -eq 0 ]
