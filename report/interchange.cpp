#include "report/interchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "data/alphabet.h"
#include "data/random_draws.h"
#include "data/run_error.h"
#include "data/segment.h"
#include "driver/command_line.h"

namespace {

const char* const kMoveNames[6] = {"addCopyAtEnd",   "removeLastCopy",  "shiftCopyBlock",
                                   "addCopyAtStart", "removeFirstCopy", "phaseShift"};

// 0-based offset just past the last copy of sequence j's best segment.
int segmentEnd(const SamplerState& state, int j) {
  const int last = getUnitPosition(bestGapsOf(state, j), state.M - 1, state.bestCopyNumber[j], state.W);
  return state.bestSegmentStart[j] + last + state.W;
}

std::string consensusText(const SamplerState& state, const ReportData& report) {
  std::string text;
  for (int letter : report.consensus) text += letterName(letter, state.parameters.SequenceType);
  return text;
}

// Shortest text that reads back as the same double; "." for a value that is not finite.
std::string gffNumber(double value) {
  if (!std::isfinite(value)) return ".";
  char text[32];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// "1.0.0" of the version line "KELVOR 1.0.0".
std::string versionNumber() {
  std::string text = versionText();
  text = text.substr(text.find(' ') + 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string general6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string percentEscape(unsigned char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02X", c);
  return text;
}

}  // namespace

void writeInterchangeFiles(const SamplerState& state, const ReportData& report, const SequenceFile& input,
                           const RunOptions& options, unsigned int seed) {
  // A file that fails does not keep the others from being written.
  std::string failures;
  const auto attempt = [&failures](const std::string& path, const std::string& what, auto&& text) {
    if (path.empty()) return;
    try {
      writeTextFile(path, what, text());
    } catch (const RunError& error) {
      failures += (failures.empty() ? "" : "; ") + std::string(error.what());
    }
  };
  attempt(options.bedPath, "BED file", [&] { return bedText(state, report, input); });
  attempt(options.gff3Path, "GFF3 file", [&] { return gff3Text(state, report, input); });
  attempt(options.memePath, "MEME motif file", [&] { return memeText(state, report); });
  attempt(options.jsonPath, "JSON file", [&] { return jsonText(state, report, input, options, seed); });
  if (!failures.empty()) throw RunError(failures);
}

double bestUnitLogOdds(const ReportData& report, int A, int W) {
  double best = 0.0;
  for (int p = 0; p < W; ++p) {
    double column = std::log(report.motifMatrix[p] / report.background[0]);
    for (int a = 1; a < A; ++a)
      column = std::max(column, std::log(report.motifMatrix[a * W + p] / report.background[a]));
    best += column;
  }
  return best;
}

int bedScore(double s, double best) {
  if (!(s > 0.0) || !(best > 0.0)) return 0;
  return static_cast<int>(std::min(1000.0, std::round(1000.0 * s / best)));
}

std::string bedText(const SamplerState& state, const ReportData& report, const SequenceFile& input) {
  const double best = bestUnitLogOdds(report, state.A, state.W);
  std::ostringstream text;
  for (const CopyRecord& copy : report.copies)
    text << input.names[copy.sequence] << '\t' << copy.offset << '\t' << copy.offset + state.W << "\tunit"
         << copy.copy << '\t' << bedScore(copy.score, best) << "\t+\n";
  return text.str();
}

std::string gff3Seqid(const std::string& name) {
  static const std::string allowed = ".:^*$@!+_?|-";
  std::string escaped;
  for (std::size_t x = 0; x < name.size(); ++x) {
    const unsigned char c = static_cast<unsigned char>(name[x]);
    const bool plain = (std::isalnum(c) && c < 128) || allowed.find(static_cast<char>(c)) != std::string::npos;
    escaped += plain ? std::string(1, static_cast<char>(c)) : percentEscape(c);
  }
  return escaped;
}

std::string gff3Value(const std::string& value) {
  std::string escaped;
  for (char x : value) {
    const unsigned char c = static_cast<unsigned char>(x);
    const bool plain = c >= 0x20 && c < 0x7f && std::strchr(";=&,%", c) == nullptr;
    escaped += plain ? std::string(1, x) : percentEscape(c);
  }
  return escaped;
}

std::string gff3Text(const SamplerState& state, const ReportData& report, const SequenceFile& input) {
  std::ostringstream text;
  text << "##gff-version 3\n";
  std::map<std::string, int> regions;  // one ##sequence-region per name, the longest record's length
  std::vector<std::string> order;
  for (int j = 0; j < state.N; ++j) {
    const std::string seqid = gff3Seqid(input.names[j]);
    if (regions.emplace(seqid, state.sequenceLength[j]).second) order.push_back(seqid);
    regions[seqid] = std::max(regions[seqid], state.sequenceLength[j]);
  }
  for (const std::string& seqid : order) text << "##sequence-region " << seqid << " 1 " << regions[seqid] << "\n";
  const std::string unitAttributes =
      ";unit_width=" + std::to_string(state.W) + ";consensus=" + gff3Value(consensusText(state, report));
  std::size_t next = 0;
  for (int j = 0; j < state.N; ++j) {
    const std::string seqid = gff3Seqid(input.names[j]);
    const std::string id = "repeat" + std::to_string(j + 1);
    text << seqid << "\tKELVOR\ttandem_repeat\t" << state.bestSegmentStart[j] + 1 << '\t' << segmentEnd(state, j)
         << "\t.\t+\t.\tID=" << id << ";Name=" << gff3Value(input.names[j])
         << ";copy_number=" << state.bestCopyNumber[j] << unitAttributes << "\n";
    for (; next < report.copies.size() && report.copies[next].sequence == j; ++next) {
      const CopyRecord& copy = report.copies[next];
      text << seqid << "\tKELVOR\trepeat_unit\t" << copy.offset + 1 << '\t' << copy.offset + state.W << '\t'
           << gffNumber(copy.score) << "\t+\t.\tID=" << id << ".unit" << copy.copy << ";Parent=" << id
           << ";copy=" << copy.copy << unitAttributes << ";log_odds=" << gffNumber(copy.score)
           << ";p_value=" << general6(copy.pValue / 100.0) << "\n";
    }
  }
  return text.str();
}

std::string memeText(const SamplerState& state, const ReportData& report) {
  const int A = state.A, W = state.W, type = state.parameters.SequenceType;
  std::vector<int> letters(A);  // internal letter numbers in alphabetical order of their names
  for (int a = 0; a < A; ++a) letters[a] = a;
  std::sort(letters.begin(), letters.end(),
            [type](int x, int y) { return letterName(x, type) < letterName(y, type); });
  std::ostringstream text;
  text << "MEME version 4\n\nALPHABET= ";
  for (int a : letters) text << letterName(a, type);
  text << "\n\n";
  if (A == kDnaSize) text << "strands: +\n\n";
  double backgroundSum = 0.0;
  for (int a = 0; a < A; ++a) backgroundSum += report.background[a];
  text << "Background letter frequencies\n";
  for (int k = 0; k < A; ++k)
    text << (k == 0 ? "" : " ") << letterName(letters[k], type) << ' '
         << fixed6(report.background[letters[k]] / backgroundSum);
  text << "\n\nMOTIF " << consensusText(state, report) << " KELVOR\n";
  text << "letter-probability matrix: alength= " << A << " w= " << W
       << " nsites= " << arraysum(state.bestCopyNumber.data(), state.N) << " E= 0\n";
  for (int p = 0; p < W; ++p) {
    double columnSum = 0.0;
    for (int a = 0; a < A; ++a) columnSum += report.motifMatrix[a * W + p];
    for (int a : letters) text << ' ' << fixed6(report.motifMatrix[a * W + p] / columnSum);
    text << "\n";
  }
  return text.str();
}

std::string jsonText(const SamplerState& state, const ReportData& report, const SequenceFile& input,
                     const RunOptions& options, unsigned int seed) {
  using Json = nlohmann::ordered_json;
  const RunParameters& run = state.parameters;
  const int A = state.A, W = state.W;
  const auto number = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
  Json letters = Json::array();
  for (int a = 0; a < A; ++a) letters.push_back(std::string(1, letterName(a, run.SequenceType)));

  Json document;
  document["program"] = {{"name", "KELVOR"}, {"version", versionNumber()}};
  Json sequences = Json::array();
  for (int j = 0; j < state.N; ++j)
    sequences.push_back({{"sequence", j + 1}, {"name", input.names[j]}, {"length", state.sequenceLength[j]}});
  document["input"] = {{"path", run.InputFilePath}, {"format", options.fasta ? "fasta" : "lines"},
                       {"sequences", sequences}};
  document["parameters"] = {{"SequenceType", run.SequenceType}, {"alphabet", A == kDnaSize ? "DNA" : "protein"},
                            {"SequenceNumber", run.SequenceNumber}, {"PatterWidth", run.PatterWidth},
                            {"MaximumCopyNumber", run.MaximumCopyNumber}, {"MaximumGapLength", run.MaximumGapLength},
                            {"Epsilon_1", run.Epsilon_1}, {"Epsilon_2", run.Epsilon_2},
                            {"IterationNumber", run.IterationNumber}, {"RunningMode", run.RunningMode},
                            {"temperature", run.temperature}, {"seed", seed}};
  Json segments = Json::array();
  for (int j = 0; j < state.N; ++j) {
    Json gaps = Json::array();
    const int* g = bestGapsOf(state, j);
    for (int k = 0; k < state.M - 1; ++k)
      if (g[k] != -1) gaps.push_back(g[k]);
    segments.push_back({{"sequence", j + 1}, {"name", input.names[j]}, {"start", state.bestSegmentStart[j] + 1},
                        {"end", segmentEnd(state, j)}, {"copyNumber", state.bestCopyNumber[j]}, {"gaps", gaps}});
  }
  document["segments"] = segments;
  Json matrix = Json::array();
  for (int a = 0; a < A; ++a) {
    Json row = Json::array();
    for (int p = 0; p < W; ++p) row.push_back(number(report.motifMatrix[a * W + p]));
    matrix.push_back(row);
  }
  document["motif"] = {{"width", W}, {"letters", letters}, {"matrixPercent", matrix},
                       {"consensus", consensusText(state, report)}};
  Json background = Json::array();
  for (int a = 0; a < A; ++a) background.push_back(number(report.background[a]));
  document["background"] = {{"letters", letters}, {"percent", background}};
  Json moves = Json::array();
  for (int m = 0; m < 6; ++m)
    moves.push_back({{"move", kMoveNames[m]}, {"tried", state.moveTried[m]}, {"accepted", state.moveAccepted[m]},
                     {"acceptanceRatePercent", number(report.rates[m])}});
  document["statistics"] = {{"runtimeSeconds", number(report.runtime)},
                            {"maxLogPosterior", number(state.maxLogPosterior)},
                            {"informationPerParameter", number(state.informationPerParameter)},
                            {"moves", moves}};
  Json copies = Json::array();
  for (const CopyRecord& copy : report.copies)
    copies.push_back({{"sequence", copy.sequence + 1}, {"name", input.names[copy.sequence]}, {"copy", copy.copy},
                      {"start", copy.offset + 1}, {"end", copy.offset + W}, {"letters", copy.letters},
                      {"logOdds", number(copy.score)}, {"pValuePercent", number(copy.pValue)}});
  document["randomUnits"] = randomScoreCount;
  document["copies"] = copies;
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
