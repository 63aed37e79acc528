#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time -v) of long inputs and long runs, for one
# or more builds side by side:
#
#   bench/memory.sh [--quick] KELVOR [KELVOR ...]
#
#   long line   one DNA sequence of LETTERS letters (default 10^7; --quick: 10^6) with 40
#               copies of a 16-letter unit, named form (--width=16, thorough, the copy bound
#               from the input), 3 iterations, --chains=1 and --chains=4: bytes per letter;
#   iterations  two short sequences, named form, --chains=4, 600000 and 2400000 iterations
#               (--quick: 1200000), no --trace: past 2^19 iterations the score history holds
#               one score in k, between 2^17 and 2^18 per chain, so the peak stays within a band
#               whatever the iterations (on main it grew by about 35 bytes per iteration and chain).
set -euo pipefail
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
[ $# -ge 1 ] || { echo "usage: memory.sh [--quick] KELVOR [KELVOR ...]" >&2; exit 2; }
letters=${LETTERS:-10000000}
short=600000 long=2400000
if [ $quick -eq 1 ]; then letters=1000000 long=1200000; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"

python3 - "$letters" "$work/line.txt" <<'EOF'
import random, sys
r = random.Random(5)
n = int(sys.argv[1])
s = [r.choice("ACGT") for _ in range(n)]
unit = "ACGTTGCAGGTCATGA"
for c in range(40):
    for p, x in enumerate(unit):
        s[n // 3 + 16 * c + p] = x if r.random() > 0.1 else r.choice("ACGT")
open(sys.argv[2], "w").write("".join(s) + "\n")
EOF
printf 'ACGTACGTTGCAACGT\nTTGCAAGGTGCAAT\n' >"$work/two.txt"

# Maximum resident set of one run, in kilobytes.
peak() {
  (cd "$work" && /usr/bin/time -v "$@" >/dev/null 2>run.err) || { cat "$work/run.err" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/run.err"
}

printf '%-44s %-22s %12s %14s\n' build run peak_MB "per letter/it"
for bin in "$@"; do
  bin=$(realpath "$bin")
  for chains in 1 4; do
    kb=$(peak "$bin" --quiet --seed=1 --width=16 --iterations=3 --chains=$chains line.txt report.txt)
    printf '%-44s %-22s %12.1f %14s\n' "$bin" "line of $letters, $chains ch" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" \
      "$(awk -v k="$kb" -v n="$letters" 'BEGIN {printf "%.2f B/letter", 1024 * k / n}')"
  done
  a=$(peak "$bin" --quiet --seed=1 --width=4 --iterations=$short --chains=4 two.txt report.txt)
  b=$(peak "$bin" --quiet --seed=1 --width=4 --iterations=$long --chains=4 two.txt report.txt)
  for it in "$short:$a" "$long:$b"; do
    printf '%-44s %-22s %12.1f %14s\n' "$bin" "${it%%:*} iterations, 4 ch" "$(awk -v k="${it#*:}" 'BEGIN {print k / 1024}')" ""
  done
done
