#pragma once
// Threads that step many chains together: each round runs task(0) .. task(count - 1) over the
// threads (the calling thread one of them, the tasks taken in index order by whichever thread
// is free) and returns when every task of the round has ended; between rounds the caller
// alone touches the chains. Each task must write only results of its own, so that nothing a
// round computes depends on the thread count or on timing. The threads wait, without
// spinning, for the next round.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvor {

class LockStepPool {
 public:
  // Starts threads - 1 helper threads. A thread that cannot be started ends with a RunError
  // once the ones started have been joined.
  explicit LockStepPool(int threads);
  ~LockStepPool();
  LockStepPool(const LockStepPool&) = delete;
  LockStepPool& operator=(const LockStepPool&) = delete;

  // One round. Every task of the round runs even when one throws; the failure of the lowest
  // task index that failed is then rethrown.
  void run(int count, const std::function<void(int)>& task);

 private:
  void help();
  void takeTasks();
  void stopHelpers();

  std::mutex mutex_;
  std::condition_variable roundStarted_, roundEnded_;
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int busyHelpers_ = 0;
  long long round_ = 0;
  bool quit_ = false;
  std::vector<std::exception_ptr> failures_;
  std::vector<std::thread> helpers_;
};

}  // namespace kelvor
