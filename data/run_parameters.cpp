/*
 * Overwrites the temperature and the cumulative move table, so calling it again changes nothing.
 */
#include "data/run_parameters.h"

namespace kelvor {

void fixRunConstants(RunParameters& parameters) {
  parameters.temperature = 1.0;
  for (double& entry : parameters.moveCdf) entry = 0.2;
  for (int k = 1; k < 5; ++k) parameters.moveCdf[k] = parameters.moveCdf[k] + parameters.moveCdf[k - 1];
}

}  // namespace kelvor
