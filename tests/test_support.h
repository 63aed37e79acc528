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
