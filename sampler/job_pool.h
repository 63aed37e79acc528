#pragma once
// Independent jobs of a run (chains, later null replicates and widths) on a pool of threads.
// Jobs are taken in the order given, one at a time, by whichever thread is free: list the
// costliest first, so that the slowest job does not run alone at the end. Each job writes
// only results of its own, so what a run computes never depends on the thread count or on
// timing.
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data/run_error.h"

namespace kelvor {

// The threads for `jobs` jobs when `threads` are asked for (0: the cores), at most jobs.
int poolThreads(int jobs, int threads);

// Runs job(order[0]), job(order[1]), ... (all of 0 .. order.size() - 1) on `threads`
// threads, the calling thread one of them. Returns when every thread has ended. A job that
// throws stops the others from starting new jobs; the failure of the earliest job in the
// order that failed is rethrown. A thread that cannot be started ends the run with a
// RunError once the threads started have been joined.
template <typename Job>
void runJobs(const std::vector<int>& order, int threads, Job&& job) {
  const int count = static_cast<int>(order.size());
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> failures(count);
  auto work = [&] {
    for (;;) {
      if (stop.load()) return;
      const int slot = next.fetch_add(1);
      if (slot >= count) return;
      try {
        job(order[slot]);
      } catch (...) {
        failures[slot] = std::current_exception();
        stop.store(true);
      }
    }
  };
  std::vector<std::thread> pool;
  std::string startFailure;
  for (int w = 1; w < threads; ++w) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error& error) {
      startFailure = "cannot start thread " + std::to_string(w + 1) + " of " + std::to_string(threads) + " (" +
                     error.what() + "); ask for fewer with --threads";
      stop.store(true);
      break;
    }
  }
  if (startFailure.empty()) work();
  for (std::thread& thread : pool) thread.join();
  if (!startFailure.empty()) throw RunError(startFailure);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// 0, 1, ..., count - 1.
std::vector<int> jobsInOrder(int count);

}  // namespace kelvor
