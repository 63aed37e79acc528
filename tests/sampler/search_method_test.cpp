#include "sampler/search_method.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/option_table.h"
#include "test_support.h"

// Row m is SearchMode m; names are unique and what --search takes and completes; a method that
// is not the strongest names the one a warning suggests.
TEST(SearchMethods, RowsKeepTheirInvariants) {
  std::set<std::string> names;
  std::string words;
  for (int m = 0; m < kSearchModes; ++m) {
    const SearchMethod& method = kSearchMethods[m];
    SCOPED_TRACE(method.name);
    EXPECT_EQ(static_cast<int>(method.mode), m);
    EXPECT_EQ(&searchMethod(method.mode), &method);
    EXPECT_EQ(searchMethodNamed(method.name), &method);
    EXPECT_TRUE(names.insert(method.name).second);
    EXPECT_NE(method.start, nullptr);
    EXPECT_NE(method.step, nullptr);
    EXPECT_GE(method.costFactor, 1.0);
    if (method.strongerSearch != nullptr) {
      const std::string stronger = method.strongerSearch;
      ASSERT_EQ(stronger.rfind("--search=", 0), 0u) << stronger;
      const SearchMethod* other = searchMethodNamed(stronger.substr(9));
      ASSERT_NE(other, nullptr) << stronger;
      EXPECT_GT(other->costFactor, method.costFactor);
    }
    words += m == 0 ? "" : " ";
    words += method.name;
  }
  EXPECT_EQ(searchMethodNamed("fast"), nullptr);
  EXPECT_EQ(searchMethodNames(), "plain or thorough");
  EXPECT_EQ(optionRow("--search")->words, words) << "the completion offers every method";
}

// A chain of each method starts as its row says, after the same draws as a plain chain: the
// same stream, and for plain the very state of makeChain.
TEST(SearchMethods, AChainStartsAsItsRowSays) {
  const Chain plain = testChain({"ACGTTGCAATGCAATGCAATGCAAGGCTAG", "TTGCAATGCAATGCAACCGTAGCTAGGA"}, 5, 6, 2);
  for (int m = 0; m < kSearchModes; ++m) {
    const SearchMethod& method = kSearchMethods[m];
    SCOPED_TRACE(method.name);
    Chain byHand = makeChain(plain.data, 1, StartKernel::scalar);
    method.start(byHand, 0);
    const Chain made = makeSearchChain(plain.data, 1, StartKernel::scalar, method.mode, 0);
    EXPECT_EQ(made.search, method.mode);
    EXPECT_EQ(made.state.segmentStart, byHand.state.segmentStart);
    EXPECT_EQ(made.state.copyNumber, byHand.state.copyNumber);
    EXPECT_TRUE(sameStream(made.state.stream, plain.state.stream));
  }
  EXPECT_EQ(makeSearchChain(plain.data, 1, StartKernel::scalar, SearchMode::plain, 3).state.segmentStart,
            plain.state.segmentStart);
  EXPECT_NE(makeSearchChain(plain.data, 1, StartKernel::scalar, SearchMode::thorough, 0).state.copyNumber,
            plain.state.copyNumber)
      << "the planted TGCAA runs give the thorough start more than one copy";
}
