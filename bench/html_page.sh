#!/usr/bin/env bash
# How large the --html page of a run of many short sequences is and how long headless Chromium
# takes to open it, DNA and protein: a measurement, not a test. Beyond 1000 sequences the page
# shows the first thousand, so its size and load time should stay those of 1000 at any size
# (bench/html_page.sh build/KELVOR 100000 1; figures in bench/results/html_page.md).
#
#   bench/html_page.sh [BUILD/KELVOR] [SEQUENCES] [REPEATS]   (build/KELVOR, 1000, 3)
#
# Per alphabet: the page's size, the run's wall time, and the median wall time of REPEATS
# loads of the page (--dump-dom: parsed, laid out, scripts none) less the median load of an
# empty page, which is the browser's own start-up.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kelvor=$(realpath "${1:-$here/build/KELVOR}")
N=${2:-1000}
repeats=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$N" <<'PY'
import random, sys
N = int(sys.argv[1])
r = random.Random(5)
for name, letters, unit in (("dna", "ACGT", "TGCAAC"), ("protein", "ACDEFGHIKLMNPQRSTVWY", "WKDLPQEV")):
    with open(name + ".fa", "w") as f:
        for j in range(N):
            s = "".join(r.choice(letters) for _ in range(r.randint(60, 160)))
            at = r.randint(0, len(s))
            s = s[:at] + unit * r.randint(2, 4) + s[at:]
            f.write(">%s_%d\n%s\n" % (name, j + 1, s))
PY
echo "<!DOCTYPE html><title>empty</title>" > empty.html
load() {  # median seconds of $repeats loads of page $1
  for k in $(seq 1 "$repeats"); do
    local start end
    start=$(date +%s.%N)
    timeout 120 chromium --headless --disable-gpu --no-sandbox --user-data-dir="$work/profile" \
      --host-resolver-rules='MAP * ~NOTFOUND' --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --disable-extensions --dump-dom "file://$work/$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$end" -v b="$start" "BEGIN { print a - b }"
  done | sort -n | sed -n "$(( (repeats + 1) / 2 ))p"
}
base=$(load empty.html)
printf "%-8s %10s %12s %10s %14s\n" alphabet sequences "page bytes" "run s" "page load s"
for alphabet in dna protein; do
  type=0; W=6
  [ "$alphabet" = protein ] && type=1 && W=8
  start=$(date +%s.%N)
  "$kelvor" --fasta --seed=1 --chains=4 --html="$alphabet.html" "$alphabet.fa" "$alphabet.report" \
    "$type" "$N" "$W" 5 2 0.5 0.5 200 0 >/dev/null 2>&1
  end=$(date +%s.%N)
  run=$(awk -v a="$end" -v b="$start" "BEGIN { print a - b }")
  loaded=$(load "$alphabet.html")
  printf "%-8s %10d %12d %10.2f %14.2f\n" "$alphabet" "$N" "$(stat -c %s "$alphabet.html")" "$run" \
    "$(awk -v a="$loaded" -v b="$base" "BEGIN { print a - b }")"
done
printf "(an empty page takes %.2f s: the browser's start-up, left out above)\n" "$base"
