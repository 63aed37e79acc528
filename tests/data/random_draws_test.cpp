/*
 * Checks the random stream and the small numeric helpers built around it. The stream must repeat
 * the C library's rand value for value, and the draw functions must take values from it in a fixed
 * order. Each conversion from raw value to result is also tested without a stream, which lets the
 * tests walk all 10001 possible draws and compare exact counts. The log-factorial table, the qsort
 * comparison and the array helpers are held to plain reference computations.
 */
#include "data/random_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "data/run_parameters.h"

using namespace kelvor;

namespace {

// Counts the results of randomab(a, b) over the 10001 possible draw values.
std::map<int, int> randomabCounts(int a, int b) {
  // Walking every draw value instead of sampling makes the counts exact, so tests can compare them
  // with equality. The map keeps its keys sorted, so its first and last keys are the smallest and
  // largest results.
  std::map<int, int> counts;
  for (int k = 0; k <= 10000; ++k) ++counts[randomabFromUniform(a, b, uniformFromValue(k))];
  return counts;
}

// The returned pointer leads into a static object, filled once on the first call, so it stays
// valid until the program ends; a plain local would leave it dangling.
const double* fixedMoveCdf() {
  static RunParameters run = [] {
    RunParameters parameters;
    fixRunConstants(parameters);
    return parameters;
  }();
  return run.moveCdf;
}

}  // namespace

TEST(RandomStream, ReproducesTheCLibraryRand) {
  // The C library generator of this machine is the reference; seeds cover the corners of
  // the unsigned seed, 0 included (which the library treats as 1).
  for (unsigned int seed : {0u, 1u, 2u, 12345u, 1700000000u, 2147483647u, 2147483648u, 4294967295u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // srand sets one state for the whole process, so nothing else may call rand between here and
    // the end of the comparison.
    std::srand(seed);
    RandomStream stream = seedStream(seed);
    int mismatches = 0;
    // Ends after five mismatches, as a wrong start would otherwise report up to 100000 failures
    // for one seed.
    for (int draw = 0; draw < 100000 && mismatches < 5; ++draw) {
      const int expected = std::rand();
      const int got = nextRandom(stream);
      if (got != expected) {
        ++mismatches;
        ADD_FAILURE() << "draw " << draw << ": " << got << " instead of " << expected;
      }
    }
  }
}

TEST(RandomStream, IsAValueThatCopiesItsPosition) {
  RandomStream first = seedStream(99);
  // Moves off the start first, so that a copy which began again from the seed would be noticed.
  for (int k = 0; k < 40; ++k) nextRandom(first);
  RandomStream second = first;
  for (int k = 0; k < 100; ++k) ASSERT_EQ(nextRandom(first), nextRandom(second));
  // Drawing from one copy leaves the other where it was.
  RandomStream third = second;
  const int next = nextRandom(second);
  nextRandom(second);
  EXPECT_EQ(nextRandom(third), next);
}

TEST(RandomDraws, UniformTakesTheValueModulo10001) {
  struct Case { int r; double u; };
  for (const Case& t : {Case{0, 0.0}, Case{5000, 0.5}, Case{10000, 1.0}, Case{10001, 0.0}, Case{10002, 0.0001},
                        Case{30003 + 9999, 0.9999}, Case{2147483647, 8921 / 10000.0}}) {
    SCOPED_TRACE(t.r);
    // The modulus is 10001, not 10000, so that 1.0 can occur: 10000 gives 1.0 and 10001 wraps to
    // 0.0. The largest value, 2147483647, is 214726 * 10001 + 8921, which gives 0.8921.
    EXPECT_EQ(uniformFromValue(t.r), t.u);
  }
}

TEST(RandomDraws, FineUniformAddsTheSecondValueInHundredMillionths) {
  EXPECT_EQ(fineUniformFromValues(10000, 10000), 1.0 + 0.0001);
  // A coarse part of 1.0 plus any fine part above 0 passes 1.0, so code that uses a fine draw may
  // not assume an upper bound of 1.
  EXPECT_GT(fineUniformFromValues(10000, 10000), 1.0);
  EXPECT_EQ(fineUniformFromValues(0, 0), 0.0);
  EXPECT_EQ(fineUniformFromValues(10001, 1), 0.00000001);
  // The second value wraps as well: 10001 + 2500 counts as 2500, which adds 2500 / 100000000 =
  // 0.000025.
  EXPECT_EQ(fineUniformFromValues(5000, 10001 + 2500), 0.5 + 0.000025);
}

TEST(RandomDraws, DrawFormsConsumeTheStreamInOrder) {
  const unsigned int seed = 7;
  // One stream goes through the draw functions, the other is read raw: one value for uniformDraw,
  // two for fineUniformDraw and one for randomab, four a round.
  RandomStream stream = seedStream(seed), reference = seedStream(seed);
  for (int k = 0; k < 200; ++k) {
    SCOPED_TRACE("seed 7, round " + std::to_string(k));
    EXPECT_EQ(uniformDraw(stream), uniformFromValue(nextRandom(reference)));
    // The two values are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated; two nextRandom calls inside one argument list could swap
    // the coarse and fine parts.
    const int r1 = nextRandom(reference);
    const int r2 = nextRandom(reference);
    EXPECT_EQ(fineUniformDraw(stream), fineUniformFromValues(r1, r2));  // coarse part first
    EXPECT_EQ(randomab(stream, -3, 11), randomabFromUniform(-3, 11, uniformFromValue(nextRandom(reference))));
  }
  // Would differ if a draw function had taken one value too many or too few in the last round.
  EXPECT_EQ(nextRandom(stream), nextRandom(reference));
}

TEST(Randomab, CountsOverEveryDrawValue) {
  EXPECT_EQ(randomabCounts(0, 0), (std::map<int, int>{{0, 10001}}));
  EXPECT_EQ(randomabCounts(7, 7), (std::map<int, int>{{7, 10001}}));

  // Each v from 0 to 8 takes the 1000 draws from v / 10 to just below (v + 1) / 10; 3, for
  // example, takes the draw values 3000 to 3999.
  std::map<int, int> expected;
  for (int v = 0; v <= 8; ++v) expected[v] = 1000;
  expected[9] = 1001;  // u = 0.9 .. 1.0
  EXPECT_EQ(randomabCounts(0, 9), expected);
  EXPECT_EQ(randomabFromUniform(0, 9, 0.8999), 8);
  EXPECT_EQ(randomabFromUniform(0, 9, 0.9), 9);

  // With a negative lower end, x = 6u - 3 runs over -3 .. 3: -3 is raised to -2, 3 lowered
  // to 2, and truncation merges -1 < x < 1 into 0, which so gets twice the share.
  EXPECT_EQ(randomabCounts(-2, 2), (std::map<int, int>{{-2, 1667}, {-1, 1667}, {0, 3333}, {1, 1667}, {2, 1667}}));
  EXPECT_EQ(randomabFromUniform(-2, 2, 0.0), -2);
  EXPECT_EQ(randomabFromUniform(-2, 2, 1.0), 2);
}

TEST(Randomab, StaysInRangeAndReachesBothEnds) {
  struct Case { int a, b; };
  for (const Case& t : {Case{0, 1}, Case{0, 2}, Case{3, 17}, Case{0, 9999}, Case{0, 10000}, Case{0, 250000},
                        Case{-1, 0}, Case{-1, 1}, Case{-3, 3}, Case{-9, 4}, Case{-6, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(testing::Message() << "randomab(" << t.a << ", " << t.b << ")");
    const std::map<int, int> counts = randomabCounts(t.a, t.b);
    EXPECT_EQ(counts.begin()->first, t.a);
    EXPECT_EQ(counts.rbegin()->first, t.b);
    EXPECT_EQ(randomabFromUniform(t.a, t.b, 1.0), t.b);
    EXPECT_EQ(randomabFromUniform(t.a, t.b, 0.0), t.a);
    // From b - a = 10000 on there are more results than steps of u, so some results cannot occur
    // and an even share no longer applies.
    if (t.a >= 0 && t.b - t.a < 10000) {
      // n values share 10000 unit steps of u; b also takes u = 1.0.
      const double share = 10000.0 / (t.b - t.a + 1);
      for (const auto& [v, count] : counts) {
        // For randomab(3, 17), 15 values share 10000 steps: 666.7 each, and 667.7 for 17. Counts
        // are whole numbers, hence the margin of 1.
        const double expected = v == t.b ? share + 1 : share;
        EXPECT_LE(std::abs(count - expected), 1.0) << "value " << v;
      }
    }
    if (t.a < 0 && t.b > 0) {
      // b - a + 2 unit slots of x; 0 takes two of them.
      const double slot = 10000.0 / (t.b - t.a + 2);
      // For randomab(-3, 3) there are 8 slots of 1250 draws, so 0 is expected about 2500 times.
      EXPECT_LE(std::abs(counts.at(0) - 2 * slot), 2.0);
    }
  }
}

TEST(ChooseCumulative, TakesTheFirstValueTheDrawDoesNotExceed) {
  const double* moveCdf = fixedMoveCdf();
  struct Case { double u; int index; };
  for (const Case& t : {Case{0.0, 0}, Case{0.2, 0}, Case{0.2001, 1}, Case{0.4, 1}, Case{uniformFromValue(6000), 2},
                        Case{0.6001, 3}, Case{0.8, 3}, Case{0.8001, 4}, Case{1.0, 4}}) {
    SCOPED_TRACE(t.u);
    // A draw equal to an entry takes that entry: 0.2 gives index 0, and 0.2001 gives 1.
    EXPECT_EQ(chooseCumulative(moveCdf, 5, t.u), t.index);
  }
  // Over all draw values the first move takes u = 0 .. 0.2 (2001 values), each other 2000.
  std::vector<int> counts(5, 0);
  for (int k = 0; k <= 10000; ++k) ++counts[chooseCumulative(moveCdf, 5, uniformFromValue(k))];
  EXPECT_EQ(counts, (std::vector<int>{2001, 2000, 2000, 2000, 2000}));
}

TEST(ChooseCumulative, GivesMinusOneWhenNoValueReachesTheDraw) {
  const double partial[] = {0.1, 0.5, 0.7};
  EXPECT_EQ(chooseCumulative(partial, 3, 0.7), 2);
  EXPECT_EQ(chooseCumulative(partial, 3, 0.7001), -1);
  EXPECT_EQ(chooseCumulative(partial, 0, 0.0), -1);
  const double whole[] = {0.5, 1.0};
  EXPECT_EQ(chooseCumulative(whole, 2, fineUniformFromValues(10000, 1)), -1);  // a fine draw above 1
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double undefined[] = {nan, nan};
  // A comparison with NaN is false, so a table of NaN gives -1 just as a table that ends too low
  // does. A caller has to test for -1 before it uses the result as an index.
  EXPECT_EQ(chooseCumulative(undefined, 2, 0.5), -1);
}

TEST(Logfactorial, IsTheLogOfGamma) {
  // The function is log((n - 1)!), not log(n!): 3 gives log 2 and 5 gives log 24. Arguments below
  // 3, negative ones included, give 0.
  for (int n : {-5, 0, 1, 2}) EXPECT_EQ(logfactorial(n), 0.0) << n;
  EXPECT_EQ(logfactorial(3), std::log(2.0));
  EXPECT_NEAR(logfactorial(5), std::log(24.0), 1e-15);
  // A running sum of n - 1 rounded terms: relative error at most about n units in the last place.
  for (int n = 3; n <= 3000; n += (n < 100 ? 1 : 37)) {
    const double expected = std::lgamma(static_cast<double>(n));
    EXPECT_NEAR(logfactorial(n), expected, (n + 4) * std::numeric_limits<double>::epsilon() * expected) << n;
  }
}

TEST(Logfactorial, TableIsBitIdenticalToTheRunningSum) {
  const int size = 3000;
  const LogFactorialTable table = makeLogFactorialTable(size);
  // Compared exactly, without a tolerance: only then can the table stand in for logfactorial
  // without changing a single result.
  for (int n = -2; n < size; ++n) EXPECT_EQ(table(n), logfactorial(n)) << n;
  // Arguments 0 and 1 lie outside a table of size 0 and must still be answered.
  const LogFactorialTable tiny = makeLogFactorialTable(0);
  EXPECT_EQ(tiny(0), 0.0);
  EXPECT_EQ(tiny(1), 0.0);
  // Past the dense part: every value, at the kept marks and between them, is the running sum.
  const int longer = kDenseLogFactorials + 5 * kLogFactorialStep + 7;
  const LogFactorialTable table2 = makeLogFactorialTable(longer);
  EXPECT_LT(table2.values.size() + table2.marks.size(), static_cast<std::size_t>(kDenseLogFactorials + 10));
  double sum = 0.0;
  for (int n = 2; n < longer; ++n) {
    // Carries the sum along, adding log(n - 1) at each n, so the loop need not build every sum
    // anew from its first term.
    sum += std::log(static_cast<double>(n - 1));
    ASSERT_EQ(table2(n), sum) << n;
  }
  EXPECT_EQ(table2(longer - 1), logfactorial(longer - 1));
}

TEST(Cmp, OrdersDoublesForQsort) {
  const double low = 1.5, high = 2.5, same = 2.5;
  EXPECT_EQ(cmp(&low, &high), -1);
  EXPECT_EQ(cmp(&high, &low), 1);
  EXPECT_EQ(cmp(&high, &same), 0);
  const double zero = 0.0, negativeZero = -0.0;
  // The two zeros differ in their sign bit but compare equal, so cmp must not order them.
  EXPECT_EQ(cmp(&zero, &negativeZero), 0);

  double three[] = {3, 1, 2};
  std::qsort(three, 3, sizeof(double), cmp);
  EXPECT_EQ(std::vector<double>(three, three + 3), (std::vector<double>{1, 2, 3}));

  std::mt19937 generator(5);
  std::uniform_int_distribution<int> value(-50, 50);  // many ties
  std::vector<double> scores(2000);
  for (double& score : scores) score = value(generator) / 4.0;
  std::vector<double> sorted = scores;
  std::sort(sorted.begin(), sorted.end());
  std::qsort(scores.data(), scores.size(), sizeof(double), cmp);
  // Neither sort promises to keep ties in order, but equal scores here are the same value, so the
  // sorted lists must still match.
  EXPECT_EQ(scores, sorted);
}

TEST(ArrayHelpers, SumAndFillRespectTheCount) {
  int values[] = {4, -1, 7, 100};
  EXPECT_EQ(arraysum(values, 0), 0);
  EXPECT_EQ(arraysum(values, 3), 10);
  // The arguments are array, value, count. A count of 0 writes nothing, and the 100 behind the
  // count of 3 below would show a write too far.
  getValue(values, 9, 0);
  EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{4, -1, 7, 100}));
  getValue(values, -1, 3);
  EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{-1, -1, -1, 100}));
}
