#pragma once
// The width scan's table for standard error: one row per width searched (analysis/width_choice.h),
// the chosen one marked.
#include <string>
#include <vector>

#include "analysis/width_choice.h"

namespace kelvor {

// The table for standard error, the chosen row marked, and a note when a multiple is close.
// With --null each row shows its p-values: empirical, then fitted ("no fit" without a fit).
std::vector<std::string> widthScanLines(const std::vector<WidthRow>& rows, int chosen);

}  // namespace kelvor
