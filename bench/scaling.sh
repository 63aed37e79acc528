#!/usr/bin/env bash
# How well the searches of one run use the threads: the same run on 1 thread and on T threads,
# the fastest wall time of RUNS runs each (hyperfine when it is installed), and the speed-up.
#
#   bench/scaling.sh [PATH/TO/KELVOR] [T] [RUNS] [ITERATIONS]
#
# Runs (the dna workload of bench/end_to_end.sh, 20 x 1000 letters, W 6, --seed=7):
#   chains  --chains=T at the workload's 2000 iterations
#   null    --null=31 (the run and 31 replicates: 32 searches) at ITERATIONS (default 500)
# Pin it to T free cores (taskset -c ...) on a shared machine: the figures are only as good
# as the cores are idle.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/KELVOR}
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
threads=${2:-8}
runs=${3:-10}
iterations=${4:-500}
[ -x "$bin" ] || { echo "scaling.sh: no executable at $bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_workload.py" dna 20 1000 6 8 3 101 "$work/input.txt"

fastest() {  # fastest wall time of the command line "$@" over $runs runs
  if command -v hyperfine >/dev/null; then
    (cd "$work" && hyperfine -N --runs "$runs" --export-json times.json "$*" >/dev/null 2>&1)
    python3 -c "import json; print(json.load(open('$work/times.json'))['results'][0]['min'])"
  else
    local best=""
    for ((r = 0; r < runs; r++)); do
      local start end
      start=$(date +%s.%N)
      (cd "$work" && "$@" >/dev/null 2>&1)
      end=$(date +%s.%N)
      best=$(awk -v a="$start" -v b="$end" -v m="$best" 'BEGIN {t = b - a; print (m == "" || t < m) ? t : m}')
    done
    echo "$best"
  fi
}

echo "KELVOR: $bin; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %8s\n' run "1 thread" "$threads threads" speed-up
for name in chains null; do
  if [ "$name" = chains ]; then
    args=(--seed=7 --chains="$threads" input.txt report.txt 0 20 6 8 3 0.5 0.5 2000 0)
  else
    args=(--seed=7 --null=31 input.txt report.txt 0 20 6 8 3 0.5 0.5 "$iterations" 0)
  fi
  one=$(fastest "$bin" --threads=1 "${args[@]}")
  many=$(fastest "$bin" --threads="$threads" "${args[@]}")
  printf '%-8s %10.3f %10.3f %7.2fx\n' "$name" "$one" "$many" "$(awk -v a="$one" -v b="$many" 'BEGIN {print a / b}')"
done
echo "load average afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
