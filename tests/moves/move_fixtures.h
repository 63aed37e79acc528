#pragma once
// States for the move tests: one sequence after its leave-one-out estimate (a flat model,
// so every letter ratio is exactly 1 and a move's ratio is its prior times its Hastings
// factor), and random states with a real model.
#include <random>
#include <string>
#include <vector>

#include "model/chain.h"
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
inline void prepareMove(Chain& chain, int i) {
  recountTotals(chain);
  countSegment(*chain.data, chain.state, i, -1);
  estimateLeaveOneOut(*chain.data, chain.state, i);
  fillLookupTables(*chain.data, chain.state.model, chain.work);
}

inline Chain flatMoveState(int L, int W, int M, int G, int start, const std::vector<int>& gaps,
                                  double Epsilon_1 = 1.0, double Epsilon_2 = 1.0) {
  std::mt19937 random(L * 131 + W);
  Chain chain = testChain({randomDna(random, L)}, W, M, G, 0, 3, Epsilon_1, Epsilon_2);
  placeSegment(chain, 0, start, gaps);
  prepareMove(chain, 0);
  return chain;
}

// A random segment of at most M copies that fits the line of sequence j.
inline void placeRandomSegment(Chain& chain, int j, std::mt19937& random) {
  for (;;) {
    std::vector<int> gaps(random() % chain.data->M);
    for (int& g : gaps) g = random() % (chain.data->G + 1);
    int extent = chain.data->W * static_cast<int>(gaps.size() + 1);
    for (int g : gaps) extent += g;
    if (extent > chain.data->sequenceLength[j]) continue;
    placeSegment(chain, j, random() % (chain.data->sequenceLength[j] - extent + 1), gaps);
    return;
  }
}

// N random lines of 40 to 99 letters (a letter outside the alphabet among them), W of 3 to 5,
// M = 5, G = 3, a random segment in each.
inline Chain randomLinesChain(std::mt19937& random, int N, int SequenceType) {
  const std::string letters = SequenceType == 1 ? "ACDEFGHIKLMNPQRSTVWYX" : "ATCGATCGN";
  std::vector<std::string> lines;
  for (int j = 0; j < N; ++j) {
    std::string line;
    const int length = 40 + random() % 60;
    for (int x = 0; x < length; ++x) line += letters[random() % letters.size()];
    lines.push_back(line);
  }
  Chain chain = testChain(lines, 3 + random() % 3, 5, 3, SequenceType, random());
  for (int j = 0; j < N; ++j) placeRandomSegment(chain, j, random);
  return chain;
}

// Three DNA sequences with random segments and the model estimated without sequence 0.
inline Chain randomMoveState(std::mt19937& random, int W, int M, int G) {
  std::vector<std::string> lines;
  for (int j = 0; j < 3; ++j) lines.push_back(randomDna(random, M * (W + G) + 5 + random() % 20));
  Chain chain = testChain(lines, W, M, G, 0, random(), 0.3 + (random() % 10) / 4.0, 0.2 + (random() % 10) / 5.0);
  for (int j = 0; j < 3; ++j) placeRandomSegment(chain, j, random);
  prepareMove(chain, 0);
  return chain;
}

// Positions in the line of the copies of sequence j.
inline std::vector<int> copyPositions(const Chain& chain, int j) {
  std::vector<int> offsets(chain.state.copyNumber[j]);
  unitOffsets(*chain.data, chain.state, j, offsets.data());
  for (int& offset : offsets) offset += chain.state.segmentStart[j];
  return offsets;
}
