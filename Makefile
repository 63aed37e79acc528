# Thin wrapper around CMake: `make demo` and `make test` are the whole set-up.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps build demo test test-sanitize bench conformance clean

all: build

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/KELVOR --seed=1 tandem_dna.txt tandem_dna.report 0 6 5 6 3 0.5 0.5 1000 0

deps:
	@bash scripts/install_deps.sh

test-deps:
	@bash scripts/install_deps.sh --with-test-tools

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DKELVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	./build-bench/kelvor_bench
	bash bench/end_to_end.sh build-bench/KELVOR

conformance: build
	../shared/conformance/check.sh $(BUILD)/KELVOR

clean:
	rm -rf build build-sanitize build-bench
