// The whole-segment update in nanoseconds per position: its kernels (copy weights, gap sums
// of G + 1 terms, blocked sums for long gaps) on the plain and the vector unit, and whole
// draws on the workloads' lines, on a line of 400,000 letters and with a gap bound of 1000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "data/segment.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "model/segment_sums.h"
#include "model/segment_update.h"

using namespace kelvor;

namespace {

// A warmed-up thorough state of a workload with sequence i (its longest segment) prepared as
// the iteration prepares it: its letters out of the totals, the tables from the model
// estimated without it.
struct UpdateFixture {
  Chain chain;
  int i = 0;
  UpdateFixture(const BenchWorkload& workload, int warmUp) : chain(makeBenchState(workload, warmUp)) {
    chain.search = SearchMode::thorough;
    for (int j = 1; j < chain.data->N; ++j)
      if (chain.state.copyNumber[j] > chain.state.copyNumber[i]) i = j;
    countSegment(*chain.data, chain.state, i, -1);
    estimateLeaveOneOut(*chain.data, chain.state, i);
    fillLookupTables(*chain.data, chain.state.model, chain.work);
  }
  int positions() const { return chain.data->sequenceLength[i] - chain.data->W + 1; }
};

// Workloads: 0 DNA 20 x 1000 (W 6, M 8, G 3), 1 protein 30 x 600 (W 30, M 6, G 5), 2 long DNA
// 5 x 9000 (W 10, M 10, G 5), 3 DNA 4 x 10000 (W 5, no bound, G 2: the named form's), 4 DNA
// 3 x 400000 (W 16, no bound, G 2), 5 DNA 5 x 9000 with gaps up to 1000 (W 10, no bound).
const BenchWorkload kWorkloads[] = {kDnaWorkload,           kProteinWorkload,          kLongDnaWorkload,
                                    {0, 4, 10000, 5, 2001, 2}, {0, 3, 400000, 16, 25001, 2}, {0, 5, 9000, 10, 901, 1000}};

UpdateFixture& fixture(int which) {
  static std::unique_ptr<UpdateFixture> made[6];
  if (!made[which]) made[which] = std::make_unique<UpdateFixture>(kWorkloads[which], which >= 4 ? 2 : 50);
  return *made[which];
}

void perPosition(benchmark::State& bench, double positions) {
  bench.counters["ns_per_position"] =
      benchmark::Counter(positions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  bench.counters["positions"] = positions;
}

bool skipWithoutAvx2(benchmark::State& bench, StartKernel kernel) {
  if (kernel == StartKernel::avx2 && fastestStartKernel() != StartKernel::avx2) {
    bench.SkipWithError("this CPU has no AVX2");
    return true;
  }
  return false;
}

// The tables of the kernels for the fixture's line (temperature 1).
struct Tables {
  std::vector<double> ratio, rm, re;
  CopyWeightProblem copy{};
  GapProblem gap{};
  explicit Tables(const UpdateFixture& f) {
    const DataSet& data = *f.chain.data;
    const int stride = data.A + 1;
    for (int p = 0; p < data.W; ++p)
      for (int a = 0; a <= data.A; ++a)
        ratio.push_back(f.chain.work.motifColumns[p * stride + a] / f.chain.work.backgroundTable[a]);
    const int G = std::min(data.G, kDirectGapLimit);
    rm.assign(G + 1, 1.0);
    re.assign(G + 1, 0.0);
    for (int g = 1; g <= G; ++g) scaledProduct(rm[g - 1], re[g - 1], 1.0, -1.0, rm[g], re[g]);  // r = 0.5
    copy = CopyWeightProblem{data.codes[f.i].data(), data.W, stride, ratio.data(), copyWeightChunk(32), 1.0, -1.0};
    gap = GapProblem{data.W, G, rm.data(), re.data()};
  }
};

void runCopyWeights(benchmark::State& bench, StartKernel kernel) {
  if (skipWithoutAvx2(bench, kernel)) return;
  UpdateFixture& f = fixture(static_cast<int>(bench.range(0)));
  const Tables tables(f);
  const int n = f.positions();
  std::vector<double> m(n), e(n);
  for (auto _ : bench) {
    copyWeights(kernel, tables.copy, 0, n, m.data(), e.data());
    benchmark::DoNotOptimize(m.data());
    benchmark::ClobberMemory();
  }
  perPosition(bench, n);
}
void BM_CopyWeightsPlain(benchmark::State& bench) { runCopyWeights(bench, StartKernel::scalar); }
void BM_CopyWeightsAvx2(benchmark::State& bench) { runCopyWeights(bench, StartKernel::avx2); }

// The one layer of a line without a binding bound (it reads its own later positions).
void runGapSums(benchmark::State& bench, StartKernel kernel) {
  if (skipWithoutAvx2(bench, kernel)) return;
  UpdateFixture& f = fixture(static_cast<int>(bench.range(0)));
  const Tables tables(f);
  const int n = f.positions(), C = f.chain.data->W + tables.gap.G;
  std::vector<double> wm(n), we(n), sm(n + C, 0.0), se(n + C, kZeroExponent), um(n), ue(n);
  copyWeights(kernel, tables.copy, 0, n, wm.data(), we.data());
  const GapSumArrays arrays{wm.data(), we.data(), sm.data(), se.data(), sm.data(), se.data(), um.data(), ue.data()};
  for (auto _ : bench) {
    gapSums(kernel, tables.gap, arrays, 0, n);
    benchmark::DoNotOptimize(sm.data());
    benchmark::ClobberMemory();
  }
  perPosition(bench, n);
  bench.counters["G"] = tables.gap.G;
}
void BM_GapSumsPlain(benchmark::State& bench) { runGapSums(bench, StartKernel::scalar); }
void BM_GapSumsAvx2(benchmark::State& bench) { runGapSums(bench, StartKernel::avx2); }

// The blocked sums at gap bounds of 8 to 8000 letters: the cost per position stays flat.
void BM_LongGapSums(benchmark::State& bench) {
  UpdateFixture& f = fixture(2);
  const Tables tables(f);
  const int G = static_cast<int>(bench.range(0)), W = f.chain.data->W, n = f.positions(), C = W + G;
  std::vector<double> wm(n), we(n), sm(n + C, 0.0), se(n + C, kZeroExponent), um(n), ue(n), scratch(4 * (n + C));
  copyWeights(StartKernel::scalar, tables.copy, 0, n, wm.data(), we.data());
  double powerM = 1.0, powerE = -static_cast<double>(G);  // 0.5^G
  const LongGapProblem problem{W, G, 0, 1.0, -1.0, 1.0, 1.0, powerM, powerE};
  const GapSumArrays arrays{wm.data(), we.data(), sm.data(), se.data(), sm.data(), se.data(), um.data(), ue.data()};
  const std::size_t s = n + C;
  const LongGapScratch sums{scratch.data(), scratch.data() + s, scratch.data() + 2 * s, scratch.data() + 3 * s};
  for (auto _ : bench) {
    longGapSums(problem, arrays, sums, 0, n);
    benchmark::DoNotOptimize(sm.data());
    benchmark::ClobberMemory();
  }
  perPosition(bench, n);
}

// One whole update (both passes and the draws) of the fixture's sequence.
void runDraw(benchmark::State& bench, StartKernel kernel) {
  if (skipWithoutAvx2(bench, kernel)) return;
  UpdateFixture& f = fixture(static_cast<int>(bench.range(0)));
  f.chain.work.kernel = kernel;
  DrawnSegment drawn;
  long long copies = 0, draws = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(drawWholeSegment(f.chain, f.i, drawn));
    copies += static_cast<long long>(drawn.gaps.size()) + 1;
    ++draws;
  }
  perPosition(bench, f.positions());
  bench.counters["copies_drawn"] = static_cast<double>(copies) / static_cast<double>(draws);
  const SegmentLayout layout = segmentLayout(*f.chain.data, f.i, false);
  bench.counters["blocks"] = layout.blocks;
}
void BM_DrawPlain(benchmark::State& bench) { runDraw(bench, StartKernel::scalar); }
void BM_DrawAvx2(benchmark::State& bench) { runDraw(bench, StartKernel::avx2); }

BENCHMARK(BM_CopyWeightsPlain)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_CopyWeightsAvx2)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_GapSumsPlain)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_GapSumsAvx2)->ArgName("workload")->DenseRange(0, 3);
BENCHMARK(BM_LongGapSums)->ArgName("G")->Arg(8)->Arg(80)->Arg(800)->Arg(8000);
BENCHMARK(BM_DrawPlain)->ArgName("workload")->DenseRange(0, 5);
BENCHMARK(BM_DrawAvx2)->ArgName("workload")->DenseRange(0, 5);

}  // namespace
