// One whole iteration of the run loop, and the report's random unit scores.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model/leave_one_out.h"
#include "report/report_model.h"

using namespace kelvor;

namespace {

// Any argument other than 0 or 1 gives the long DNA workload.
const BenchWorkload& workloadOf(int which) {
  return which == 0 ? kDnaWorkload : which == 1 ? kProteinWorkload : kLongDnaWorkload;
}

// Estimates an iteration's work from the current copy numbers, leaving gap letters out. A sequence
// of 1000 letters with 3 copies of width 6 counts (1000 - 18 + 1) x 6 x 3 = 17694, slightly more
// than its exact problem if it has gaps.
double triplesPerIteration(const Chain& chain) {
  double triples = 0.0;
  for (int j = 0; j < chain.data->N; ++j)
    triples += static_cast<double>(chain.data->sequenceLength[j] - chain.state.copyNumber[j] * chain.data->W + 1) * chain.data->W *
               chain.state.copyNumber[j];
  return triples;
}

// Argument: 0 DNA (20 x 1000, W 6), 1 protein (30 x 600, W 30), 2 long DNA (5 x 9000, W 10).
void BM_Iteration(benchmark::State& bench) {
  Chain chain = makeBenchState(workloadOf(static_cast<int>(bench.range(0))), 200);
  double triples = 0.0;
  for (auto _ : bench) {
    // Counted before the iteration, which can change the copy numbers the count is read from.
    triples += triplesPerIteration(chain);
    runBenchIteration(chain);
    ++chain.state.iteration;
  }
  // A rate inverted is elapsed seconds per triple; the library's console output scales it with a
  // prefix such as n.
  bench.counters["ns_per_triple"] = benchmark::Counter(triples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench.counters["copies"] = chain.state.totalCopies;
}
BENCHMARK(BM_Iteration)->ArgName("workload")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Argument: W.
void BM_RandomUnitScores(benchmark::State& bench) {
  BenchWorkload workload = kProteinWorkload;
  workload.W = static_cast<int>(bench.range(0));
  Chain chain = makeBenchState(workload, 20);
  // The model is written once, outside the timed loop, so that only the drawing of scores is
  // measured.
  writeModel(*chain.data, chain.state.columnTotals.data(), chain.state.totalCopies, chain.data->totalLength,
             chain.data->compositionTotal.data(), chain.state.model);
  for (auto _ : bench)
    benchmark::DoNotOptimize(
        randomUnitScores(chain.state.model, chain.data->A, chain.data->W, chain.state.stream).data());
  // The value given is one iteration's draws, W for each random score; the iteration-invariant
  // flag multiplies it by the iteration count before the rate is inverted.
  bench.counters["ns_per_draw"] = benchmark::Counter(static_cast<double>(randomScoreCount) * workload.W,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_RandomUnitScores)->ArgName("W")->Arg(6)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
