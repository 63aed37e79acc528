#pragma once
// The answer a user needs from a run: a tandem repeat (with its unit), a motif the sequences
// share but do not repeat within them, or nothing; and per sequence whether it holds the
// repeat. Read from the report model and its significance (significance/significance.h,
// significance/tandem.h):
// - none, whatever was tested: every sequence's reported segment holds one copy (a single
//   copy is never a tandem repeat);
// - untested: no --null (the tests need its replicates);
// - tandemRepeat: the whole result's tandem p is at most kVerdictLevel and at least one
//   sequence holds the repeat: its reported segment has two copies or more, its own tandem p
//   is at most kVerdictLevel, and the segment its own search found overlaps the reported one
//   by at least W letters;
// - sharedMotif: not a tandem repeat, and the shared-motif test's empirical p is at most
//   kVerdictLevel;
// - none otherwise.
// holds[j] is set for the sequences that hold the repeat of a tandemRepeat verdict only.
#include <string>
#include <vector>

#include "report/report_model.h"

namespace kelvor {

constexpr double kVerdictLevel = 0.05;

enum class VerdictKind { untested, tandemRepeat, sharedMotif, none };

struct Verdict {
  VerdictKind kind = VerdictKind::untested;
  std::vector<bool> holds;  // per sequence
  int holding = 0;          // how many hold it
};

Verdict verdictOf(const ReportModel& report);

// "tandem-repeat", "shared-motif", "none"; "" for untested.
const char* verdictName(VerdictKind kind);

// The verdict in words, e.g. "a tandem repeat of TGCAA (width 5) in 6 of 6 sequences"; ""
// when untested.
std::string verdictWords(const ReportModel& report, const Verdict& verdict);

// The one line of standard error that gives it (without "KELVOR: "): "verdict: " and the words.
std::string verdictLine(const ReportModel& report, const Verdict& verdict);

// After a verdict of none on protein with the uniform column prior: the line that points to
// --motif-prior=mixed, under which divergent units (like residues rather than the same ones)
// count as copies, and to --gap=10 where the widths reach 40 and the gap is shorter; under a
// column prior the line that points to --gap=10 alone, where the widths reach 40 and the gap is
// shorter; "" otherwise.
std::string divergentRepeatHint(const ReportModel& report, const Verdict& verdict);

}  // namespace kelvor
