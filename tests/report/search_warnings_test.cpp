// The unsettled warning's rule: the best state found by one chain only.
#include "report/search_warnings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelvor;

namespace {

// Makes one chain per score, in the given order, with seeds counting up from 1.
std::vector<ChainLine> chainsScoring(const std::vector<double>& best) {
  std::vector<ChainLine> chains;
  unsigned int seed = 1;
  for (double score : best) chains.push_back({seed++, score});
  return chains;
}

}  // namespace

// With a best of -100, a chain at -103 still counts and one at -103.0000001 does not, so the
// spread is 3 with its end included.
TEST(UnsettledWarning, CountsTheChainsWithinTheSpreadOfTheBest) {
  struct Case {
    const char* what;
    std::vector<double> best;
    int near;
  };
  for (const Case& c : std::vector<Case>{
           {"all four on the best", {-100.0, -100.0, -100.0, -100.0}, 4},
           {"two near, two far: found twice", {-130.0, -100.0, -102.5, -140.0}, 2},
           {"exactly the spread below counts", {-100.0, -103.0, -200.0}, 2},
           {"just beyond it does not", {-100.0, -103.0000001, -200.0}, 1},
           {"the best alone, whichever chain", {-120.0, -110.0, -100.0, -115.0}, 1},
           {"two chains, far apart", {-100.0, -150.0}, 1},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chainsNearTheBest(chainsScoring(c.best)), c.near);
    // The cases hold counts of both 1 and 2, so this passes only while kChainsThatSettle is 2.
    EXPECT_EQ(chainsNearTheBest(chainsScoring(c.best)) < kChainsThatSettle, c.near < 2);
  }
}
