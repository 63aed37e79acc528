/*
 * Turns a finished ReportModel into four texts, BED, GFF3, MEME and JSON, each returned as a
 * string for the caller to store. The model is only read, and the text functions keep nothing
 * between calls, so they can run in any order. Positions in the model are 0-based: BED keeps them
 * with an exclusive end, while GFF3 and JSON add 1 to starts and leave the end number as it is,
 * which makes it an inclusive 1-based end. BED and GFF3 first pass the sequence names through
 * distinctNames and then escape them in their own way; JSON keeps the names as given and relies on
 * sequence numbers.
 */
#include "report/interchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "data/alphabet.h"
#include "data/random_draws.h"
#include "data/segment.h"
#include "sampler/search_method.h"
#include "moves/move_table.h"
#include "report/verdict.h"
#include "report/version.h"

namespace kelvor {

namespace {

// 0-based offset just past the last copy of sequence j's best segment.
int segmentEnd(const ReportModel& report, int j) {
  // The last copy's offset within the segment plus one width gives the end. With a start of 10, a
  // last copy 14 further on and W = 7 the result is 31, so the segment is 11 to 31 in 1-based
  // inclusive terms; callers must not add 1 to it.
  const int last = getUnitPosition(report.bestGapLengths[j].data(), report.bestCopyNumber[j], report.W);
  return report.bestSegmentStart[j] + last + report.W;
}

std::string consensusText(const ReportModel& report) {
  std::string text;
  for (int letter : report.consensus) text += letterName(letter, report.parameters.SequenceType);
  return text;
}

// Shortest text that reads back as the same double; "." for a value that is not finite.
std::string gffNumber(double value) {
  if (!std::isfinite(value)) return ".";
  char text[32];
  // Seventeen significant digits always reproduce a double, so the loop ends with a faithful text
  // even without the break. 0.1 stops at once as "0.1", whereas 1/3 needs 16 digits.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string general6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Always writes six decimals and never an exponent, for the fractions of the MEME text.
std::string fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// The argument is an unsigned char so that a byte above 127 is not sign-extended and gives exactly
// two hex digits; the four chars hold the percent sign, the digits and the terminator. A semicolon
// becomes %3B.
std::string percentEscape(unsigned char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02X", c);
  return text;
}

// The tandem test: each sequence searched alone against S shuffles of it (significance/tandem.h).
nlohmann::ordered_json tandemJson(const ReportModel& report) {
  using Json = nlohmann::ordered_json;
  // JSON has no NaN or infinity, so such values are written as null.
  const auto number = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
  const TandemTest& tandem = report.significance.tandem;
  Json sequences = Json::array();
  // found, nulls, repetition and p are all read at index j, so each must hold an entry for every
  // sequence.
  for (int j = 0; j < report.N; ++j) {
    const FoundSegment& found = tandem.found[j];
    // Copies and the gaps between them add up to the segment's length, so every entry of
    // found.gaps must be a real gap. Start 4, three copies of width 5 and gaps 2 and 1 give 4 + 15
    // + 3 = 22, reported as 5 to 22.
    int end = found.start + found.copies * report.W;
    for (int gap : found.gaps) end += gap;
    Json nulls = Json::array();
    for (double t : tandem.nulls[j]) nulls.push_back(number(t));
    sequences.push_back({{"sequence", j + 1},
                         {"repetition", number(tandem.repetition[j])},
                         {"p", number(tandem.p[j])},
                         {"found", {{"start", found.start + 1}, {"end", end}, {"copyNumber", found.copies},
                                    {"gaps", found.gaps}}},
                         {"replicateRepetitions", nulls}});
  }
  return {{"p", number(tandem.pSet)},
          {"method", "each sequence searched alone; the repetition of its best segment (copies in register against "
                     "out of register) against the same on its shuffles; per-sequence p's combined by Simes' rule"},
          {"replicates", tandem.replicates},
          {"sequences", sequences}};
}

}  // namespace

// The yardstick is the reported chain's score, and a difference of exactly kSameScore still
// counts. The absolute difference is used, so a chain further above the reported one than the
// tolerance would not count either.
bool reachedBest(const ReportModel& report, int chain) {
  const double best = report.chains[report.reportedChain].maxLogPosterior;
  return std::fabs(report.chains[chain].maxLogPosterior - best) <= kSameScore;
}

// Sums, over the motif's positions, the largest natural-log ratio of matrix to background, which
// is the score of the best possible unit. bedText uses it as the full mark for bedScore.
double bestUnitLogOdds(const ReportModel& report) {
  const int A = report.A, W = report.W;
  double best = 0.0;
  for (int p = 0; p < W; ++p) {
    // The matrix is stored letter by letter, W values each, so index p is letter 0 at position p.
    // Matrix and background are both percentages and the factor cancels: 70 against 25 gives ln
    // 2.8, about 1.03. A matrix entry of 0 gives minus infinity, which the maximum passes over
    // once another letter is finite.
    double column = std::log(report.motifMatrix[p] / report.background[0]);
    for (int a = 1; a < A; ++a)
      column = std::max(column, std::log(report.motifMatrix[a * W + p] / report.background[a]));
    best += column;
  }
  return best;
}

// Scales a log-odds score to the whole numbers 0 to 1000 that BED allows: 6 out of a best of 8
// gives 750.
int bedScore(double s, double best) {
  // The negated comparisons also catch NaN, which would fail a plain "<= 0" test and reach the
  // integer cast.
  if (!(s > 0.0) || !(best > 0.0)) return 0;
  return static_cast<int>(std::min(1000.0, std::round(1000.0 * s / best)));
}

// A BED reader takes a line starting with #, track or browser for a header, and the name is the
// first thing on the line. Only the beginning counts: track7 becomes _track7, while mytrack stays.
std::string bedName(const std::string& name) {
  const bool header = name.rfind('#', 0) == 0 || name.rfind("track", 0) == 0 || name.rfind("browser", 0) == 0;
  return header ? "_" + name : name;
}

// Returns one name per record in the input order, so index j still means sequence j. The first
// record of a name keeps it and later ones get _2, _3 and so on.
std::vector<std::string> distinctNames(const std::vector<std::string>& names) {
  // Starting with all input names keeps a made-up name from colliding with a real one further
  // down: A, A, A_2 becomes A, A_3, A_2.
  std::set<std::string> taken(names.begin(), names.end());
  std::map<std::string, int> records;  // records of each name so far
  std::vector<std::string> distinct;
  for (const std::string& name : names) {
    // K is a copy, so the search for a free suffix below does not disturb the count of records.
    int K = ++records[name];
    if (K == 1) {
      distinct.push_back(name);
      continue;
    }
    std::string suffixed;
    // insert reports false for a name already taken, so the loop moves to the next number and,
    // once it succeeds, has also reserved the name.
    do suffixed = name + "_" + std::to_string(K++);
    while (!taken.insert(suffixed).second);
    distinct.push_back(suffixed);
  }
  return distinct;
}

// Writes one line per copy with six standard columns; the presence p-value goes in column 7 and
// the tandem p-value in column 8 when the run has them.
std::string bedText(const ReportModel& report) {
  const double best = bestUnitLogOdds(report);
  const std::vector<std::string> names = distinctNames(report.names);
  std::ostringstream text;
  const std::vector<double>& presence = report.significance.presenceP;
  const std::vector<double>& tandem = report.significance.tandem.p;
  for (const CopyRecord& copy : report.copies) {
    text << bedName(names[copy.sequence]) << '\t' << copy.offset << '\t' << copy.offset + report.W << "\tunit"
         << copy.copy << '\t' << bedScore(copy.score, best) << '\t'
         << strandSign(report, copy.sequence);
    if (!presence.empty()) text << '\t' << general6(presence[copy.sequence]);
    // Without presence p-values a dot fills column 7, so that the tandem p-value stays in column
    // 8.
    if (!tandem.empty()) text << (presence.empty() ? "\t." : "") << '\t' << general6(tandem[copy.sequence]);
    text << "\n";
  }
  return text.str();
}

// Escapes byte by byte, so a multi-byte UTF-8 letter becomes several escapes. The percent sign is
// itself escaped, so an escape in the result cannot be confused with text from the name: "chr 1"
// gives chr%201 and "chr%201" gives chr%25201.
std::string gff3Seqid(const std::string& name) {
  static const std::string allowed = ".:^*$@!+_?|-";
  std::string escaped;
  for (std::size_t x = 0; x < name.size(); ++x) {
    const unsigned char c = static_cast<unsigned char>(name[x]);
    // The test against 128 keeps the result independent of the locale, in which isalnum may accept
    // higher bytes.
    const bool plain = (std::isalnum(c) && c < 128) || allowed.find(static_cast<char>(c)) != std::string::npos;
    escaped += plain ? std::string(1, static_cast<char>(c)) : percentEscape(c);
  }
  return escaped;
}

// Escapes what would break up the attribute column: its separators, the percent sign, control
// characters and non-ASCII bytes. Spaces stay, so "a b;c" becomes "a b%3Bc".
std::string gff3Value(const std::string& value) {
  std::string escaped;
  for (char x : value) {
    const unsigned char c = static_cast<unsigned char>(x);
    const bool plain = c >= 0x20 && c < 0x7f && std::strchr(";=&,%", c) == nullptr;
    escaped += plain ? std::string(1, x) : percentEscape(c);
  }
  return escaped;
}

// Writes each segment as a tandem_repeat line followed by its copies as repeat_unit children,
// linked through ID and Parent. The IDs come from the sequence number, so they stay unique when
// names repeat.
std::string gff3Text(const ReportModel& report) {
  std::ostringstream text;
  text << "##gff-version 3\n";
  std::vector<std::string> seqids;  // one per record (the escaping keeps distinct names apart)
  for (const std::string& name : distinctNames(report.names)) seqids.push_back(gff3Seqid(name));
  for (int j = 0; j < report.N; ++j)
    text << "##sequence-region " << seqids[j] << " 1 " << report.sequenceLength[j] << "\n";
  const std::string unitAttributes =
      ";unit_width=" + std::to_string(report.W) + ";consensus=" + gff3Value(consensusText(report));
  // This cursor runs once through report.copies across all sequences, so the copies must be
  // grouped by sequence in ascending order. One out of place would stop the cursor there, and
  // neither it nor the copies after it would be written under their sequences.
  std::size_t next = 0;
  for (int j = 0; j < report.N; ++j) {
    const std::string& seqid = seqids[j];
    const std::string id = "repeat" + std::to_string(j + 1);
    // The first column carries the distinct, escaped seqid, while Name keeps the sequence's own
    // name, which may repeat.
    text << seqid << "\tKELVOR\ttandem_repeat\t" << report.bestSegmentStart[j] + 1 << '\t' << segmentEnd(report, j)
         << "\t.\t" << strandSign(report, j) << "\t.\tID=" << id << ";Name=" << gff3Value(report.names[j])
         << ";copy_number=" << report.bestCopyNumber[j] << unitAttributes;
    if (!report.significance.presenceP.empty()) text << ";presence_p=" << general6(report.significance.presenceP[j]);
    if (!report.significance.tandem.p.empty()) text << ";tandem_p=" << general6(report.significance.tandem.p[j]);
    text << "\n";
    for (; next < report.copies.size() && report.copies[next].sequence == j; ++next) {
      const CopyRecord& copy = report.copies[next];
      // A copy at offset 10 with W = 7 is written as 11 to 17. The model holds copy p-values in
      // percent, hence the division by 100 for p_value.
      text << seqid << "\tKELVOR\trepeat_unit\t" << copy.offset + 1 << '\t' << copy.offset + report.W << '\t'
           << gffNumber(copy.score) << '\t' << strandSign(report, j) << "\t.\tID=" << id << ".unit" << copy.copy
           << ";Parent=" << id
           << ";copy=" << copy.copy << unitAttributes << ";log_odds=" << gffNumber(copy.score)
           << ";p_value=" << general6(copy.pValue / 100.0) << "\n";
    }
  }
  return text.str();
}

// Writes the motif in MEME's text format, one row per position and one column per letter, with
// probabilities instead of the model's percentages.
std::string memeText(const ReportModel& report) {
  const int A = report.A, W = report.W, type = report.parameters.SequenceType;
  // The ALPHABET line, the background and every matrix row go through this one order; a reader
  // matches columns to letters by position alone, so they must not differ.
  std::vector<int> letters(A);  // internal letter numbers in alphabetical order of their names
  for (int a = 0; a < A; ++a) letters[a] = a;
  std::sort(letters.begin(), letters.end(),
            [type](int x, int y) { return letterName(x, type) < letterName(y, type); });
  std::ostringstream text;
  text << "MEME version 4\n\nALPHABET= ";
  for (int a : letters) text << letterName(a, type);
  text << "\n\n";
  if (A == kDnaSize) text << (report.strands == 2 ? "strands: + -\n\n" : "strands: +\n\n");
  // Dividing by the actual sum turns percentages into fractions and also removes any rounding
  // drift from 100: 30 of 100 is written as 0.300000.
  double backgroundSum = 0.0;
  for (int a = 0; a < A; ++a) backgroundSum += report.background[a];
  text << "Background letter frequencies\n";
  for (int k = 0; k < A; ++k)
    text << (k == 0 ? "" : " ") << letterName(letters[k], type) << ' '
         << fixed6(report.background[letters[k]] / backgroundSum);
  text << "\n\nMOTIF " << consensusText(report) << " KELVOR\n";
  text << "letter-probability matrix: alength= " << A << " w= " << W
       << " nsites= " << arraysum(report.bestCopyNumber.data(), report.N) << " E= 0\n";
  // The model stores the matrix by letter and MEME wants it by position, so this loop transposes
  // it, scaling each position to a sum of 1.
  for (int p = 0; p < W; ++p) {
    double columnSum = 0.0;
    for (int a = 0; a < A; ++a) columnSum += report.motifMatrix[a * W + p];
    for (int a : letters) text << ' ' << fixed6(report.motifMatrix[a * W + p] / columnSum);
    text << "\n";
  }
  return text.str();
}

// Builds the document block by block in an ordered object, so keys appear in the order they are
// assigned. A value that is not finite becomes null; the tempering, significance and widthScan
// blocks are left out altogether when the run has no such results.
std::string jsonText(const ReportModel& report) {
  using Json = nlohmann::ordered_json;
  const RunParameters& run = report.parameters;
  const int A = report.A, W = report.W;
  const auto number = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
  // The letters stand in internal order, not the alphabetical order of the MEME text, and label
  // the rows of the matrix and the entries of the background.
  Json letters = Json::array();
  for (int a = 0; a < A; ++a) letters.push_back(std::string(1, letterName(a, run.SequenceType)));

  Json document;
  document["program"] = {{"name", "KELVOR"}, {"version", kVersionNumber}};
  Json sequences = Json::array();
  for (int j = 0; j < report.N; ++j)
    sequences.push_back({{"sequence", j + 1}, {"name", report.names[j]}, {"length", report.sequenceLength[j]}});
  document["input"] = {{"path", run.InputFilePath}, {"format", report.inputFormat}, {"sequences", sequences}};
  document["parameters"] = {{"SequenceType", run.SequenceType}, {"alphabet", A == kDnaSize ? "DNA" : "protein"},
                            {"SequenceNumber", run.SequenceNumber}, {"PatterWidth", run.PatterWidth},
                            {"MaximumCopyNumber", run.MaximumCopyNumber}, {"MaximumGapLength", run.MaximumGapLength},
                            {"Epsilon_1", run.Epsilon_1}, {"Epsilon_2", run.Epsilon_2},
                            {"IterationNumber", run.IterationNumber}, {"RunningMode", run.RunningMode},
                            {"temperature", run.temperature}, {"seed", report.seed}};
  const RunOptions& options = report.options;
  // A braced list becomes a JSON object only if each element is a pair led by a string, so the two
  // widths of widthRange form an array. It is null unless widthMin is above 0.
  document["run"] = {{"commandLine", options.commandLine},
                     {"date", utcDateText(report.startedAt)},
                     {"chains", options.search.chains},
                     {"search", searchMethod(options.search.method).name},
                     {"motifPrior", motifPriorName(run.motifPrior)},
                     {"nullReplicates", options.nullReplicates},
                     {"widthRange", options.widthMin > 0 ? Json{options.widthMin, options.widthMax} : Json(nullptr)}};
  const Significance& significance = report.significance;
  const Verdict verdict = verdictOf(report);
  // Null marks a run that was not tested, to keep it apart from a tested run with a negative
  // outcome.
  document["verdict"] = verdict.kind == VerdictKind::untested ? Json(nullptr) : Json(verdictName(verdict.kind));
  Json segments = Json::array();
  for (int j = 0; j < report.N; ++j) {
    Json gaps = Json::array();
    // Entries of -1 are not gaps and are skipped; a gap of 0 is real and stays.
    for (int gap : report.bestGapLengths[j])
      if (gap != -1) gaps.push_back(gap);
    Json segment = {{"sequence", j + 1}, {"name", report.names[j]}, {"start", report.bestSegmentStart[j] + 1},
                    {"end", segmentEnd(report, j)}, {"copyNumber", report.bestCopyNumber[j]}, {"gaps", gaps}};
    if (report.strands == 2) segment["strand"] = strandSign(report, j);
    if (!significance.presenceP.empty()) {
      segment["presenceScore"] = number(significance.presenceScore[j]);
      segment["presenceP"] = number(significance.presenceP[j]);
    }
    // Both fields depend on the tandem test, so a segment lacks them when it had no replicates.
    if (significance.tandem.replicates > 0) {
      segment["tandemP"] = number(significance.tandem.p[j]);
      segment["holdsRepeat"] = static_cast<bool>(verdict.holds[j]);
    }
    segments.push_back(segment);
  }
  document["segments"] = segments;
  // One row per letter, with the percentages as the model holds them, not rescaled as in memeText.
  Json matrix = Json::array();
  for (int a = 0; a < A; ++a) {
    Json row = Json::array();
    for (int p = 0; p < W; ++p) row.push_back(number(report.motifMatrix[a * W + p]));
    matrix.push_back(row);
  }
  document["motif"] = {{"width", W}, {"letters", letters}, {"matrixPercent", matrix},
                       {"consensus", consensusText(report)}};
  Json background = Json::array();
  for (int a = 0; a < A; ++a) background.push_back(number(report.background[a]));
  document["background"] = {{"letters", letters}, {"percent", background}};
  Json moves = Json::array();
  for (int m = 0; m < kMoveKinds; ++m)
    moves.push_back({{"move", kMoveNames[m]}, {"tried", report.moveTried[m]}, {"accepted", report.moveAccepted[m]},
                     {"acceptanceRatePercent", number(report.rates[m])}});
  document["statistics"] = {{"runtimeSeconds", number(report.runtime)},
                            {"maxLogPosterior", number(report.maxLogPosterior)},
                            {"informationPerParameter", number(report.informationPerParameter)},
                            {"moves", moves}};
  Json copies = Json::array();
  for (const CopyRecord& copy : report.copies) {
    // pValuePercent stays in percent here, so it is 100 times the p_value of the GFF3 text.
    copies.push_back({{"sequence", copy.sequence + 1}, {"name", report.names[copy.sequence]}, {"copy", copy.copy},
                      {"start", copy.offset + 1}, {"end", copy.offset + W}, {"letters", copy.letters},
                      {"logOdds", number(copy.score)}, {"pValuePercent", number(copy.pValue)}});
    if (report.strands == 2) copies.back()["strand"] = strandSign(report, copy.sequence);
  }
  Json chains = Json::array();
  for (std::size_t k = 0; k < report.chains.size(); ++k) {
    const ChainLine& chain = report.chains[k];
    // Chains are numbered from 0, unlike sequences, so that the number matches the "reported"
    // index.
    chains.push_back({{"chain", k}, {"seed", chain.seed}, {"maxLogPosterior", number(chain.maxLogPosterior)},
                      {"reachedBest", reachedBest(report, static_cast<int>(k))},
                      {"reported", static_cast<int>(k) == report.reportedChain}});
  }
  const ConvergenceSummary& convergence = report.convergence;
  // Convergence compares chains, so it stays null for a single one.
  Json converged = nullptr;
  if (report.chains.size() > 1) {
    // fromIteration marks where the second half begins: 1000 iterations give 500, and 1001 give
    // 1001 - 500 = 501. The two diagnostics are null until there are enough iterations.
    converged = {{"iterations", convergence.iterations},
                 {"enoughIterations", convergence.enoughIterations},
                 {"fromIteration", convergence.iterations - convergence.iterations / 2},
                 {"splitRHat", convergence.enoughIterations ? number(convergence.rHat) : Json(nullptr)},
                 {"bulkESS", convergence.enoughIterations ? number(convergence.ess) : Json(nullptr)},
                 {"draws", convergence.draws},
                 {"reachedBest", convergence.reached}};
    if (convergence.step > 1) converged["every"] = convergence.step;
  }
  document["chains"] = {{"reported", report.reportedChain}, {"chains", chains}, {"convergence", converged}};
  if (report.settling.automatic) {
    const Settling& settling = report.settling;
    Json rounds = Json::array();
    for (const SettleRound& round : settling.rounds)
      rounds.push_back({{"iterations", round.iterations}, {"spread", number(round.spread)}});
    // Added into the chains block, so this has to come after the assignment of document["chains"],
    // which would replace it.
    document["chains"]["settling"] = {{"iterations", settling.iterations()}, {"settled", settling.settled},
                                      {"spreadLimit", kSettledSpread},      {"cap", settling.cap},
                                      {"rounds", rounds}};
  }
  document["randomUnits"] = randomScoreCount;
  document["copies"] = copies;
  if (!report.ladders.empty()) {
    Json ladders = Json::array();
    for (std::size_t k = 0; k < report.ladders.size(); ++k) {
      // Ladder k and report.chains[k] describe the same search, so the two lists must run in
      // parallel.
      const LadderLine& ladder = report.ladders[k];
      Json rungs = Json::array();
      for (std::size_t r = 0; r < ladder.rungs.size(); ++r)
        rungs.push_back({{"rung", r}, {"temperature", ladder.rungs[r].temperature}, {"seed", ladder.rungs[r].seed},
                         {"maxLogPosterior", number(ladder.rungs[r].maxLogPosterior)}});
      Json swaps = Json::array();
      // Swap count r belongs to the neighbouring rungs r and r + 1. The rate is null when nothing
      // was proposed, which avoids dividing by zero; 30 accepted of 120 gives 0.25.
      for (std::size_t r = 0; r < ladder.swaps.size(); ++r) {
        const SwapCount& pair = ladder.swaps[r];
        swaps.push_back({{"rungs", {r, r + 1}}, {"proposed", pair.proposed}, {"accepted", pair.accepted},
                         {"acceptanceRate", pair.proposed == 0 ? Json(nullptr)
                                                               : Json(static_cast<double>(pair.accepted) /
                                                                      static_cast<double>(pair.proposed))}});
      }
      ladders.push_back({{"ladder", k}, {"maxLogPosterior", number(report.chains[k].maxLogPosterior)},
                         {"bestRung", ladder.rung}, {"rungs", rungs}, {"swaps", swaps}});
    }
    document["tempering"] = {{"rungs", report.rungs},
                             {"heat", report.heat},
                             {"reportedLadder", report.reportedChain},
                             {"reportedRung", report.ladders[report.reportedChain].rung},
                             {"ladders", ladders}};
  }
  if (significance.replicates > 0) {
    Json scores = Json::array();
    for (double score : significance.scores) scores.push_back(number(score));
    const GumbelFit& fit = significance.fit;
    document["significance"] = {
        {"replicates", significance.replicates},
        {"shuffleOrder", significance.shuffleOrder},
        {"score", number(significance.realScore)},
        {"pEmpirical", number(significance.pEmpirical)},
        {"pFit", number(significance.pFit)},
        {"fit", fit.valid ? Json{{"mu", number(fit.mu)}, {"beta", number(fit.beta)},
                                 {"andersonDarling", number(fit.andersonDarling)}, {"poorFit", fit.poorFit}}
                          : Json(nullptr)},
        {"scores", scores},
        {"presenceShuffles", significance.presenceP.empty() ? 0 : significance.replicates}};
    // These two keys go into the object assigned just above and must follow that assignment.
    document["significance"]["widthScan"] = significance.scan;
    document["significance"]["tandem"] = tandemJson(report);
  }
  if (!report.widthScan.empty()) {
    Json rows = Json::array();
    for (const WidthRow& row : report.widthScan) {
      Json entry = {{"width", row.width},
                    {"score", number(row.score)},
                    {"copies", row.copies},
                    {"criterion", number(row.criterion)}};
      // NaN marks a width without p-values; the keys are then absent, not null. readAs below
      // follows the same rule.
      if (!std::isnan(row.pEmpirical)) {
        entry["pEmpirical"] = number(row.pEmpirical);
        entry["pFit"] = number(row.pFit);
      }
      if (!std::isnan(row.readAs)) entry["readAs"] = {{"fromWidth", row.readFrom}, {"criterion", number(row.readAs)}};
      rows.push_back(entry);
    }
    // chosenWidth is an index into the scan's rows, not a width, and must be a valid one.
    document["widthScan"] = {{"chosen", report.widthScan[report.chosenWidth].width},
                             {"criterion", "best log posterior less copies x ln(Epsilon_1)"},
                             {"widths", rows}};
  }
  // Names and paths may hold bytes that are not valid UTF-8. The default handler would throw on
  // them and lose the whole document; this one puts the replacement character in their place.
  // Valid non-ASCII text is written unescaped.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kelvor
