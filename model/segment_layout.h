#pragma once
// The layout of one whole-segment update (model/segment_update.h), apart so that the chain's
// scratch can keep the layout its pass was summed on.
namespace kelvor {

// How the update lays out sequence i: positions P = length - W + 1, the longest gap that can
// occur G, the context C = W + G, the copy budget min(M, gap entries + 1) and whether it
// binds (fewer than the copies that fit); layered (asked for and binding): K = the budget,
// K + 1 layers, the first zero; else one layer and K the copies that fit. Then the block
// length B, the blocks, the entries per layer field (B + C), and whether the gaps take the
// blocked sums.
struct SegmentLayout {
  int W = 0, P = 0, G = 0, C = 0;
  int budget = 0;
  bool binds = false;
  bool bounded = false;
  int K = 0;
  int slots = 1;
  int B = 0, blocks = 0, stride = 0;
  bool longGaps = false;
  bool operator==(const SegmentLayout&) const = default;
};

}  // namespace kelvor
