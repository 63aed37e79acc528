#pragma once
// Bad input, run through the real executable: messy files, parameters at and beyond their
// ranges, paths that cannot work, runs interrupted or starved. Each case is either a sound run
// (status 0, a report) or one line on standard error, status 1, and an existing report file
// (and every optional output) left as it was. The cases are grouped by subject, a file each:
// files_test.cpp (input files), values_test.cpp (the numbers and options), paths_test.cpp
// (report and output paths), environment_test.cpp (signals, closed descriptors, limits).
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"

namespace badinput {

inline const std::string kDna =
    "ACGTTGCAATGCAATGCAAGGCTAGCTAACGTAGCTAGGATCGATTTACGCATG\n"
    "TTGCAAATGCAACCGTGCAATGCAATTTACGGATCGACTAGCTAGCATGCAGTA\n"
    "GGATCCTGCAATGCAAGTGCAACCATGGATCGATCGATTACGTAGCTAGTCAGT\n";
inline const std::string kPreviousReport = "an earlier report that must survive a refused run\n";
inline const std::string kPreviousOutput = "an earlier optional output that a refused run must not touch\n";
inline const std::string kOpenFailure = "Unable to open the file!";
inline const std::string kWrapped =
    "is followed by several sequence lines, each read as a sequence of its own; for wrapped FASTA records use --fasta";

// The nine numbers of a short, sound run: SequenceType .. RunningMode.
inline const std::vector<std::string> kNumbers = {"0", "3", "5", "3", "2", "0.5", "0.5", "20", "0"};
inline const char* const kNames[] = {"SequenceType", "SequenceNumber", "PatterWidth", "MaximumCopyNumber",
                                     "MaximumGapLength", "Epsilon_1", "Epsilon_2", "IterationNumber",
                                     "RunningMode"};

enum class Out { nothing, openFailure, report, help, usage, version };  // standard output
// What became of the report file: an earlier one left byte for byte, replaced by (or created
// with) the report, or none at all.
enum class File { untouched, report, absent };

struct Case {
  std::string name;
  std::string input;                  // in.txt, written before the run
  std::vector<std::string> arguments; // the whole command line after the program name
  int status;
  std::string error;                  // a stable part of the one stderr line; "" for none
  Out out;
  File file;
  std::function<void(const std::string& dir)> prepare = nullptr;  // extra set-up in the run folder
  std::string reportPath = "out.txt";
  int errorLines = 1;                 // lines on standard error when error is not ""
  // Optional output files written before the run: left as they were when the report file
  // is (a refusal before the run), written anew when the report is.
  std::vector<std::string> outputs = {};
  std::function<void(const std::string& dir)> verify = nullptr;  // extra checks after the run
};

// --seed=7, the input and report paths, then the numbers.
std::vector<std::string> line(std::vector<std::string> numbers, const std::string& in = "in.txt",
                              const std::string& out = "out.txt");
// kNumbers with one of them changed.
std::vector<std::string> withNumber(int index, const std::string& value);
std::vector<std::string> adding(std::vector<std::string> arguments, std::initializer_list<std::string> extra);

// A case that runs, and one that is refused before any file is touched.
Case runs(std::string name, std::string input, std::vector<std::string> arguments, std::string error = "");
Case refused(std::string name, std::string input, std::vector<std::string> arguments, std::string error,
             Out out = Out::nothing);

// Lines of standard error; the leading line end that follows the open failure's text on
// standard output does not count.
int lineCount(const std::string& text);

// Runs the case in a folder of its own and checks all it promises.
void check(const Case& c);

}  // namespace badinput
