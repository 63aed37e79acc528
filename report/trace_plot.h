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

}  // namespace kelvor
