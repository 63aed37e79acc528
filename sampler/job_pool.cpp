/*
 * Settles how many threads serve a set of jobs and numbers the jobs.
 */
#include "sampler/job_pool.h"

namespace kelvor {

int poolThreads(int jobs, int threads) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  if (threads > jobs) threads = jobs;
  // hardware_concurrency may return 0 and jobs may be 0; one thread still remains.
  return threads < 1 ? 1 : threads;
}

std::vector<int> jobsInOrder(int count) {
  std::vector<int> order(count);
  for (int k = 0; k < count; ++k) order[k] = k;
  return order;
}

}  // namespace kelvor
