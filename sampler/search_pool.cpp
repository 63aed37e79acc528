/*
 * Prices and orders the pool's jobs: a search expands into one job per chain, and a stable sort
 * puts the jobs of the costliest searches first.
 */
#include "sampler/search_pool.h"

#include <algorithm>

#include "sampler/search_method.h"

namespace kelvor {

double chainCost(const DataSet& data, const ChainPlan& plan) {
  // The leading cast makes the whole product a double, so iterations times letters cannot overflow
  // an int.
  const double cost =
      static_cast<double>(data.parameters.IterationNumber) * data.totalLength * data.W * plan.search.rungs;
  return cost * searchMethod(plan.search.method).costFactor;
}

int jobCount(const ChainPlan& plan) { return plan.search.chains < 1 ? 1 : plan.search.chains; }

std::vector<SearchJob> largestFirst(const std::vector<SearchPlan>& searches) {
  std::vector<SearchJob> jobs;
  for (int s = 0; s < static_cast<int>(searches.size()); ++s) {
    for (int k = 0; k < jobCount(searches[s].plan); ++k) jobs.push_back({s, k});
  }
  std::stable_sort(jobs.begin(), jobs.end(), [&](const SearchJob& a, const SearchJob& b) {
    return searches[a.search].chainCost > searches[b.search].chainCost;
  });
  return jobs;
}

}  // namespace kelvor
