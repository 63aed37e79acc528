# Thin wrapper around CMake: `make demo` and `make test` are the whole set-up.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps build demo test test-sanitize werror fuzz bench conformance clean

all: build

build: deps
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build "$(BUILD)" -j $(JOBS)

demo: tool
	kelvor="$$(cd "$(BUILD)" && pwd)/KELVOR" && cd examples && "$$kelvor" --seed=1 tandem_dna.txt tandem_dna.report 0 6 5 6 3 0.5 0.5 1000 0

deps:
	@bash scripts/install_deps.sh

test-deps:
	@bash scripts/install_deps.sh --with-test-tools

test: test-deps build
	cd "$(BUILD)" && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DKELVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# Everything, the tests and the benchmarks too, built with warnings as errors (nothing run).
werror:
	$(MAKE) build BUILD=build-werror CMAKE_FLAGS="-DKELVOR_WERROR=ON -DKELVOR_BENCH=ON"

# The Snakemake workflow's tests alone (README, "Many sets: the workflow").
.PHONY: workflow-test workflow-slurm-test
workflow-test: test-deps build
	cd "$(BUILD)" && ctest --output-on-failure --no-tests=error -R '^Workflow\.'

# The workflow through its SLURM profile on a one-node cluster this machine starts and stops
# (slurm-wlm and munge from Debian; needs root).
workflow-slurm-test: build
	@bash scripts/install_deps.sh --with-slurm
	python3 tests/workflow/slurm_test.py $(BUILD)/KELVOR

# libFuzzer targets under ASan and UBSan, each run for FUZZ_SECONDS; a crash stops make and
# leaves its input in build-fuzz/ (crash-*, timeout-*, leak-*).
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
FUZZ_CXX ?= clang++-14
FUZZ_TARGETS = sequence_input run
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  ./build-fuzz/fuzz_$$t build-fuzz/corpus/$$t fuzz/seeds/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $$( [ -f fuzz/$$t.dict ] && echo -dict=fuzz/$$t.dict ) -artifact_prefix=build-fuzz/$$t- $(FUZZ_FLAGS) \
	    || exit 1; \
	done

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	./build-bench/kelvor_bench
	bash bench/end_to_end.sh build-bench/KELVOR
	bash bench/thorough_cost.sh --quick build-bench/KELVOR

conformance: build
	../shared/conformance/check.sh "$(BUILD)/KELVOR"

clean:
	rm -rf build build-sanitize build-werror build-bench build-fuzz

# The tool alone (no test suite), installed under PREFIX (and DESTDIR, as usual) or packaged
# as build/kelvor_<version>_amd64.deb.
PREFIX ?= /usr/local
.PHONY: tool install package
tool: deps
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build "$(BUILD)" -j $(JOBS) --target KELVOR kelvor_install_files

install: tool
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"

package: tool
	@bash scripts/install_deps.sh --with-package-tools
	cd "$(BUILD)" && cpack -G DEB
