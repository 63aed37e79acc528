#!/usr/bin/env bash
# Makes the manual's pictures (docs/demo_*.png) of the demo run from the real outputs: the page (--html) as
# headless Chromium shows it, and the sequence map (--map) rendered by rsvg-convert.
#
#   scripts/make_screenshots.sh [BUILD/KELVOR]     (default build/KELVOR)
#
# Writes docs/demo_page.png (the top of the page), docs/demo_map.svg and docs/demo_map.png.
# The date on the page is fixed (SOURCE_DATE_EPOCH) so that the picture changes only with
# the page. Needs chromium and rsvg-convert (make test-deps installs both).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kelvor=$(realpath "${1:-$here/build/KELVOR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/examples/tandem_dna.txt" "$work/"
cd "$work"
SOURCE_DATE_EPOCH=1798761600 "$kelvor" --seed=1 --chains=4 --null=19 --html=demo.html --map=demo_map.svg \
  tandem_dna.txt demo.report 0 6 5 6 3 0.5 0.5 1000 0 >/dev/null 2>demo.err
timeout 120 chromium --headless --disable-gpu --no-sandbox --user-data-dir="$work/profile" \
  --host-resolver-rules='MAP * ~NOTFOUND' --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --disable-extensions --hide-scrollbars \
  --window-size=1000,1250 --screenshot="$work/demo_page.png" "file://$work/demo.html" >chromium.log 2>&1
rsvg-convert -o demo_map.png demo_map.svg
cp demo_page.png demo_map.png demo_map.svg "$here/docs/"
echo "wrote docs/demo_page.png, docs/demo_map.png, docs/demo_map.svg"
