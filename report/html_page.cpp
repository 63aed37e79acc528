/*
 * Builds the HTML report as a single string from a finished ReportModel. htmlPage writes the head
 * with its embedded style, then calls one writer per section, and each appends to the same string
 * stream in reading order. One PageExtent, computed once, limits the map, the segment table and
 * the copy table alike, so that they show the same part of a large run. Optional results announce
 * themselves by an empty vector or a NaN, and the writers then leave out the matching column,
 * sentence or section. verdictText puts the significance results into words.
 */
#include "report/html_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "data/alphabet.h"
#include "sampler/search_method.h"
#include "moves/move_table.h"
#include "report/interchange.h"
#include "report/logo.h"
#include "report/verdict.h"
#include "report/sequence_map.h"
#include "report/significance_summary.h"
#include "report/svg_document.h"
#include "report/trace_plot.h"
#include "report/version.h"

namespace kelvor {

namespace {

constexpr int kScrollingRows = 40;  // tables longer than this scroll in a box of their own on screen
// The most sequences and copies the page shows in its map and tables, so that the page of any
// run opens in a browser in a few seconds; every one is in the report and the JSON file.
constexpr int kPageSequences = 1000;
// Needed besides the sequence limit, because a few sequences with many copies each can make the
// page just as long.
constexpr std::size_t kPageCopies = 5000;

// What the page shows: the first `sequences` sequences and the first `copies` copies, all of
// the shown sequences' copies as far as kPageCopies allows (copies are in sequence order).
struct PageExtent {
  int sequences;
  std::size_t copies;
  // Both counts have to match: a run of 10 sequences is shown in full only if its copies also stay
  // within kPageCopies.
  bool whole(const ReportModel& report) const {
    return sequences == report.N && copies == report.copies.size();
  }
};

PageExtent pageExtent(const ReportModel& report) {
  const int shown = std::min(report.N, kPageSequences);
  // Counting a prefix works only because copies are in sequence order. With 1200 sequences of 3
  // copies the page shows 1000 sequences and 3000 copies; with 6 copies each it stops at 5000,
  // partway through a sequence, and later shown sequences have segment rows but no copy rows.
  std::size_t copies = 0;
  while (copies < report.copies.size() && copies < kPageCopies && report.copies[copies].sequence < shown) ++copies;
  return {shown, copies};
}

// The class names here are the ones the writers below put into the markup, so the two must change
// together. The print rules lift the height limit of the scrolling boxes, which would otherwise
// cut long tables off on paper, and release the sticky header cells.
constexpr const char* kStyle = R"(
body{font-family:system-ui,"DejaVu Sans",Arial,Helvetica,sans-serif;color:#111;background:#fff;max-width:1000px;margin:0 auto;padding:12px 16px 40px;line-height:1.4}
h1{font-size:1.5em;margin:.2em 0 .4em}
h2{font-size:1.15em;margin:1.6em 0 .4em;border-bottom:1px solid #ccc;padding-bottom:2px}
table{border-collapse:collapse;font-size:.9em}
th,td{padding:2px 8px;border-bottom:1px solid #e2e2e2;text-align:right;white-space:nowrap}
th{background:#f3f3f3;position:sticky;top:0}
td.text,th.text{text-align:left}
table.facts td{text-align:left;white-space:normal;border:none;padding:1px 8px}
table.facts td:first-child{color:#555;white-space:nowrap}
code{font-family:"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.92em;word-break:break-all}
.letters{font-family:"DejaVu Sans Mono",Menlo,Consolas,monospace}
.verdict{margin:1em 0;padding:8px 12px;border-left:6px solid #888;background:#f6f6f6}
.verdict.significant{border-color:#2a8a3a;background:#eef7ef}
.verdict.not-significant{border-color:#c0392b;background:#fbeeee}
.scroll{max-height:70vh;overflow:auto;border:1px solid #ddd}
.note{color:#555;font-size:.9em}
.reported td{font-weight:bold}
.pictures{display:flex;flex-wrap:wrap;gap:24px;align-items:flex-start}
.pictures>div{min-width:0;max-width:100%}
.pictures>div.tables{flex:1 1 320px}
.pictures p{margin-top:0}
svg{max-width:100%;height:auto}
@media print{.scroll{max-height:none;overflow:visible;border:none}th{position:static}section{break-inside:avoid-page}}
)";

// Takes significant digits, where fixed takes decimals: 0.012345 with 3 digits gives 0.0123. NaN
// is how a missing value arrives, and it prints as n/a.
std::string general(double value, int digits) {
  if (std::isnan(value)) return "n/a";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Infinity is handled by hand so that its spelling does not depend on the C library, which may
// write "inf" or "infinity".
std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "n/a";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string consensusText(const ReportModel& report) {
  std::string text;
  for (int letter : report.consensus) text += letterName(letter, report.parameters.SequenceType);
  return text;
}

// Each sequence's segment end (exclusive): its last copy's, or its start's first unit.
std::vector<int> segmentEnds(const ReportModel& report) {
  std::vector<int> ends(static_cast<std::size_t>(report.N));
  // Gives a sequence without copies an end as well: one unit behind its segment start.
  for (int j = 0; j < report.N; ++j) ends[j] = report.bestSegmentStart[j] + report.W;
  // The maximum makes the result independent of the order of the copies. With W = 5, a start of 10
  // and copies at 10 and 17, the end grows from 15 to 22.
  for (const CopyRecord& copy : report.copies) ends[copy.sequence] = std::max(ends[copy.sequence], copy.offset + report.W);
  return ends;
}

// <div class="scroll"> around a long table.
std::string scrolling(const std::string& table, std::size_t rows) {
  // Exactly 40 rows still go in plain; the box starts at 41.
  return rows > static_cast<std::size_t>(kScrollingRows) ? "<div class=\"scroll\">\n" + table + "</div>\n" : table;
}

// What the page is about: the consensus, or the verdict's words for it.
std::string pageTitle(const ReportModel& report) {
  const std::string consensus = consensusText(report);
  switch (verdictOf(report).kind) {
    case VerdictKind::tandemRepeat: return "a tandem repeat of " + consensus;
    case VerdictKind::sharedMotif: return "a motif " + consensus + " shared, not repeated";
    case VerdictKind::none: return "no repeat found";
    // Leaves the switch for the bare consensus below, because without a test the title must not
    // claim or deny a repeat.
    case VerdictKind::untested: break;
  }
  return consensus;
}

// Text that comes from the user, such as the input path and the command line, goes through
// markupText before it joins the markup; a new field of that kind needs the same. The remark
// behind the seed appears only with several chains, where the reader could wonder which chain the
// seed belongs to.
void writeHeader(std::ostringstream& page, const ReportModel& report) {
  const RunParameters& run = report.parameters;
  page << "<header>\n<h1>KELVOR report: " << markupText(pageTitle(report)) << " in " << markupText(run.InputFilePath)
       << "</h1>\n<table class=\"facts\">\n"
       << "<tr><td>program</td><td>KELVOR " << kVersionNumber << "</td></tr>\n"
       << "<tr><td>command line</td><td><code>" << markupText(report.options.commandLine) << "</code></td></tr>\n"
       << "<tr><td>seed</td><td>" << report.seed
       << (report.chains.size() > 1 ? " (the reported chain's; a single run with it writes the same report)" : "")
       << "</td></tr>\n"
       << "<tr><td>date</td><td>" << utcDateText(report.startedAt) << "</td></tr>\n"
       << "<tr><td>input</td><td><code>" << markupText(run.InputFilePath) << "</code>, " << report.N
       << (report.N == 1 ? " sequence" : " sequences") << " ("
       << (report.inputFormat == "fasta" ? "FASTA records" : "one per line") << "), "
       << (report.A == kDnaSize ? "DNA" : "protein") << "</td></tr>\n"
       << "<tr><td>model</td><td>unit width " << report.W << ", at most " << run.MaximumCopyNumber
       << " copies per segment and " << run.MaximumGapLength << " letters between copies, Epsilon_1 "
       << general(run.Epsilon_1, 6) << ", Epsilon_2 " << general(run.Epsilon_2, 6) << ", " << run.IterationNumber
       << " iterations, running mode " << run.RunningMode << ", "
       << searchMethod(report.options.search.method).name << " search, "
       << (run.motifPrior != MotifPrior::uniform ? std::string(motifPriorName(run.motifPrior)) + " motif prior, " : "")
       << report.chains.size() << (report.chains.size() == 1 ? " chain" : " chains") << "</td></tr>\n"
       << "</table>\n</header>\n";
}

// Above the map of a run larger than the page shows: what is left out and where it is, and
// every sequence counted by its copies (and with --null, how many hold the repeat).
void writeShownPart(std::ostringstream& page, const ReportModel& report, const PageExtent& extent) {
  // A page that shows the whole run needs no such note, so the section is absent for ordinary
  // inputs.
  if (extent.whole(report)) return;
  page << "<section id=\"shown-part\">\n<p class=\"note shown-part\">So that the page opens quickly, its map and "
          "tables show the first "
       << extent.sequences << " of the " << report.N << " sequences and the first " << extent.copies << " of the "
       << report.copies.size() << " copies; every sequence and every copy is in the report and in the JSON "
       << "file (<code>--json</code>)";
  // The sentence before points to the JSON file, so the reader is told when this run was not asked
  // to write one.
  if (report.options.jsonPath.empty()) page << ", which this run did not write";
  page << ".</p>\n<table class=\"copy-numbers\">\n<tr><th>copies in the segment</th><th>sequences</th></tr>\n";
  std::vector<long> byCopies(11, 0);  // 0 to 9 copies, then 10 or more
  // Runs over all N sequences, not just the shown ones, since this table stands in for the rows
  // left out. The minimum folds large counts into the last slot: 13 copies land in slot 10, "10 or
  // more". Copy numbers must not be negative, as they index the vector directly.
  for (int j = 0; j < report.N; ++j) ++byCopies[static_cast<std::size_t>(std::min(report.bestCopyNumber[j], 10))];
  for (std::size_t c = 0; c < byCopies.size(); ++c)
    if (byCopies[c] > 0)
      page << "<tr><td>" << c << (c == 10 ? " or more" : "") << "</td><td>" << byCopies[c] << "</td></tr>\n";
  page << "</table>\n";
  // An empty vector means that no presence p-values were computed; writeMap, writeSegments and
  // verdictText rely on the same convention.
  const std::vector<double>& presence = report.significance.presenceP;
  if (!presence.empty())
    page << "<p class=\"note\">" << std::count_if(presence.begin(), presence.end(), [](double p) { return p <= kVerdictLevel; })
         << " of the " << report.N << " sequences have a presence p-value of 0.05 or below.</p>\n";
  page << "</section>\n";
}

// Passes the extent on to the drawing, so the picture stops at the same sequence and copy as the
// tables. It scrolls under the same 40-row limit as they do, but tests it directly, because
// scrolling wraps a finished table rather than a picture.
void writeMap(std::ostringstream& page, const ReportModel& report, const PageExtent& extent) {
  page << "<section id=\"map\">\n<h2>Sequence map</h2>\n<p class=\"note\">Every sequence to one scale; the pale "
          "band is its repeat segment, each box a copy of the unit coloured by its log-odds (the gaps between "
          "copies show as band). Hover over a copy for its position, letters, log-odds and p-value";
  if (!report.significance.presenceP.empty())
    page << "; on the right, each sequence's presence p-value (red above 0.05)";
  page << ".</p>\n"
       << (extent.sequences > kScrollingRows ? "<div class=\"scroll\">\n" : "<div>\n")
       << inlineSvg(sequenceMapSvg(report, extent.sequences, extent.copies))
       << "</div>\n</section>\n";
}

void writeMotif(std::ostringstream& page, const ReportModel& report) {
  const int A = report.A, W = report.W, type = report.parameters.SequenceType;
  page << "<section id=\"motif\">\n<h2>Motif</h2>\n<div class=\"pictures\">\n<div>"
       << inlineSvg(logoSvg(logoColumns(report.motifMatrix, A, W), type)) << "</div>\n<div class=\"tables\">\n"
       << "<p class=\"note\">The motif matrix: each column of the unit, the percentage of each letter (one "
          "pseudocount per letter); the consensus is the most frequent letter of each column.</p>\n"
       << "<div class=\"scroll-x\" style=\"overflow-x:auto\"><table class=\"matrix\">\n<tr><th></th>";
  for (int p = 0; p < W; ++p) page << "<th>" << p + 1 << "</th>";
  page << "</tr>\n";
  for (int a = 0; a < A; ++a) {
    page << "<tr><th>" << letterName(a, type) << "</th>";
    // The matrix is stored letter by letter, W entries each: with W = 10, letter 2 at column 3 is
    // entry 23. This differs from the sampler's lookup table, which is stored column by column, so
    // the two index formulas cannot be exchanged.
    for (int p = 0; p < W; ++p) page << "<td>" << printedRounded(report.motifMatrix[a * W + p]) << "</td>";
    page << "</tr>\n";
  }
  page << "<tr class=\"consensus\"><th>consensus</th>";
  // Follows the same column order as the rows above, so each consensus letter stands under its own
  // percentages.
  for (int letter : report.consensus) page << "<td><b>" << letterName(letter, type) << "</b></td>";
  page << "</tr>\n</table></div>\n<p class=\"note\">Background (percent, outside the copies):</p>\n"
       << "<table class=\"background\">\n<tr>";
  for (int a = 0; a < A; ++a) page << "<th>" << letterName(a, type) << "</th>";
  page << "</tr>\n<tr>";
  for (int a = 0; a < A; ++a) page << "<td>" << printedRounded(report.background[a]) << "</td>";
  page << "</tr>\n</table>\n</div>\n</div>\n</section>\n";
}

void writeSegments(std::ostringstream& page, const ReportModel& report, const PageExtent& extent) {
  const std::vector<double>& presence = report.significance.presenceP;
  std::ostringstream table;
  // The strand and presence columns are optional. The conditions here must match those in the row
  // loop below, or the cells would slip under the wrong headings.
  table << "<table class=\"segments\">\n<tr><th>#</th><th class=\"text\">name</th><th>length</th><th>start</th>"
           "<th>end</th><th>copies</th><th class=\"text\">gaps</th>"
        << (report.strands == 2 ? "<th>strand</th>" : "") << (presence.empty() ? "" : "<th>presence p</th>")
        << "</tr>\n";
  // Computed from all copies of the report, not only the shown ones, so a segment's end stays
  // right even where the copy table has been cut short.
  const std::vector<int> ends = segmentEnds(report);
  for (int j = 0; j < extent.sequences; ++j) {
    std::string gaps;
    // Entries of -1 are unused slots, while 0 is a real gap between touching copies. The lengths
    // {3, 0, -1, -1} therefore print as "3 0".
    for (int gap : report.bestGapLengths[j])
      if (gap != -1) {
        if (!gaps.empty()) gaps += ' ';
        gaps += std::to_string(gap);
      }
    // Starts are stored from 0 and gain 1 for display. The stored end is exclusive, which equals
    // the inclusive end counted from 1, so it is printed as it is: start 10 and end 22 appear as
    // 11 and 22.
    table << "<tr><td>" << j + 1 << "</td><td class=\"text\">" << markupText(report.names[j]) << "</td><td>"
          << report.sequenceLength[j] << "</td><td>" << report.bestSegmentStart[j] + 1 << "</td><td>"
          << ends[j] << "</td><td>" << report.bestCopyNumber[j] << "</td><td class=\"text\">" << gaps
          << "</td>";
    if (report.strands == 2) table << "<td>" << strandSign(report, j) << "</td>";
    if (!presence.empty()) table << "<td>" << general(presence[j], 3) << "</td>";
    table << "</tr>\n";
  }
  table << "</table>\n";
  page << "<section id=\"segments\">\n<h2>Segments</h2>\n<p class=\"note\">One segment per sequence; positions count "
          "from 1, the end is inclusive; gaps are the letters between neighbouring copies.</p>\n"
       << scrolling(table.str(), extent.sequences) << "</section>\n";
}

void writeCopies(std::ostringstream& page, const ReportModel& report, const PageExtent& extent) {
  std::ostringstream table;
  table << "<table class=\"copies\">\n<tr><th>#</th><th class=\"text\">name</th><th>copy</th><th>start</th>"
           "<th>end</th>"
        << (report.strands == 2 ? "<th>strand</th>" : "")
        << "<th class=\"text\">letters</th><th>log-odds</th><th>p-value (%)</th></tr>\n";
  // The extent counts copies directly, so the last sequence listed may show only some of its
  // copies.
  for (std::size_t c = 0; c < extent.copies; ++c) {
    const CopyRecord& copy = report.copies[c];
    // The end needs no correction: offset 10 with width 5 covers 11 to 15 counted from 1, and 15
    // is offset + W.
    table << "<tr><td>" << copy.sequence + 1 << "</td><td class=\"text\">" << markupText(report.names[copy.sequence])
          << "</td><td>" << copy.copy << "</td><td>" << copy.offset + 1 << "</td><td>" << copy.offset + report.W
          << "</td>";
    if (report.strands == 2) table << "<td>" << strandSign(report, copy.sequence) << "</td>";
    table << "<td class=\"text letters\">" << markupText(copy.letters) << "</td><td>" << general(copy.score, 6)
          << "</td><td>" << general(copy.pValue, 4) << "</td></tr>\n";
  }
  table << "</table>\n";
  page << "<section id=\"copies\">\n<h2>Copies</h2>\n<p class=\"note\">Every copy of the best state: its log-odds "
          "(how much more it looks like the motif than like the background, in nats) and the percentage of "
       << randomScoreCount << " random units from the background that score higher.</p>\n"
       << scrolling(table.str(), extent.copies) << "</section>\n";
}

// Unlike the lines for standard error, this section is written for a single chain too, and then
// explains why the convergence figures are missing.
void writeChains(std::ostringstream& page, const ReportModel& report) {
  const int K = static_cast<int>(report.chains.size());
  page << "<section id=\"chains\">\n<h2>Chains and convergence</h2>\n";
  std::ostringstream table;
  table << "<table class=\"chains\">\n<tr><th>chain</th><th>seed</th><th>best score</th><th>reached the best</th>"
           "<th class=\"text\"></th></tr>\n";
  for (int k = 0; k < K; ++k)
    table << "<tr" << (k == report.reportedChain ? " class=\"reported\"" : "") << "><td>" << k << "</td><td>"
          << report.chains[k].seed << "</td><td>" << general(report.chains[k].maxLogPosterior, 10) << "</td><td>"
          << (reachedBest(report, k) ? "yes" : "no") << "</td><td class=\"text\">"
          << (k == report.reportedChain ? "reported" : "") << "</td></tr>\n";
  table << "</table>\n";
  // The box depends on the number of chains, which the page extent does not limit.
  page << scrolling(table.str(), K);
  const ConvergenceSummary& summary = report.convergence;
  page << "<p class=\"convergence\">";
  // Tested before the iteration count, because more iterations would not help a single chain: the
  // comparison needs several.
  if (K == 1) {
    page << "One chain: split R-hat and ESS need several chains (<code>--chains=4</code> or more); a single chain's "
            "halves share its start and cannot show that it is stuck.";
  } else if (!summary.enoughIterations) {
    page << "Split R-hat and bulk ESS need at least " << kFewestIterations << " iterations; " << summary.reached
         << " of " << K << " chains reached the best score.";
  } else {
    // The statistics cover the second half only: 2000 iterations give 1000 to 1999.
    page << "Log posterior over iterations " << summary.iterations - summary.iterations / 2 << " to "
         << summary.iterations - 1 << ": ";
    // The two values are shown together or not at all, so one NaN is enough for the explanation.
    if (std::isnan(summary.rHat) || std::isnan(summary.ess))
      page << "split R-hat and bulk ESS undefined (the log posterior is constant there)";
    else
      page << "split R-hat <b>" << fixed(summary.rHat, 3) << "</b>, bulk ESS <b>" << fixed(summary.ess, 0)
           << "</b> of " << summary.draws << " draws";
    page << "; <b>" << summary.reached << " of " << K << "</b> chains reached the best score. R-hat near 1 (below "
            "about 1.01) means the chains explore the same distribution; if few chains reached the best, the others "
            "were stuck.";
  }
  page << "</p>\n";
  // A run can hold a trace vector per chain with no rows in any of them; the plot is drawn once at
  // least one has rows.
  bool traced = false;
  for (const std::vector<TraceRow>& trace : report.traces) traced = traced || !trace.empty();
  if (traced)
    page << "<div>" << inlineSvg(tracePlotSvg(report.traces, report.reportedChain)) << "</div>\n";
  page << "</section>\n";
}

void writeWidths(std::ostringstream& page, const ReportModel& report) {
  if (report.widthScan.empty()) return;
  // The first row decides for the whole table, so the rows are expected to agree on whether
  // p-values exist. A NaN there removes both p columns, heading and cells.
  const bool withP = !std::isnan(report.widthScan.front().pEmpirical);
  page << "<section id=\"widths\">\n<h2>Widths scanned</h2>\n<p class=\"note\">Criterion: the best score less the "
          "copies' prior (copies &#215; ln Epsilon_1); the highest wins, a divisor within "
       << general(kCloseWidth, 3) << " nats preferred.</p>\n<table class=\"widths\">\n<tr><th>width</th>"
       << "<th>best score</th><th>copies</th><th>criterion</th>" << (withP ? "<th>p empirical</th><th>p fit</th>" : "")
       << "<th class=\"text\"></th></tr>\n";
  for (std::size_t k = 0; k < report.widthScan.size(); ++k) {
    const WidthRow& row = report.widthScan[k];
    // chosenWidth is an index into widthScan, not a width in letters, so it is compared with k and
    // not with row.width.
    const bool chosen = static_cast<int>(k) == report.chosenWidth;
    page << "<tr" << (chosen ? " class=\"reported\"" : "") << "><td>" << row.width << "</td><td>"
         << fixed(row.score, 4) << "</td><td>" << row.copies << "</td><td>" << fixed(row.criterion, 4) << "</td>";
    if (withP) page << "<td>" << general(row.pEmpirical, 3) << "</td><td>" << general(row.pFit, 3) << "</td>";
    page << "<td class=\"text\">";
    if (chosen) page << "chosen";
    // Explains a chosen row whose score does not come from its own search: the best state of width
    // readFrom was read again as shorter or longer copies, so the reader can trace the figure
    // back.
    if (chosen && criterionIsAReading(row))
      page << ": width " << row.readFrom << "'s best state read as copies of " << row.width << " letters, reported";
    page << "</td></tr>\n";
  }
  page << "</table>\n</section>\n";
}

void writeStatistics(std::ostringstream& page, const ReportModel& report) {
  page << "<section id=\"statistics\">\n<h2>Run statistics</h2>\n<table class=\"facts\">\n"
       << "<tr><td>best log posterior</td><td>" << general(report.maxLogPosterior, 10) << "</td></tr>\n"
       << "<tr><td>information per parameter</td><td>" << general(report.informationPerParameter, 6)
       << " nats</td></tr>\n"
       << "<tr><td>processor time</td><td>" << general(report.runtime, 4) << " s</td></tr>\n</table>\n"
       << "<table class=\"moves\">\n<tr><th class=\"text\">move</th><th>tried</th><th>accepted</th>"
          "<th>rate (%)</th></tr>\n";
  // Covers all kMoveKinds counters, one more than the structure moves, because the phase shift has
  // the last one. The names, counts and rates share this index.
  for (int m = 0; m < kMoveKinds; ++m)
    page << "<tr><td class=\"text\">" << kMoveNames[m] << "</td><td>" << report.moveTried[m] << "</td><td>"
         << report.moveAccepted[m] << "</td><td>" << general(report.rates[m], 4) << "</td></tr>\n";
  page << "</table>\n</section>\n";
}

}  // namespace

std::string verdictText(const ReportModel& report) {
  const Significance& significance = report.significance;
  const Verdict verdict = verdictOf(report);
  std::string said = verdictWords(report, verdict);
  // verdictWords returns a lower-case clause that can also stand inside a sentence, so its first
  // letter is raised and a full stop added here. The cast to unsigned char is required, because
  // toupper is undefined for negative char values. Empty words are left alone, as said[0] would
  // have no letter to raise.
  if (!said.empty()) said = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])))) + said.substr(1) + ". ";
  // Without replicates there are no p-values to quote, so the text stops here and tells the reader
  // how to get them.
  if (significance.replicates == 0)
    return said + "Significance was not computed: the motif and the copies' p-values do not say whether the repeat is "
                  "better than chance. Run again with --null=99 to compare the best score with 99 shuffled copies of "
                  "the input, and each sequence's repetition with 99 shuffles of it.";
  std::string text = said + "Tandem-repeat test (each sequence searched alone against its shuffles): p = " +
                     general(significance.tandem.pSet, 3) + ". Shared-motif test: the best score against " + std::to_string(significance.replicates) + " shuffled replicate" +
                     (significance.replicates == 1 ? "" : "s") + " (" + std::to_string(significance.shuffleOrder) +
                     "-let shuffles): p = " + general(significance.pEmpirical, 3) + " empirical";
  // The tail p-value is added only when the fit is valid; the empirical one stands by itself
  // otherwise.
  text += significance.fit.valid ? ", p = " + general(significance.pFit, 3) + " from the fitted Gumbel tail" : "";
  // The count of sequences holding the repeat is given only when the set as a whole passes the
  // shared-motif test at kVerdictLevel. With a set p-value of 0.4 the sentence is left out, even
  // if some sequences have a small presence p-value of their own.
  if (!significance.presenceP.empty() && significance.pEmpirical <= kVerdictLevel) {
    const long present = std::count_if(significance.presenceP.begin(), significance.presenceP.end(),
                                       [](double p) { return p <= kVerdictLevel; });
    text += "; " + std::to_string(present) + " of " + std::to_string(significance.presenceP.size()) +
            " sequences hold a segment better than in their own shuffles (presence p <= 0.05)";
  }
  text += ".";
  // Comes after the closing full stop, as a remark in brackets on the figures before it.
  const std::string warning = significanceWarning(significance);
  if (!warning.empty()) text += " (" + warning + ")";
  return text;
}

std::string htmlPage(const ReportModel& report) {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<meta name=\"generator\" content=\"KELVOR " << kVersionNumber << "\">\n"
       << "<title>KELVOR: " << markupText(consensusText(report)) << " in " << markupText(report.parameters.InputFilePath)
       << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  writeHeader(page, report);
  const VerdictKind kind = verdictOf(report).kind;
  // Only a tandem repeat gets the green box. A shared motif and no finding both get the red one,
  // and an untested run gets no extra class and so keeps the neutral grey of the base style.
  const char* verdictClass = kind == VerdictKind::untested       ? ""
                             : kind == VerdictKind::tandemRepeat ? " significant"
                                                                 : " not-significant";
  page << "<p class=\"verdict" << verdictClass << "\">" << markupText(verdictText(report)) << "</p>\n";
  // The warnings are worded for the terminal, where they begin with the program's name. That
  // prefix is 8 characters long and is cut off here; rfind with position 0 matches it only at the
  // very start, so the same words further inside a warning stay.
  for (const std::string& warning : report.warnings)
    page << "<p class=\"verdict not-significant warning\">"
         << markupText(warning.rfind("KELVOR: ", 0) == 0 ? warning.substr(8) : warning) << "</p>\n";
  // Computed once and passed to the writers that cut their output, so that the note on what is
  // left out describes what they really show.
  const PageExtent extent = pageExtent(report);
  writeShownPart(page, report, extent);
  writeMap(page, report, extent);
  writeMotif(page, report);
  writeSegments(page, report, extent);
  writeCopies(page, report, extent);
  writeChains(page, report);
  writeWidths(page, report);
  writeStatistics(page, report);
  page << "</body>\n</html>\n";
  return page.str();
}

}  // namespace kelvor
