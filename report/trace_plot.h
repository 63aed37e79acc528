#pragma once
// The chain's trace as a standalone SVG line plot: the log posterior of every iteration,
// the best value so far as a dashed line, and the best state of the run marked with a
// point and its value. Iterations whose log posterior is not finite are left out of the
// line. Long runs are thinned per horizontal bucket to the first, lowest, highest and
// last point of the bucket, which keeps the line's envelope.
#include <string>
#include <vector>

#include "sampler/observers.h"

namespace kelvor {

struct TracePoint {
  int iteration;
  double value;
};

// points thinned to at most 4 x buckets points, in iteration order; points are in
// iteration order. Series of at most 4 x buckets points are returned unchanged.
std::vector<TracePoint> thinSeries(const std::vector<TracePoint>& points, int buckets);

// The iteration at which the run's best value (the last row's maxLogPosterior) was first
// reached, or -1 for an empty trace.
int bestIteration(const std::vector<TraceRow>& rows);

// The whole SVG document of the plot.
std::string tracePlotSvg(const std::vector<TraceRow>& rows);

// The traces of several chains overlaid on one frame: every chain's log posterior in its own
// colour, the emphasised chain's (the reported one) drawn last and thicker with its best so far
// dashed and its best state marked, the chains listed in a column on the right. One trace gives
// exactly the plot above. Other chains are thinned to a share of the buckets.
std::string tracePlotSvg(const std::vector<std::vector<TraceRow>>& traces, int emphasised);

}  // namespace kelvor
