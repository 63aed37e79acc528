/*
 * Builds a chain from a shared data set and a seed, with every scratch table sized from the data
 * up front.
 */
#include "model/chain.h"

#include <algorithm>
#include <limits>

namespace kelvor {

Workspace makeWorkspace(const DataSet& data, StartKernel kernel) {
  const int W = data.W, A = data.A;
  Workspace work;
  work.kernel = kernel;
  reserveStartScratch(work.startScratch, 0, W);
  work.motifColumns.assign(static_cast<std::size_t>(W) * (A + 1), 1.0);
  work.backgroundTable.assign(A + 1, 1.0);
  // NaN carries through arithmetic, so a log entry used before it is filled spoils the result
  // visibly instead of passing for a real value.
  work.logRatios.assign(static_cast<std::size_t>(W) * (A + 1), std::numeric_limits<double>::quiet_NaN());
  work.logBackgrounds.assign(A + 1, std::numeric_limits<double>::quiet_NaN());
  work.shiftedTotals.assign(static_cast<std::size_t>(W) * (A + 1), 0);
  return work;
}

PendingLocationTerms makePendingLocationTerms(const DataSet& data, std::size_t most) {
  const std::size_t strands = static_cast<std::size_t>(data.strands);
  const std::size_t all = (static_cast<std::size_t>(data.totalLength) + static_cast<std::size_t>(data.N)) * strands;
  const std::size_t longest = (static_cast<std::size_t>(data.longestLine) + 1) * strands;
  PendingLocationTerms pending;
  // One slot per position and strand of the whole data set if that fits in most, else only enough
  // for the longest line. With totalLength 100, N 4, longestLine 30 and 2 strands that is 208
  // slots, or 62 when most is below 208.
  pending.weights.resize(all <= most ? std::max(all, longest) : longest);
  pending.counts.reserve(static_cast<std::size_t>(data.N));
  return pending;
}

Chain makeChain(std::shared_ptr<const DataSet> data, unsigned int seed, StartKernel kernel, bool samplesStarts) {
  Chain chain;
  chain.state = initialChainState(*data, seed);
  chain.best = initialBestState(*data);
  if (samplesStarts) {
    chain.pending = makePendingLocationTerms(*data);
    chain.recorded.terms = makePendingLocationTerms(*data);
  }
  chain.work = makeWorkspace(*data, kernel);
  // Moved last, because the lines above still read through data.
  chain.data = std::move(data);
  return chain;
}

}  // namespace kelvor
