#pragma once
// The run as one self-contained HTML page (--html): inline CSS and SVG, no script, no
// reference to anything outside the file, readable offline and printable. In order: a header
// (version, command line, seed, date, input file and its sequences), the verdict (the whole
// result's significance with --null, else how to compute it), the sequence map
// (report/sequence_map.h), the logo, the motif matrix with its consensus and the background,
// the segments with their presence p-values (with --null), the copies, the chains (each
// chain's seed and best score, split R-hat, bulk ESS, how many reached the best) with every
// chain's trace overlaid, the per-width table of a width scan, and the run's statistics.
// Every figure on the page is in the JSON file as well (report/interchange.h).
//
// Long tables and the map of many sequences scroll in boxes of their own on screen and print
// whole. The map and the tables show at most the first 1000 sequences and 5000 copies, so that
// the page of any run opens in a few seconds; the page of a larger run says so at its top,
// points to the JSON file for the rest and counts every sequence by its copy number.
#include <string>

#include "report/report_model.h"

namespace kelvor {

// The whole page.
std::string htmlPage(const ReportModel& report);

// The verdict sentence: the whole result's p-values and the sequences holding the repeat, or
// what to run to get them.
std::string verdictText(const ReportModel& report);

}  // namespace kelvor
