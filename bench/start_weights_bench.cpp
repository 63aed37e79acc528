// The location-sampling kernel in nanoseconds per triple (one start, column and copy factor):
// the plain per-character loop, the table-driven reference, the blocked kernels, and the
// tempered form of a heated rung.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "data/alphabet.h"
#include "data/segment.h"
#include "model/location_sampling.h"
#include "model/start_weights.h"

using namespace kelvor;

namespace {

// The sequence of the warmed-up state with the most copies, and its problem.
struct KernelFixture {
  Chain chain;
  int i = 0;
  StartProblem problem{};
  // oneCopy: the same line scored as a single copy (as every segment starts out).
  KernelFixture(const BenchWorkload& workload, bool oneCopy) : chain(makeBenchState(workload, 200)) {
    for (int j = 1; j < chain.data->N; ++j)
      if (chain.state.copyNumber[j] > chain.state.copyNumber[i]) i = j;
    problem = prepareBenchProblem(chain, i);
    if (oneCopy) {
      problem.copies = 1;
      problem.n = chain.data->sequenceLength[i] - chain.data->W + 1;
    }
  }
};

KernelFixture& fixture(int which) {
  static KernelFixture dna(kDnaWorkload, false), protein(kProteinWorkload, false),
      longDna(kLongDnaWorkload, false), longDnaOneCopy(kLongDnaWorkload, true);
  return which == 0 ? dna : which == 1 ? protein : which == 2 ? longDna : longDnaOneCopy;
}

void setCounters(benchmark::State& bench, const StartProblem& problem) {
  const double triples = benchTriples(problem);
  bench.counters["ns_per_triple"] =
      benchmark::Counter(triples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  bench.counters["triples"] = triples;
  bench.counters["copies"] = problem.copies;
  bench.counters["W"] = problem.W;
  bench.counters["n"] = problem.n;
}

// The loop as the sampler's description gives it: characters, multiplier and multiplier_2,
// copy offsets from getUnitPosition for every factor (copies 1 .. copies of sequence i's gaps).
void plainLoop(const Chain& chain, int i, int n, int copies, double* products) {
  const std::string& line = chain.data->sequences[i];
  const int* gaps = gapsOf(*chain.data, chain.state, i);
  const int type = chain.data->parameters.SequenceType;
  for (int s = 0; s < n; ++s) {
    double product = 1.0;
    for (int p = 0; p < chain.data->W; ++p)
      for (int c = 1; c <= copies; ++c) {
        const char x = line[s + getUnitPosition(gaps, c, chain.data->W) + p];
        product = (product * multiplier(chain.state.model.motifMatrix.data(), chain.data->W, x, p, type)) /
                  multiplier_2(chain.state.model.background.data(), x, type);
      }
    products[s] = product;
  }
}

void BM_PlainLoop(benchmark::State& bench) {
  KernelFixture& f = fixture(static_cast<int>(bench.range(0)));
  std::vector<double> products(f.problem.n);
  for (auto _ : bench) {
    plainLoop(f.chain, f.i, f.problem.n, f.problem.copies, products.data());
    benchmark::DoNotOptimize(products.data());
    benchmark::ClobberMemory();
  }
  std::vector<double> reference(f.problem.n);
  startProductsReference(f.problem, reference.data());
  if (std::memcmp(reference.data(), products.data(), reference.size() * sizeof(double)) != 0)
    bench.SkipWithError("the plain loop and the reference differ");
  setCounters(bench, f.problem);
}

void BM_Reference(benchmark::State& bench) {
  KernelFixture& f = fixture(static_cast<int>(bench.range(0)));
  std::vector<double> products(f.problem.n);
  for (auto _ : bench) {
    startProductsReference(f.problem, products.data());
    benchmark::DoNotOptimize(products.data());
    benchmark::ClobberMemory();
  }
  setCounters(bench, f.problem);
}

void runKernel(benchmark::State& bench, StartKernel kernel) {
  KernelFixture& f = fixture(static_cast<int>(bench.range(0)));
  std::vector<double> products(f.problem.n);
  for (auto _ : bench) {
    startProducts(kernel, f.problem, f.chain.work.startScratch, products.data());
    benchmark::DoNotOptimize(products.data());
    benchmark::ClobberMemory();
  }
  setCounters(bench, f.problem);
}

void BM_BlockedScalar(benchmark::State& bench) { runKernel(bench, StartKernel::scalar); }

void BM_BlockedAvx2(benchmark::State& bench) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) {
    bench.SkipWithError("this CPU has no AVX2");
    return;
  }
  runKernel(bench, StartKernel::avx2);
}

// A heated rung's products (temperature 2.5): ratios raised to 1/T, multiplied copy by copy.
void BM_Tempered(benchmark::State& bench) {
  KernelFixture& f = fixture(static_cast<int>(bench.range(0)));
  std::vector<double> products(f.problem.n);
  for (auto _ : bench) {
    temperedStartProducts(f.problem, 1.0 / 2.5, f.chain.work.startScratch, products.data());
    benchmark::DoNotOptimize(products.data());
    benchmark::ClobberMemory();
  }
  setCounters(bench, f.problem);
}

// Argument: 0 DNA (W 6), 1 protein (W 30), 2 long DNA (W 10), 3 long DNA as one copy.
BENCHMARK(BM_PlainLoop)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_Reference)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_BlockedScalar)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_BlockedAvx2)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_Tempered)->ArgName("workload")->DenseRange(0, 3);

}  // namespace

namespace {

// Normalising, the location terms and the draw of one sampling (the glibc logarithm of
// every weight whose term can move information), on the kernel's products: chooseStart
// (the plain form, every cumulative weight) and drawStart (the sampler's).
void runChoice(benchmark::State& bench, bool sampler) {
  KernelFixture& f = fixture(static_cast<int>(bench.range(0)));
  std::vector<double> products(f.problem.n), weights(f.problem.n);
  startProductsReference(f.problem, products.data());
  double total = 0.0, largest = 0.0;
  for (double w : products) total += w, largest = std::max(largest, w);
  for (auto _ : bench) {
    std::copy(products.begin(), products.end(), weights.begin());
    double information = -7.0;
    benchmark::DoNotOptimize(sampler ? drawStart(f.chain.work.kernel, weights.data(), f.problem.n, total, 0.5, information)
                                     : chooseStart(weights.data(), f.problem.n, 0.5, information));
    benchmark::DoNotOptimize(information);
  }
  bench.counters["ns_per_start"] = benchmark::Counter(f.problem.n, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
  bench.counters["largest_share"] = largest / total;
}
void BM_ChooseStart(benchmark::State& bench) { runChoice(bench, false); }
void BM_DrawStart(benchmark::State& bench) { runChoice(bench, true); }
BENCHMARK(BM_DrawStart)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_ChooseStart)->ArgName("workload")->DenseRange(0, 3);

}  // namespace
