#pragma once
// Shared fixtures: small states built by hand, whole runs of the real executable.
#include <string>
#include <vector>

#include "data/sampler_state.h"

// A state over the given lines, all parameters but the lines given here.
SamplerState makeState(const std::vector<std::string>& lines, int W, int M, int G, int SequenceType = 0,
                       unsigned int seed = 1, double Epsilon_1 = 0.5, double Epsilon_2 = 0.5);

// Checks the segment invariants of every sequence; returns "" or what is broken.
std::string segmentInvariantViolation(const SamplerState& state);

struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the built KELVOR with arguments (shell-quoted here) in directory dir.
ProcessResult runKelvor(const std::vector<std::string>& arguments, const std::string& dir = ".");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
std::string temporaryDirectory();

// Sets sequence j's segment to start at `start` with the given gaps in use (the rest -1)
// and recounts the running totals of the whole state.
void placeSegment(SamplerState& state, int j, int start, const std::vector<int>& gaps);

// Recomputes columnTotals, totalCopies and totalGaps from the segments, from scratch.
void recountTotals(SamplerState& state);

// A stream whose next values are exactly `values` (at most 28, each in 0 .. 2^31 - 1),
// followed by further values from the stream seeded with `padSeed`.
RandomStream scriptedStream(const std::vector<int>& values, unsigned int padSeed = 7);

// The stream after `draws` more values.
RandomStream advancedStream(RandomStream stream, int draws);

// True when both streams give the same next values.
bool sameStream(RandomStream first, RandomStream second);

// A stream value r whose uniform draw (r mod 10001) / 10000 gives randomab(a, b) == value.
int valueForRandomab(int a, int b, int value);

// One gzip member holding text, as gzip(1) writes it.
std::string gzipMember(const std::string& text);
