#pragma once
// Files for the next tool in a pipeline, written beside the report from the same report
// model. Every file is written whole or the run fails
// with one line naming it (RunError). Positions: the report's sequences are named by
// their record names (seq1, seq2, ... in the line format).
//
// Record names as BED and GFF3 give them (distinctNames): records that share a name are told
// apart, the first keeping it and each later one a suffix _K.
//
// BED6 (--bed): one line per copy, in the report's order: record name, 0-based start,
//   end (exclusive), unitK for the K-th copy of its segment, score, "+". The score maps the
//   copy's log-odds s into 0..1000: 0 when s <= 0 (no better than the background),
//   otherwise round(1000 * s / best), best = sum over columns of the largest
//   ln(motif / background) of any letter, the log-odds of the highest-scoring unit there
//   can be under this motif (so 1000 is a perfect unit). With --null a seventh column holds
//   the copy's sequence's presence p-value (significance/significance.h; a fraction 0..1).
// GFF3 (--gff3): "##gff-version 3", a ##sequence-region per record, then per sequence a
//   tandem_repeat feature over its segment (ID=repeatJ, Name: the record's name as the input
//   gives it, copy_number, unit_width,
//   consensus) followed by one repeat_unit per copy (ID=repeatJ.unitK, Parent=repeatJ,
//   copy, unit_width, consensus, log_odds, p_value as a fraction 0..1; score column: the
//   log-odds). 1-based inclusive positions; seqids and attribute values escaped. With --null
//   each tandem_repeat carries presence_p, its sequence's presence p-value (0..1).
// MEME (--meme): minimal motif format version 4; letters in alphabetical order (A C G T
//   for DNA); background and matrix rows as probabilities (percent / 100, each row and
//   the background scaled to sum 1 when letters outside the alphabet leave them short).
// JSON (--json): the whole report as one document; positions as the report prints them
//   (1-based, end inclusive), probabilities and p-values in percent, a value that is not
//   a number (an acceptance rate of a move never proposed) as null. With --null: a top-level
//   "significance" (replicates, shuffleOrder, the run's score, pEmpirical, pFit, the fitted
//   mu, beta and Anderson-Darling A2* or null, every replicate's score, presenceShuffles) and
//   presenceScore and presenceP in every entry of "segments" (p-values as fractions 0..1).
//   Always: "run" (the command line, the date, the chains, search, --null and width range asked
//   for) and "chains" (each chain's seed, best score, whether it reached the reported best within
//   kSameScore, the reported one; with several chains the convergence: split R-hat and bulk ESS of
//   logPosterior over its second half, or null with too few iterations; with --iterations=auto
//   its "settling": the iterations run, whether the chains settled, the spreadLimit in nats, the
//   cap, and per round its iterations and the spread of the chains' best scores, null if NaN).
#include <string>
#include <vector>

#include "report/report_model.h"

namespace kelvor {

// The documents.
std::string bedText(const ReportModel& report);

// A record name as BED gives it: readers take a line that begins with "#", "track" or
// "browser" for a comment or a header and drop it, so such a name gets a leading "_".
std::string bedName(const std::string& name);

// The record names told apart, one per name given: the first record of a name keeps it, the
// K-th (K >= 2) is NAME_K, or NAME_ with the next number when NAME_K is a record's name or taken
// already. Names that differ stay as they are.
std::vector<std::string> distinctNames(const std::vector<std::string>& names);
std::string gff3Text(const ReportModel& report);
std::string memeText(const ReportModel& report);
std::string jsonText(const ReportModel& report);

// The log-odds of the best unit under the model: sum over columns p of the largest
// ln(motif[a][p] / background[a]).
double bestUnitLogOdds(const ReportModel& report);

// True when chain's best score is the reported chain's within kSameScore (the convergence
// summary's count of chains that reached the best).
bool reachedBest(const ReportModel& report, int chain);

// BED score of a copy with log-odds s (above).
int bedScore(double s, double best);

// GFF3 escaping: seqid escapes every byte outside [a-zA-Z0-9.:^*$@!+_?|-] and a leading
// '>'; an attribute value escapes ; = & , % and control and non-ASCII bytes, as %XX.
std::string gff3Seqid(const std::string& name);
std::string gff3Value(const std::string& value);

}  // namespace kelvor
