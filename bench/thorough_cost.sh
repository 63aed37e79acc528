#!/usr/bin/env bash
# The thorough search's cost against the plain one's, per chain-iteration, side by side in one
# run for one or more builds (e.g. before and after a change):
#
#   bench/thorough_cost.sh [--quick] KELVOR[:OPTIONS] [KELVOR[:OPTIONS] ...]
#
# A build given as KELVOR:OPTIONS runs every workload with those options too (e.g.
# build/KELVOR:--strands=both beside build/KELVOR; a DNA-only option skips the protein one, a
# protein-only one the DNA ones).
#
# Workloads: the three of bench/end_to_end.sh (positional runs, --search=plain against
# --search=thorough) and 1000 x 10000 DNA letters at W 5 with the named form's defaults (4
# chains; against --search=plain). The cost per chain-iteration is the processor time (user +
# system, every thread) of a run of I2 iterations less that of a run of I1, over
# (I2 - I1) x chains, so that reading the input, the periodic starts and the report drop out;
# each figure is the fastest of RUNS (default 3) pairs. --quick: the three small workloads
# only, one pair each unless RUNS says otherwise. Prints one table row per workload and build: plain and thorough
# milliseconds per chain-iteration and their ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
[ $# -ge 1 ] || { echo "usage: thorough_cost.sh [--quick] KELVOR [KELVOR ...]" >&2; exit 2; }
runs=${RUNS:-3}
[ $quick -eq 1 ] && runs=${RUNS:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"

# Processor seconds (user + system, to the microsecond) of one run of the command, from its
# folder.
cpuSeconds() {
  python3 - "$@" <<'EOF'
import resource, subprocess, sys
folder, command = sys.argv[1], sys.argv[2:]
with open(folder + "/run.err", "w") as err:
    status = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=err).returncode
if status != 0:
    sys.exit("thorough_cost.sh: failed: " + " ".join(command) + "\n" + open(folder + "/run.err").read())
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(usage.ru_utime + usage.ru_stime)
EOF
}

# Milliseconds per chain-iteration: fastest over RUNS of (cpu(I2) - cpu(I1)) / ((I2 - I1) chains).
# Arguments: dir chains I1 I2 then the command with ITER where the iteration count goes.
perIteration() {
  local dir=$1 chains=$2 i1=$3 i2=$4; shift 4
  local best=""
  for ((r = 0; r < runs; r++)); do
    local a b
    a=$(cpuSeconds "$dir" "${@//ITER/$i1}")
    b=$(cpuSeconds "$dir" "${@//ITER/$i2}")
    best=$(awk -v a="$a" -v b="$b" -v c="$chains" -v n=$((i2 - i1)) -v best="$best" \
      'BEGIN {v = 1000 * (b - a) / (n * c); if (best == "" || v < best) best = v; printf "%.4f", best}')
  done
  echo "$best"
}

# name kind N L W M G I1 I2 generator-seed
workloads=(
  "dna dna 20 1000 6 8 3 400 2000 101"
  "protein protein 30 600 30 6 5 200 1000 102"
  "longdna dna 5 9000 10 10 5 100 500 103"
)
[ $quick -eq 0 ] && workloads+=("dna1000x10000 dna 1000 10000 5 named 2 10 40 104")

printf '%-14s %-40s %12s %12s %7s\n' workload build plain_ms thorough_ms ratio
for workload in "${workloads[@]}"; do
  read -r name kind N L W M G i1 i2 gseed <<<"$workload"
  dir="$work/$name"
  mkdir -p "$dir"
  python3 "$here/make_workload.py" "$kind" "$N" "$L" "$W" "${M/named/50}" "$G" "$gseed" "$dir/input.txt"
  type=0
  [ "$kind" = protein ] && type=1
  for given in "$@"; do
    bin=$(realpath "${given%%:*}")
    options=()
    [[ "$given" == *:* ]] && read -r -a options <<<"${given#*:}"
    [[ "$kind" = protein && "${options[*]:-}" == *--strands=both* ]] && continue
    [[ "$kind" = dna && "${options[*]:-}" == *--motif-prior* ]] && continue
    if [ "$M" = named ]; then
      chains=4
      plain=$(perIteration "$dir" $chains "$i1" "$i2" "$bin" "${options[@]}" --quiet --seed=7 --width="$W" --iterations=ITER --search=plain input.txt)
      thorough=$(perIteration "$dir" $chains "$i1" "$i2" "$bin" "${options[@]}" --quiet --seed=7 --width="$W" --iterations=ITER input.txt)
    else
      chains=1
      args=(--seed=7 input.txt report.txt "$type" "$N" "$W" "$M" "$G" 0.5 0.5 ITER 0)
      plain=$(perIteration "$dir" $chains "$i1" "$i2" "$bin" "${options[@]}" "${args[@]}")
      thorough=$(perIteration "$dir" $chains "$i1" "$i2" "$bin" "${options[@]}" --search=thorough "${args[@]}")
    fi
    label=$bin
    [ ${#options[@]} -gt 0 ] && label="$bin ${options[*]}"
    printf '%-14s %-40s %12s %12s %7s\n' "$name" "$label" "$plain" "$thorough" \
      "$(awk -v p="$plain" -v t="$thorough" 'BEGIN {printf "%.2f", t / p}')"
  done
done
