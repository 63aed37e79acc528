/*
 * Shares out numbered tasks to helper threads that sleep between rounds. run publishes a round
 * under the mutex, works on it beside the helpers and waits until each helper has checked in, so
 * the next round cannot overwrite members still being read. Rounds share one set of members, so
 * calls to run must not overlap.
 */
#include "sampler/lock_step.h"

#include <string>
#include <system_error>

#include "data/run_error.h"

namespace kelvor {

LockStepPool::LockStepPool(int threads) {
  for (int w = 1; w < threads; ++w) {
    try {
      helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error& error) {
      // The destructor does not run when the constructor throws, and destroying a joinable
      // std::thread terminates the program, so the helpers are joined here.
      stopHelpers();
      throw RunError("cannot start thread " + std::to_string(w + 1) + " of " + std::to_string(threads) + " (" +
                     error.what() + "); ask for fewer with --threads");
    }
  }
}

LockStepPool::~LockStepPool() { stopHelpers(); }

void LockStepPool::stopHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  roundStarted_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

void LockStepPool::takeTasks() {
  for (;;) {
    // Each index goes to one thread; with count 3, a thread that draws 3 or more is done.
    const int index = next_.fetch_add(1);
    if (index >= count_) return;
    try {
      (*task_)(index);
    } catch (...) {
      failures_[index] = std::current_exception();
    }
  }
}

void LockStepPool::help() {
  long long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing round numbers ignores spurious wakeups and lets a helper that starts late still
      // join the current round.
      roundStarted_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
    }
    takeTasks();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A helper checks in even if it got no task.
      if (--busyHelpers_ == 0) roundEnded_.notify_one();
    }
  }
}

void LockStepPool::run(int count, const std::function<void(int)>& task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0);
    failures_.assign(count, nullptr);
    busyHelpers_ = static_cast<int>(helpers_.size());
    ++round_;
  }
  roundStarted_.notify_all();
  takeTasks();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    roundEnded_.wait(lock, [&] { return busyHelpers_ == 0; });
    task_ = nullptr;
  }
  for (const std::exception_ptr& failure : failures_)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kelvor
