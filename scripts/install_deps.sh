#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need that this
# machine lacks. Does nothing when everything is there; needs root (or sudo) otherwise.
#   --with-test-tools     also what the test suite uses (readers, renderers, Snakemake, clang)
#   --with-package-tools  also what make package uses
#   --with-bench-tools    also tantan, TRF and dpkg-deb for the tandem-repeat corpora (bench/)
#   --with-slurm          also Snakemake, slurm-wlm and munge for make workflow-slurm-test
set -euo pipefail
need=()
quiet_need=()  # installed without recommends (SLURM would bring its development plugins)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ "${1:-}" = "--with-test-tools" ] || [ "${1:-}" = "--with-package-tools" ]; then
  # make package (dpkg-shlibdeps computes the dependencies; it reads the binary with file),
  # lintian on the package, man for the man page, git for the commit --version names.
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v file >/dev/null || need+=(file)
  command -v lintian >/dev/null || need+=(lintian)
  command -v man >/dev/null || need+=(man-db)
  command -v git >/dev/null || need+=(git)
fi
if [ "${1:-}" = "--with-test-tools" ]; then
  # Readers and renderers that are not ours, used by the tests (skipped where missing).
  command -v python3 >/dev/null || need+=(python3)
  command -v gt >/dev/null || need+=(genometools)
  command -v bedtools >/dev/null || need+=(bedtools)
  command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
  /usr/bin/python3 -c 'import Bio.motifs' 2>/dev/null || need+=(python3-biopython)
  # The HTML page: loaded in a headless browser and parsed by an HTML5 parser.
  command -v chromium >/dev/null || need+=(chromium)
  /usr/bin/python3 -c 'import html5lib' 2>/dev/null || need+=(python3-html5lib)
  # Snakemake (7.x in Debian) for the workflow's test; GNU time measures its memory test.
  command -v snakemake >/dev/null || need+=(snakemake)
  [ -x /usr/bin/time ] || need+=(time)
  # libFuzzer for make fuzz.
  command -v clang++-14 >/dev/null || need+=(clang-14)
  compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-14-dev)
fi
if [ "${1:-}" = "--with-bench-tools" ] || [ "${1:-}" = "--with-test-tools" ]; then
  # The tandem-repeat corpora and their benchmark (bench/corpora.py, bench/peers.py; the test
  # Bench.Scripts runs the peers too): the repeat finders they are checked with and compared
  # to, and dpkg-deb for the data packages.
  command -v tantan >/dev/null || need+=(tantan)
  command -v trf >/dev/null || need+=(trf)
  command -v dpkg-deb >/dev/null || need+=(dpkg)
  command -v python3 >/dev/null || need+=(python3)
fi
if [ "${1:-}" = "--with-slurm" ]; then
  # A one-node cluster for the workflow's SLURM test (tests/workflow/one_node_slurm.py).
  command -v snakemake >/dev/null || need+=(snakemake)
  command -v python3 >/dev/null || need+=(python3)
  { command -v slurmctld && command -v slurmd && command -v sbatch; } >/dev/null || quiet_need+=(slurm-wlm)
  command -v munged >/dev/null || quiet_need+=(munge)
fi
[ ${#need[@]} -eq 0 ] && [ ${#quiet_need[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]} ${quiet_need[*]}" >&2
run=()
[ "$(id -u)" -eq 0 ] || run=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
[ ${#need[@]} -eq 0 ] || "${run[@]}" apt-get install -y -qq "${need[@]}"
[ ${#quiet_need[@]} -eq 0 ] || "${run[@]}" apt-get install -y -qq --no-install-recommends "${quiet_need[@]}"
