#pragma once
// Independent jobs of a run (chains, null replicates and widths) on a pool of threads. Jobs
// are taken in the order given, one at a time, by whichever thread is free: list the
// costliest first, so that the slowest job does not run alone at the end. A job may hand on
// further jobs (the next round of a search's chains), taken before those still waiting. Each
// job writes only results of its own, so what a run computes never depends on the thread
// count or on timing.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data/run_error.h"

namespace kelvor {

// The threads for `jobs` jobs when `threads` are asked for (0: the cores), at most jobs.
int poolThreads(int jobs, int threads);

// The jobs waiting for a thread, as a running job sees them: putFirst hands on further jobs,
// taken before every job still waiting, in the order given.
class JobQueue {
 public:
  void putFirst(const std::vector<int>& jobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.insert(waiting_.begin(), jobs.begin(), jobs.end());
    changed_.notify_all();
  }

 private:
  template <typename Job>
  friend void runJobQueue(const std::vector<int>& order, int threads, Job&& job);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  int running_ = 0;
  bool stop_ = false;
};

// Runs job(order[0], queue), job(order[1], queue), ... on `threads` threads, the calling
// thread one of them, and every job a job hands on (JobQueue::putFirst); returns when no job
// waits or runs and every thread has ended. A job that throws stops the others from starting
// new jobs; the failure of the earliest job taken that failed is rethrown. A thread that
// cannot be started ends the run with a RunError once the threads started have been joined.
template <typename Job>
void runJobQueue(const std::vector<int>& order, int threads, Job&& job) {
  JobQueue queue;
  queue.waiting_.assign(order.begin(), order.end());
  std::vector<std::exception_ptr> failures;  // by the place the job was taken in
  auto work = [&] {
    std::unique_lock<std::mutex> lock(queue.mutex_);
    for (;;) {
      queue.changed_.wait(lock, [&] { return queue.stop_ || !queue.waiting_.empty() || queue.running_ == 0; });
      if (queue.stop_ || queue.waiting_.empty()) return;
      const int next = queue.waiting_.front();
      queue.waiting_.pop_front();
      const std::size_t slot = failures.size();
      failures.emplace_back();
      ++queue.running_;
      lock.unlock();
      std::exception_ptr failure;
      try {
        job(next, queue);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      --queue.running_;
      if (failure) failures[slot] = failure, queue.stop_ = true;
      queue.changed_.notify_all();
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
      std::lock_guard<std::mutex> lock(queue.mutex_);
      queue.stop_ = true;
      queue.changed_.notify_all();
      break;
    }
  }
  if (startFailure.empty()) work();
  for (std::thread& thread : pool) thread.join();
  if (!startFailure.empty()) throw RunError(startFailure);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// Runs job(order[0]), job(order[1]), ... (all of 0 .. order.size() - 1) on `threads`
// threads as runJobQueue does, no job handing on another: the failure of the earliest job in
// the order that failed is rethrown.
template <typename Job>
void runJobs(const std::vector<int>& order, int threads, Job&& job) {
  runJobQueue(order, threads, [&](int next, JobQueue&) { job(next); });
}

// 0, 1, ..., count - 1.
std::vector<int> jobsInOrder(int count);

}  // namespace kelvor
