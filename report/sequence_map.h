#pragma once
// The sequence map: every sequence of the run as a line drawn to one scale (letters per
// pixel the same for all), its best segment as a pale band and every copy as a box on it,
// so the gaps between copies show as band between boxes. Boxes are coloured by the copy's
// log-odds on a scale from 0 to the best log-odds any unit can reach (bestUnitLogOdds);
// a copy at or below 0 is grey. Each row (class "maprow") and each box (class "copy") has a
// title that a viewer shows on hover: the sequence's name, length, segment and presence
// p-value (with --null); the copy's positions (1-based, inclusive), letters, log-odds and
// p-value. Rows get lower as sequences get more (22, 14 then 9 pixels), so a map of a
// thousand sequences stays one long picture to scroll. Names stand right-aligned left of the
// sequences in a column as wide as the widest name needs (by a generous estimate of its
// letters' widths), 162 to 360 pixels, the picture as much wider; a name wider than that
// shows its start and its end around an ellipsis, the row's title the whole name.
#include <cstdint>
#include <string>

#include "report/report_model.h"

namespace kelvor {

// Fill colour (#rrggbb) of a copy with log-odds score on a scale up to best (> 0).
std::string logOddsColour(double score, double best);

// The whole SVG document of the map: of every sequence, or of the first `sequences` of them
// with at most `copies` of their copies (the page's map of a large run, report/html_page.h);
// its title then says how many are drawn.
std::string sequenceMapSvg(const ReportModel& report, int sequences = -1, std::size_t copies = SIZE_MAX);

}  // namespace kelvor
