#pragma once
// States for the move tests: one sequence after its leave-one-out estimate (a flat model,
// so every letter ratio is exactly 1 and a move's ratio is its prior times its Hastings
// factor), and random states with a real model.
#include <random>
#include <string>
#include <vector>

#include "data/sampler_state.h"
#include "model/leave_one_out.h"
#include "model/location_sampling.h"
#include "test_support.h"

inline std::string randomDna(std::mt19937& random, int length) {
  std::string line;
  for (int x = 0; x < length; ++x) line += "ATCG"[random() % 4];
  return line;
}

// Sequence 0 of the state, ready for a move: its copies out of the totals, the model
// estimated without it and the lookup tables filled.
inline void prepareMove(SamplerState& state, int i) {
  recountTotals(state);
  countSegment(state, i, -1);
  estimateLeaveOneOut(state, i);
  fillLookupTables(state);
}

inline SamplerState flatMoveState(int L, int W, int M, int G, int start, const std::vector<int>& gaps,
                                  double Epsilon_1 = 1.0, double Epsilon_2 = 1.0) {
  std::mt19937 random(L * 131 + W);
  SamplerState state = makeState({randomDna(random, L)}, W, M, G, 0, 3, Epsilon_1, Epsilon_2);
  placeSegment(state, 0, start, gaps);
  prepareMove(state, 0);
  return state;
}

// A random segment of at most M copies that fits the line of sequence j.
inline void placeRandomSegment(SamplerState& state, int j, std::mt19937& random) {
  for (;;) {
    std::vector<int> gaps(random() % state.M);
    for (int& g : gaps) g = random() % (state.G + 1);
    int extent = state.W * static_cast<int>(gaps.size() + 1);
    for (int g : gaps) extent += g;
    if (extent > state.sequenceLength[j]) continue;
    placeSegment(state, j, random() % (state.sequenceLength[j] - extent + 1), gaps);
    return;
  }
}

// Three DNA sequences with random segments and the model estimated without sequence 0.
inline SamplerState randomMoveState(std::mt19937& random, int W, int M, int G) {
  std::vector<std::string> lines;
  for (int j = 0; j < 3; ++j) lines.push_back(randomDna(random, M * (W + G) + 5 + random() % 20));
  SamplerState state = makeState(lines, W, M, G, 0, random(), 0.3 + (random() % 10) / 4.0, 0.2 + (random() % 10) / 5.0);
  for (int j = 0; j < 3; ++j) placeRandomSegment(state, j, random);
  prepareMove(state, 0);
  return state;
}

inline std::vector<int> segmentOf(const SamplerState& state, int j) {
  std::vector<int> segment{state.segmentStart[j], state.copyNumber[j]};
  for (int g = 0; g < state.M - 1; ++g) segment.push_back(gapsOf(state, j)[g]);
  return segment;
}

// Positions in the line of the copies of sequence j.
inline std::vector<int> copyPositions(const SamplerState& state, int j) {
  std::vector<int> offsets(state.copyNumber[j]);
  unitOffsets(state, j, offsets.data());
  for (int& offset : offsets) offset += state.segmentStart[j];
  return offsets;
}
