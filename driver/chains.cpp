/*
 * Runs several sampler chains on a few threads, picks the one with the best score and reports on
 * them all. runChains deals the chains out by number, and each thread keeps only its best state,
 * handing the other chains' traces to their slots in ChainRun. After the join the thread winners
 * are compared. During the run the chains meet only in JobProgress, where noteIteration counts
 * iterations atomically and prints under a lock. writeChainSummary and writeChainTraces work from
 * the finished ChainRun and must come after it.
 */
#include "driver/chains.h"

#include <cmath>
#include <exception>
#include <sstream>
#include <thread>

#include "driver/kelvor.h"
#include "report/trace_output.h"

namespace {

// A chain's best score counts as the job's best within this many log units (a posterior
// ratio of 1.000001): equal states scored along different paths may differ in rounding.
constexpr double kSameScore = 1e-6;

// The split statistics need six draws in every half of every chain's second half.
constexpr int kFewestIterations = 24;

// Comparisons with NaN are false, so a NaN candidate never wins; the second test lets a number
// replace a NaN best.
bool betterScore(double candidate, double best) {
  return candidate > best || (std::isnan(best) && !std::isnan(candidate));
}

// One per thread, written by that thread alone and read by the caller only after the join, so it
// needs no lock.
struct ThreadResult {
  bool any = false;
  int chain = 0;
  SamplerState best;
  std::exception_ptr failure;
};

// Chains first, first + step, ... on this thread; each chain writes only its own slots.
void runThreadChains(const RunParameters& parameters, const std::vector<std::string>& sequences,
                     const ChainPlan& plan, int first, int step, JobProgress& progress, ChainRun& run,
                     ThreadResult& result) {
  // An exception that leaves a thread's function ends the program through std::terminate, so it is
  // stored here for the caller to rethrow.
  try {
    // With 5 chains on 2 threads, thread 0 runs 0, 2, 4 and thread 1 runs 1, 3.
    for (int k = first; k < plan.chains; k += step) {
      const unsigned int seed = plan.seed + static_cast<unsigned int>(k);
      SamplerState state = setUpState(parameters, sequences, seed);
      state.recordTrace = plan.recordTrace;
      ChainWatch watch{&progress, {}};
      watch.logPosteriors.reserve(static_cast<std::size_t>(parameters.IterationNumber));
      runSampler(state, progress.out, &watch);
      run.chains[k] = {seed, state.maxLogPosterior};
      run.logPosteriors[k] = std::move(watch.logPosteriors);
      // The comparison is strict and k rises, so on a tie the lower chain of this thread stays.
      if (!result.any || betterScore(state.maxLogPosterior, result.best.maxLogPosterior)) {
        // The displaced best gives up its trace before it is overwritten; result.chain still holds
        // its number here.
        if (result.any) run.traces[result.chain] = std::move(result.best.trace);
        result.best = std::move(state);
        result.chain = k;
        result.any = true;
      } else {
        run.traces[k] = std::move(state.trace);
      }
    }
  } catch (...) {
    result.failure = std::current_exception();
  }
}

// Either infinity is written as "inf". NaN is not treated here: the caller tests for it first.
std::string formatStatistic(double value, int decimals) {
  if (std::isinf(value)) return "inf";
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

}  // namespace

// The product is formed in 128 bits so that a large count cannot overflow. With total 200, done =
// 3 gives 100 * 2 / 200 = 1.
long long jobPercent(long long done, long long total) {
  return static_cast<long long>(static_cast<__int128>(100) * (done - 1) / total);
}

void noteIteration(ChainWatch& watch, const SamplerState& state) {
  watch.logPosteriors.push_back(state.logPosterior);
  JobProgress& job = *watch.progress;
  // fetch_add returns the old value, so each call gets a count of its own, from 1 up.
  const long long done = job.done.fetch_add(1) + 1;
  // Where the percentage stays as it was, the rule prints nothing.
  if (done > 1 && jobPercent(done, job.total) == jobPercent(done - 1, job.total)) return;
  // Every count up to done belongs to an iteration already finished: apply the rule to
  // them in order, whichever thread got here first.
  std::lock_guard<std::mutex> lock(job.lineMutex);
  // If the thread with count 3 gets the lock before the one with count 1, it applies 1, 2 and 3
  // itself; the later thread then finds applied >= done and prints nothing.
  while (job.applied < done) {
    ++job.applied;
    if (jobPercent(job.applied, job.total) == job.nextLine) {
      job.out << job.nextLine << "% has finished" << std::endl;
      ++job.nextLine;
    }
  }
}

int chainThreads(int chains, int threads) {
  // hardware_concurrency may return 0 when the number is unknown; the last line turns that into 1.
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  if (threads > chains) threads = chains;
  return threads < 1 ? 1 : threads;
}

ChainRun runChains(const RunParameters& parameters, std::vector<std::string> sequences, const ChainPlan& plan,
                   std::ostream& out) {
  ChainRun run;
  // No watch is passed here, so logPosteriors stays empty and runSampler keeps its own progress
  // lines. The trace stays in run.best.
  if (plan.chains <= 1) {
    run.best = setUpState(parameters, std::move(sequences), plan.seed);
    run.best.recordTrace = plan.recordTrace;
    runSampler(run.best, out);
    run.chains = {{plan.seed, run.best.maxLogPosterior}};
    run.traces.resize(1);
    return run;
  }
  const int K = plan.chains, T = chainThreads(K, plan.threads);
  // Sized before any thread starts: the threads write to their slots without a lock, which holds
  // only while the vectors do not reallocate.
  run.chains.resize(K);
  run.logPosteriors.resize(K);
  run.traces.resize(K);
  JobProgress progress(static_cast<long long>(K) * parameters.IterationNumber, out);
  std::vector<ThreadResult> results(T);
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread does the work of thread 0. The ref wrappers are needed
  // since std::thread copies its arguments.
  for (int w = 1; w < T; ++w)
    threads.emplace_back(runThreadChains, std::cref(parameters), std::cref(sequences), std::cref(plan), w, T,
                         std::ref(progress), std::ref(run), std::ref(results[w]));
  runThreadChains(parameters, sequences, plan, 0, T, progress, run, results[0]);
  // Every thread is joined before a failure is rethrown: they refer to locals of this function,
  // and destroying a joinable thread ends the program.
  for (std::thread& thread : threads) thread.join();
  for (const ThreadResult& result : results)
    if (result.failure) std::rethrow_exception(result.failure);

  // T never exceeds K, so each thread had at least one chain and, with no failure, holds a best.
  // Ties need the chain number: thread 0 may hold chain 4 and thread 1 chain 1 with equal scores,
  // and chain 1 must win.
  int bestThread = 0;
  for (int w = 1; w < T; ++w) {
    const ThreadResult& result = results[w];
    const ThreadResult& best = results[bestThread];
    if (betterScore(result.best.maxLogPosterior, best.best.maxLogPosterior) ||
        (result.best.maxLogPosterior == best.best.maxLogPosterior && result.chain < best.chain))
      bestThread = w;
  }
  // The other threads' winners still hold their traces. The reported chain's slot stays empty, as
  // its trace moves with run.best.
  for (int w = 0; w < T; ++w)
    if (w != bestThread) run.traces[results[w].chain] = std::move(results[w].best.trace);
  run.bestChain = results[bestThread].chain;
  run.best = std::move(results[bestThread].best);
  return run;
}

void writeChainSummary(const ChainRun& run, std::ostream& err) {
  const int K = static_cast<int>(run.chains.size());
  if (K <= 1) return;
  const double best = run.best.maxLogPosterior;
  int reached = 0;
  for (int k = 0; k < K; ++k) {
    const ChainSummary& chain = run.chains[k];
    err << "KELVOR: chain " << k << ": seed " << chain.seed << ", best score " << chain.maxLogPosterior
        << (k == run.bestChain ? " (reported)" : "") << std::endl;
    if (std::fabs(chain.maxLogPosterior - best) <= kSameScore) ++reached;
  }
  const std::string reachedText =
      std::to_string(reached) + " of " + std::to_string(K) + " chains reached the best score";
  // Every chain runs the same IterationNumber, so the first one's length stands for all.
  const int iterations = static_cast<int>(run.logPosteriors[0].size());
  if (iterations < kFewestIterations) {
    err << "KELVOR: split R-hat and bulk ESS need at least " << kFewestIterations << " iterations; " << reachedText
        << std::endl;
    return;
  }
  // The split, rank-normalised second halves serve both statistics.
  const DrawChains normalised = rankNormalise(splitChains(secondHalves(run.logPosteriors)));
  const double rHat = potentialScaleReduction(normalised), ess = effectiveSampleSize(normalised);
  // With 26 iterations and 4 chains the range is 13 to 25; of those 13 draws 12 are counted per
  // chain, an even number for the two halves, giving 48.
  err << "KELVOR: logPosterior over iterations " << iterations - iterations / 2 << " to " << iterations - 1 << ": ";
  if (std::isnan(rHat) || std::isnan(ess))
    err << "split R-hat and bulk ESS undefined (logPosterior constant there)";
  else
    err << "split R-hat " << formatStatistic(rHat, 3) << ", bulk ESS " << formatStatistic(ess, 0) << " of "
        << K * (iterations / 2 / 2 * 2) << " draws";
  err << "; " << reachedText << std::endl;
}

std::string chainTracePath(const std::string& path, int chain) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  std::string number = std::to_string(chain);
  number.insert(number.begin(), '.');
  // A dot at or before the start of the file name is no extension: "out.d/trace" becomes
  // "out.d/trace.2" and ".trace" becomes ".trace.2".
  if (dot == std::string::npos || dot <= name) return path + number;
  std::string named = path.substr(0, dot);
  named += number;
  named += path.substr(dot);
  return named;
}

void writeChainTraces(const std::string& path, const std::vector<TraceRow>& reportedTrace, const ChainRun& run) {
  const int K = static_cast<int>(run.chains.size());
  if (K <= 1) {
    writeTraceFile(path, reportedTrace);
    return;
  }
  // The reported chain's trace comes from the argument, because its slot in run.traces was left
  // empty.
  for (int k = 0; k < K; ++k)
    writeTraceFile(chainTracePath(path, k), k == run.bestChain ? reportedTrace : run.traces[k]);
}
