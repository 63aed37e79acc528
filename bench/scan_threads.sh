#!/usr/bin/env bash
# A full analysis of the shipped example on 1 to T threads: a width scan with significance,
#   KELVOR --width=3-12 --null=19 --seed=1 examples/tandem_dna.txt
# (the named form's defaults: 4 chains, the thorough search). For each thread count, the
# fastest wall time of RUNS runs of each build, their processor time, and the speed-up over
# the build's own one-thread time. The builds' runs alternate, so that the machine's other
# work weighs on them alike; every run's report is compared with the first one's (the runtime
# line aside): the result must depend neither on --threads nor on the build.
#
#   bench/scan_threads.sh [-r RUNS] [-t "1 2 4 8 15"] KELVOR [KELVOR ...]   (default: 3 runs)
#
# On a shared machine the many-thread runs suffer most: the load average before and after is
# printed with the table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=3 counts="1 2 4 8 15"
while getopts "r:t:" flag; do
  case $flag in r) runs=$OPTARG ;; t) counts=$OPTARG ;; *) exit 2 ;; esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$here/../build/KELVOR"
builds=()
for bin in "$@"; do
  case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
  [ -x "$bin" ] || { echo "scan_threads.sh: no executable at $bin" >&2; exit 2; }
  builds+=("$bin")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../examples/tandem_dna.txt" "$work/input.txt"

# One run of build $1 on $2 threads: prints "wall processor" in seconds; its report, runtime
# line removed, in report.txt.
timed() {
  (cd "$work" && /usr/bin/time -o time.txt -f '%e %U %S' "$1" --width=3-12 --null=19 --seed=1 --quiet \
      --threads="$2" input.txt report.full >/dev/null 2>err.txt) || { cat "$work/err.txt" >&2; exit 1; }
  grep -v '^The total runtime is ' "$work/report.full" >"$work/report.txt"
  [ -f "$work/first.txt" ] || cp "$work/report.txt" "$work/first.txt"
  cmp -s "$work/first.txt" "$work/report.txt" || { echo "the report of $1 on $2 threads differs" >&2; exit 1; }
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time.txt"
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${!builds[@]}"; do echo "build $((b + 1)): ${builds[$b]}"; done
header="| threads |" rule="|---:|"
for b in "${!builds[@]}"; do
  header+=" wall s $((b + 1)) | processor s $((b + 1)) | speed-up $((b + 1)) |"
  rule+="---:|---:|---:|"
done
printf '%s\n%s\n' "$header" "$rule"
declare -A one
for t in $counts; do
  declare -A best=() cpu=()
  for ((r = 0; r < runs; r++)); do
    for b in "${!builds[@]}"; do
      read -r wall processor < <(timed "${builds[$b]}" "$t")
      if [ -z "${best[$b]:-}" ] || awk -v a="$wall" -v m="${best[$b]}" 'BEGIN {exit !(a < m)}'; then
        best[$b]=$wall cpu[$b]=$processor
      fi
    done
  done
  row="| $t |"
  for b in "${!builds[@]}"; do
    [ -n "${one[$b]:-}" ] || one[$b]=${best[$b]}
    row+=$(printf ' %.2f | %.2f | %.2fx |' "${best[$b]}" "${cpu[$b]}" \
      "$(awk -v a="${one[$b]}" -v m="${best[$b]}" 'BEGIN {print a / m}')")
  done
  echo "$row"
done
echo "load average afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
