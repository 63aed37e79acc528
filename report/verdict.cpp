/*
 * Decides what a finished run's report amounts to and puts that decision into words. verdictOf
 * weighs the reported copy numbers against the p-values and, sequence by sequence, compares the
 * reported segment with the one found by that sequence's own search. The text functions take the
 * resulting Verdict together with the same report and decide nothing about significance again. An
 * untested verdict becomes an empty string throughout, which callers can read as nothing to print.
 */
#include "report/verdict.h"

#include <algorithm>
#include <string>

#include "data/alphabet.h"

namespace kelvor {

namespace {

// Letters from the start of the first copy to the end of the last. Only the copies - 1 gaps
// between copies count: surplus entries are ignored, and absent or non-positive ones add nothing.
// With W 5, 3 copies and gaps {2, 0} the extent is 15 + 2 = 17.
int segmentExtent(int W, int copies, const std::vector<int>& gaps) {
  int extent = copies * W;
  for (int c = 0; c + 1 < copies && c < static_cast<int>(gaps.size()); ++c)
    if (gaps[c] > 0) extent += gaps[c];
  return extent;
}

// True when sequence j's own search put its repeat over at least W letters of the reported segment.
bool foundOverReported(const ReportModel& report, int j) {
  const FoundSegment& found = report.significance.tandem.found[j];
  const int W = report.W;
  const int reportedStart = report.bestSegmentStart[j];
  const int reportedEnd = reportedStart + segmentExtent(W, report.bestCopyNumber[j], report.bestGapLengths[j]);
  const int foundEnd = found.start + segmentExtent(W, found.copies, found.gaps);
  // Both ends are exclusive, so the difference is the number of shared letters, and it is negative
  // for disjoint segments. Segments 10 to 25 and 18 to 33 share 25 - 18 = 7 letters, enough for W
  // 5.
  return std::min(reportedEnd, foundEnd) - std::max(reportedStart, found.start) >= W;
}

}  // namespace

Verdict verdictOf(const ReportModel& report) {
  Verdict verdict;
  // Sized before the early returns, so holds has one entry per sequence whatever the verdict.
  verdict.holds.assign(report.N, false);
  const bool repeated = std::any_of(report.bestCopyNumber.begin(), report.bestCopyNumber.end(),
                                    [](int copies) { return copies >= 2; });
  const Significance& significance = report.significance;
  if (!repeated) {
    verdict.kind = VerdictKind::none;
    return verdict;
  }
  // The kind is still its default here, untested. The check comes after the one for copies, so a
  // run without repeats answers none even when no replicates were made.
  if (significance.replicates == 0) return verdict;
  const TandemTest& tandem = significance.tandem;
  if (tandem.pSet <= kVerdictLevel)
    for (int j = 0; j < report.N; ++j)
      if (report.bestCopyNumber[j] >= 2 && tandem.p[j] <= kVerdictLevel && foundOverReported(report, j)) {
        // The copy number and p-value are checked first, so the overlap is worked out only for
        // sequences that pass both.
        verdict.holds[j] = true;
        ++verdict.holding;
      }
  if (verdict.holding > 0)
    verdict.kind = VerdictKind::tandemRepeat;
  else
    // One sequence shares nothing with another: its score above its shuffles', without copies
    // that repeat in register, is no repeat.
    verdict.kind = report.N > 1 && significance.pEmpirical <= kVerdictLevel ? VerdictKind::sharedMotif
                                                                            : VerdictKind::none;
  return verdict;
}

const char* verdictName(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::tandemRepeat: return "tandem-repeat";
    case VerdictKind::sharedMotif: return "shared-motif";
    case VerdictKind::none: return "none";
    case VerdictKind::untested: break;
  }
  return "";
}

std::string verdictWords(const ReportModel& report, const Verdict& verdict) {
  std::string consensus;
  for (int a : report.consensus) consensus += letterName(a, report.parameters.SequenceType);
  const std::string unit = consensus + " (width " + std::to_string(report.W) + ")";
  switch (verdict.kind) {
    case VerdictKind::tandemRepeat:
      return "a tandem repeat of " + unit + " in " + std::to_string(verdict.holding) + " of " +
             std::to_string(report.N) + " sequence" + (report.N == 1 ? "" : "s");
    case VerdictKind::sharedMotif:
      return "a motif " + unit + " shared by the sequences but not repeated within them (no tandem repeat)";
    case VerdictKind::none:
      // The single-sequence wording needs a report whose one segment repeats; with one copy the
      // general wording below applies and gives the reason in brackets.
      if (report.N == 1 && verdict.holds.size() == 1 && report.bestCopyNumber[0] >= 2)
        return "no tandem repeat found (the copies resemble each other in register no more than in "
               "shuffles of the sequence)";
      return "no repeat found" +
             std::string(std::none_of(report.bestCopyNumber.begin(), report.bestCopyNumber.end(),
                                      [](int copies) { return copies >= 2; })
                             ? " (one copy in every sequence)"
                             : "");
    case VerdictKind::untested: break;
  }
  return "";
}

}  // namespace kelvor

namespace kelvor {

std::string verdictLine(const ReportModel& report, const Verdict& verdict) {
  const std::string words = verdictWords(report, verdict);
  return words.empty() ? "" : "verdict: " + words;
}

std::string divergentRepeatHint(const ReportModel& report, const Verdict& verdict) {
  if (verdict.kind != VerdictKind::none || report.parameters.SequenceType != 1) return "";
  // Domains this long have linkers of varying length between them, which the copies' gaps take.
  constexpr int kLongDomain = 40, kDomainGap = 10;
  // Without scan rows the configured width alone decides; otherwise the largest width tried
  // counts, not the one chosen.
  int widest = report.parameters.PatterWidth;
  for (const WidthRow& row : report.widthScan) widest = std::max(widest, row.width);
  const bool longDomains = widest >= kLongDomain && report.parameters.MaximumGapLength < kDomainGap;
  const std::string gap = "--gap=" + std::to_string(kDomainGap);
  const std::string domains = "domains of " + std::to_string(kLongDomain) + " residues or more";
  // Under another column prior the advice to change it is pointless, so only the gap advice can
  // remain. A widest width of 45 with a maximum gap of 3 gets it; the same width with a maximum
  // gap of 10 gets an empty string.
  if (report.parameters.motifPrior != MotifPrior::uniform)
    return longDomains ? domains + " have linkers of varying length between them, which longer gaps take: try " + gap
                       : "";
  std::string hint =
      "divergent protein repeats, whose units share kinds of residue more than residues, can go unseen "
      "with one pseudocount per letter: try --motif-prior=mixed";
  if (longDomains) hint += " with " + gap + " (" + domains + ")";
  return hint;
}

}  // namespace kelvor
