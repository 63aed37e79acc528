#!/usr/bin/env bash
# What `make install` gives a user: installs BUILD_DIR into a temporary DESTDIR under /usr and
# checks the installed files, the installed binary on the installed example (the golden
# report), --version, the man page (renders without a warning, names every argument and
# option of --help) and the bash completion (its option list is --help's; a table of typed
# lines and the completions they must give).
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports its outcome
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name" >&2; fi
}
version=$(sed -n 's/^project(KELVOR VERSION \([0-9][0-9.]*[0-9]\).*/\1/p' "$source/CMakeLists.txt")

if ! DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest/install.log" 2>&1; then
  cat "$dest/install.log" >&2
  echo "install: 0 passed, 1 failed"
  exit 1
fi
usr=$dest/usr
doc=$usr/share/doc/kelvor

layout() {
  local missing=0 file
  for file in bin/KELVOR bin/kelvor share/man/man1/kelvor.1.gz share/man/man1/KELVOR.1.gz \
              share/bash-completion/completions/kelvor share/bash-completion/completions/KELVOR \
              share/doc/kelvor/README.md share/doc/kelvor/docs/manual.md share/doc/kelvor/docs/methods.md \
              share/doc/kelvor/copyright share/doc/kelvor/changelog.gz \
              share/doc/kelvor/examples/tandem_dna.txt share/doc/kelvor/examples/tandem_dna.truth; do
    [ -e "$usr/$file" ] || { echo "missing: usr/$file" >&2; missing=1; }
  done
  # The second names are relative links, valid wherever the tree is installed.
  [ "$(readlink "$usr/bin/kelvor")" = KELVOR ] && [ -x "$usr/bin/KELVOR" ] &&
    [ "$(readlink "$usr/share/man/man1/KELVOR.1.gz")" = kelvor.1.gz ] &&
    [ "$(readlink "$usr/share/bash-completion/completions/KELVOR")" = kelvor ] && [ $missing -eq 0 ]
}
check "installed files and links" layout

# The demo's run, by the installed lower-case name in a folder of its own: the golden report.
example() {
  local run=$dest/run
  mkdir -p "$run" && cp "$doc/examples/tandem_dna.txt" "$run/" || return 1
  (cd "$run" && timeout 60 "$usr/bin/kelvor" --seed=1 tandem_dna.txt tandem_dna.report 0 6 5 6 3 0.5 0.5 1000 0 \
    >stdout.txt 2>stderr.txt) || { echo "the installed kelvor failed: $(cat "$run/stderr.txt")" >&2; return 1; }
  diff <(grep -v '^The total runtime is ' "$source/tests/e2e/golden/tandem_dna_seed1.report") \
       <(grep -v '^The total runtime is ' "$run/tandem_dna.report") >&2
}
check "installed binary on the installed example" example

version_lines() {
  local text
  text=$("$usr/bin/KELVOR" --version) || return 1
  [[ $(sed -n 1p <<<"$text") == "KELVOR $version" &&
     $(sed -n 2p <<<"$text") =~ ^commit:\ ([0-9a-f]{12}(-dirty)?|unknown)$ &&
     $(sed -n 3p <<<"$text") =~ ^kernel:\ (avx2|scalar)$ &&
     $(KELVOR_KERNEL=scalar "$usr/bin/KELVOR" --version | sed -n 3p) == "kernel: scalar" &&
     $(wc -l <<<"$text") -eq 3 ]] || { echo "--version printed: $text" >&2; return 1; }
}
check "--version: number, commit, kernel" version_lines

# The options and arguments --help lists, one a line (such as --seed= and --fasta).
help=$("$usr/bin/KELVOR" --help)
help_options=$(sed -n 's/^  \(--[a-z0-9-]*=\{0,1\}\).*/\1/p' <<<"$help" | LC_ALL=C sort)
help_arguments=$(sed -n 's/^  \([A-Z][A-Za-z_0-9]*\)  .*/\1/p' <<<"$help")

man_page() {
  local page=$usr/share/man/man1/kelvor.1.gz out=$dest/man.txt word
  MANWIDTH=80 timeout 60 man --warnings -l "$page" >"$out" 2>"$dest/man.err" || { cat "$dest/man.err" >&2; return 1; }
  [ ! -s "$dest/man.err" ] || { echo "man warned:" >&2; cat "$dest/man.err" >&2; return 1; }
  for word in NAME SYNOPSIS ARGUMENTS OPTIONS FILES "EXIT STATUS" EXAMPLES $help_options $help_arguments \
              "Segment list" "Motif matrix" "Background" "Run statistics" "Repeat units"; do
    grep -q -F -e "$word" "$out" || { echo "the man page lacks '$word'" >&2; return 1; }
  done
  # Its header names the release being installed.
  zcat "$page" | grep -q "^\.TH KELVOR 1 .* \"KELVOR $version\"" || { echo "man page header: not $version" >&2; return 1; }
}
check "man page renders without warnings and covers --help" man_page

changelog() {
  [ "$(zcat "$doc/changelog.gz" | sed -n '1s/^kelvor (\(.*\)) .*/\1/p')" = "$version" ] ||
    { echo "changelog's first entry is not $version" >&2; return 1; }
}
check "changelog names the release" changelog

# Completion: each case is the line typed so far (the cursor at its end), COMP_WORDBREAKS, and
# the completions expected, one a line in C sort order ("" for none).
complete_case() {
  COMP_LINE=$1 COMP_POINT=${#1} COMP_WORDBREAKS=$2
  COMPREPLY=()
  _kelvor
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort)
  [ "$got" = "$3" ] || { printf 'typed [%s]: got [%s], expected [%s]\n' "$1" "$got" "$3" >&2; return 1; }
}
completion() (
  source "$usr/share/bash-completion/completions/kelvor" || exit 1
  complete -p kelvor >/dev/null && complete -p KELVOR >/dev/null || exit 1
  listed=$(while read -r option kind; do [ -n "$option" ] && echo "$option"; done <<<"$_kelvor_options" | LC_ALL=C sort)
  [ "$listed" = "$help_options" ] || { printf 'completion lists:\n%s\n--help lists:\n%s\n' "$listed" "$help_options" >&2; exit 1; }
  mkdir "$dest/completion" && cd "$dest/completion" && touch example.txt examples.fa other.txt && mkdir exdir || exit 1
  breaks=$' \t\n"\'><=;|&(:'
  bad=0
  complete_case "kelvor --tr" "$breaks" $'--trace-plot=\n--trace=' || bad=1
  complete_case "KELVOR --fa" "$breaks" "--fasta" || bad=1
  complete_case "kelvor --" "$breaks" "$help_options" || bad=1
  complete_case "kelvor --bed=ex" "$breaks" $'example.txt\nexamples.fa\nexdir' || bad=1
  complete_case "kelvor --json=exa" "${breaks//=/}" $'--json=example.txt\n--json=examples.fa' || bad=1
  complete_case "kelvor --seed=" "$breaks" "" || bad=1
  complete_case "kelvor --search=" "$breaks" $'plain\nthorough' || bad=1
  complete_case "kelvor --search=th" "${breaks//=/}" "--search=thorough" || bad=1
  complete_case "kelvor --type=" "$breaks" $'dna\nprotein' || bad=1
  complete_case "kelvor --e" "$breaks" $'--epsilon1=\n--epsilon2=' || bad=1
  complete_case "kelvor --width=5 ex" "$breaks" $'example.txt\nexamples.fa\nexdir' || bad=1
  complete_case "kelvor --chains=4 ot" "$breaks" "other.txt" || bad=1
  complete_case "kelvor --fasta example.txt ot" "$breaks" "other.txt" || bad=1
  complete_case "kelvor example.txt out.txt ex" "$breaks" "" || bad=1
  exit $bad
)
check "bash completion: --help's options, then typed cases" completion

# make install itself, under a prefix and a staging folder with spaces in their names (the tool
# is already built: -o tool keeps make from configuring BUILD_DIR anew).
spaced_prefix() {
  local staged="$dest/staged tree" prefix="/some dir/usr"
  make -s -C "$source" -o tool install BUILD="$build" PREFIX="$prefix" DESTDIR="$staged" >"$dest/make.log" 2>&1 ||
    { cat "$dest/make.log" >&2; return 1; }
  [ -x "$staged$prefix/bin/KELVOR" ] && [ -f "$staged$prefix/share/doc/kelvor/README.md" ] &&
    "$staged$prefix/bin/kelvor" --version >/dev/null || { echo "make install left:" >&2; find "$staged" >&2; return 1; }
}
check "make install PREFIX and DESTDIR with spaces" spaced_prefix

echo "install: $passed passed, $failed failed"
[ $failed -eq 0 ]
