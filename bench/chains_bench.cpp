// Throughput of several chains on as many threads against one chain: chains per second.
// On c free cores, K = c chains should reach at least 0.8 x c times the rate of K = 1.
//
//   kelvor_bench --benchmark_filter=Chains
//   taskset -c 0-3 kelvor_bench --benchmark_filter=Chains   (4 cores: compare K = 1 and K = 4)
//
// 2026-12-22, 15-core AMD EPYC virtual machine shared with other jobs (load average 5.5 to 6,
// about 7 cores busy), medians of 3 runs of 1 s, chains/s: K=1 58.5, K=2 101 (1.73x), K=4 211
// (3.60x), K=8 384 (6.57x), K=15 574 (9.8x). Later the same day on the idle machine: K=1 132,
// K=2 190 (1.44x), K=4 373 (2.82x), K=8 585 (4.42x), K=15 1011 (7.6x). The chains of one job
// differ in cost (their states hold different numbers of copies), so K = 1 with one seed is a
// biased baseline; the same K chains on 1 thread against K threads (the demo example, 40000
// iterations, whole runs) gave 1.61x for K=2, 3.63x for K=4 and 5.45x for K=8, while 8
// separate single-chain processes at once ran 5.96x faster than one after the other: most of
// the shortfall at K=8 is the machine's, the rest the slowest chain of the eight.

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "data/data_set.h"
#include "data/run_parameters.h"
#include "model/start_weights.h"
#include "sampler/chains.h"

using namespace kelvor;

namespace {

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

// Eight DNA lines of 300 letters, each with three to five copies of one 6-letter unit.
std::vector<std::string> plantedSequences() {
  std::mt19937 generator(2024);
  const std::string letters = "ATCG", unit = "TGCAAG";
  std::vector<std::string> lines;
  for (int j = 0; j < 8; ++j) {
    std::string line;
    for (int x = 0; x < 300; ++x) line += letters[generator() % 4];
    const int copies = 3 + static_cast<int>(generator() % 3);
    for (int c = 0, at = 100 + static_cast<int>(generator() % 50); c < copies; ++c, at += 6 + generator() % 3)
      line.replace(at, 6, unit);
    lines.push_back(line);
  }
  return lines;
}

RunParameters benchParameters() {
  RunParameters run;
  run.SequenceType = 0;
  run.SequenceNumber = 8;
  run.PatterWidth = 6;
  run.MaximumCopyNumber = 5;
  run.MaximumGapLength = 6;
  run.Epsilon_1 = 0.5;
  run.Epsilon_2 = 0.5;
  run.IterationNumber = 200;
  run.RunningMode = 0;
  fixRunConstants(run);
  return run;
}

// range(0) chains on as many threads; 0 stands for the number of cores.
void BM_Chains(benchmark::State& chain) {
  const auto data = std::make_shared<const DataSet>(makeDataSet(benchParameters(), plantedSequences()));
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int K = chain.range(0) == 0 ? cores : static_cast<int>(chain.range(0));
  NullBuffer buffer;
  std::ostream out(&buffer);
  // K chains take seeds 1 .. K; a single chain cycles through seeds 1 .. 15, as chains of
  // different seeds take different times.
  unsigned int seed = 0;
  for (auto _ : chain) {
    seed = K == 1 ? seed % 15 + 1 : 1;
    ChainPlan plan;
    plan.search.chains = plan.search.threads = K;
    plan.seed = seed;
    plan.kernel = fastestStartKernel();
    ChainRun run = runChains(data, plan, out);
    benchmark::DoNotOptimize(run.best().best.maxLogPosterior);
  }
  chain.counters["chains/s"] =
      benchmark::Counter(static_cast<double>(chain.iterations()) * K, benchmark::Counter::kIsRate);
  chain.counters["K"] = K;
}
BENCHMARK(BM_Chains)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
