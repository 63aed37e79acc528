#!/usr/bin/env bash
# Times KELVOR on three generated workloads and checks that the vector and the scalar
# location-sampling kernels give byte-identical reports and standard output.
#
#   bench/end_to_end.sh [PATH/TO/KELVOR] [RUNS]
#
# Workloads (RunningMode 0, Epsilon_1 = Epsilon_2 = 0.5, --seed=7; sequence files written by
# bench/make_workload.py with fixed seeds, each line with 2 to 5 planted copies of one unit):
#   dna      20 x 1000 letters, W 6,  M 8,  G 3, 2000 iterations
#   protein  30 x  600 letters, W 30, M 6,  G 5, 1000 iterations
#   longdna   5 x 9000 letters, W 10, M 10, G 5,  500 iterations
# Uses hyperfine when it is installed, else RUNS (default 5) plain runs, and prints the mean
# and the fastest wall time. Exit status 1 when an output differs between the kernels.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/KELVOR}
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
runs=${2:-5}
[ -x "$bin" ] || { echo "end_to_end.sh: no executable at $bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
family=$(grep -m1 '^cpu family' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
model=$(grep -m1 '^model[[:space:]]*:' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
cpu="$cpu, family $family model $model, $(nproc) cores"
avx2=no
grep -qw avx2 /proc/cpuinfo && avx2=yes
echo "CPU: $cpu (AVX2: $avx2), $(uname -m)"
echo "KELVOR: $bin"

# name kind N L W M G iterations generator-seed
workloads=(
  "dna dna 20 1000 6 8 3 2000 101"
  "protein protein 30 600 30 6 5 1000 102"
  "longdna dna 5 9000 10 10 5 500 103"
)

status=0
printf '%-8s %10s %10s %10s  %s\n' workload mean_s min_s scalar_s "vector vs scalar output"
for workload in "${workloads[@]}"; do
  read -r name kind N L W M G T gseed <<<"$workload"
  dir="$work/$name"
  mkdir -p "$dir"
  python3 "$here/make_workload.py" "$kind" "$N" "$L" "$W" "$M" "$G" "$gseed" "$dir/input.txt"
  type=0
  [ "$kind" = protein ] && type=1
  args=(--seed=7 input.txt report.txt "$type" "$N" "$W" "$M" "$G" 0.5 0.5 "$T" 0)

  # One run on each kernel for the comparison (and the scalar time).
  (cd "$dir" && "$bin" "${args[@]}" >stdout.txt && mv report.txt report.vector)
  mv "$dir/stdout.txt" "$dir/stdout.vector"
  start=$(date +%s.%N)
  (cd "$dir" && KELVOR_KERNEL=scalar "$bin" "${args[@]}" >stdout.txt && mv report.txt report.scalar)
  scalar=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
  mv "$dir/stdout.txt" "$dir/stdout.scalar"
  same=identical
  for f in report stdout; do
    if ! cmp -s <(grep -av '^The total runtime is ' "$dir/$f.vector") \
                <(grep -av '^The total runtime is ' "$dir/$f.scalar"); then
      same="DIFFERENT ($f)"
      status=1
    fi
  done

  if command -v hyperfine >/dev/null; then
    (cd "$dir" && hyperfine -N --warmup 1 --runs "$runs" --export-json times.json \
      "$bin ${args[*]}" >/dev/null 2>&1)
    read -r mean min < <(python3 -c "import json; r=json.load(open('$dir/times.json'))['results'][0]; print(r['mean'], r['min'])")
  else
    times=()
    for ((r = 0; r < runs; r++)); do
      start=$(date +%s.%N)
      (cd "$dir" && "$bin" "${args[@]}" >/dev/null)
      times+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')")
    done
    read -r mean min < <(printf '%s\n' "${times[@]}" | awk '{s += $1; if (NR == 1 || $1 < m) m = $1} END {print s / NR, m}')
  fi
  printf '%-8s %10.3f %10.3f %10.3f  %s\n' "$name" "$mean" "$min" "$scalar" "$same"
  # The run's best state, for the reader: copies found per sequence.
  copies=$(awk '/^\(Seq #, Locations/ {on = 1; next} on && NF == 0 {exit} on {split($0, f, ","); sub(/:.*/, "", f[3]); c += f[3]} END {print c}' "$dir/report.vector")
  echo "         ($copies copies in the best state over $N sequences)"
done
if [ $status -eq 0 ]; then
  echo "Reports and standard output (but the runtime line) are byte-identical between the vector and the scalar kernel on every workload."
else
  echo "Reports or standard output DIFFER between the vector and the scalar kernel." >&2
fi
exit $status
