#pragma once
// The run's one pseudo-random stream and the draw forms made from it, plus the
// small numeric helpers shared by the model and the report.
//
// RandomStream reproduces the sequence of the C library's rand() on glibc
// (the additive feedback generator x[k] = x[k-31] + x[k-3], output x >> 1,
// seeded by srand through a 16807 linear congruence and 310 discarded values),
// so a seed gives the same run on every platform. It is a value: each run owns one.
#include <cstdint>
#include <vector>

namespace kelvor {

struct RandomStream {
  std::int32_t table[31];
  int front;  // index of the entry that receives the next sum
  int rear;   // index of the entry added to it
};

// Equivalent of srand(seed) on glibc.
RandomStream seedStream(unsigned int seed);

// Equivalent of rand(): a value in 0 .. 2147483647.
int nextRandom(RandomStream& stream);

// (r mod 10001) / 10000.0: one of 0, 0.0001, ..., 1.0.
double uniformFromValue(int r);
double uniformDraw(RandomStream& stream);

// Coarse part from one value, fine part from the next: in 0 .. 1.0001.
double fineUniformFromValues(int r1, int r2);
double fineUniformDraw(RandomStream& stream);

// Bounded integer draw in a .. b (callers pass a <= b); one stream value u = uniform draw.
// x = u * (b - a' + 1) + a' with a' = a - 1 when a < 0 (else a), truncated toward zero and
// clamped into a .. b. For a >= 0 each value takes about 10001 / (b - a + 1) of the draw
// values and b one more (u = 1.0). For a < 0 truncation merges -1 < x < 1 into 0, which is
// then about twice as likely as any other value (callers that need a nonzero value draw
// again); u = 0 gives a and u = 1.0 gives b.
int randomabFromUniform(int a, int b, double u);
int randomab(RandomStream& stream, int a, int b);

// First index k with u <= cumulative[k], or -1 when none reaches u.
int chooseCumulative(const double* cumulative, int count, double u);

// ln((n - 1)!) as the running sum ln 1 + ... + ln(n - 1); 0.0 for n <= 2.
double logfactorial(int n);

// logfactorial for 0 .. size - 1, bit-identical to it: the running sum is kept whole below
// kDenseLogFactorials and every kLogFactorialStep-th value above, from which a value goes
// on with the same terms in the same order (at most kLogFactorialStep - 1 logarithms), so a
// table for 10^9 letters holds 128 MB rather than 8 GB.
constexpr int kDenseLogFactorials = 1 << 16;
constexpr int kLogFactorialStep = 64;
struct LogFactorialTable {
  std::vector<double> values;  // n < kDenseLogFactorials (and n < size)
  std::vector<double> marks;   // marks[k]: the value at kDenseLogFactorials + k * kLogFactorialStep
  double operator()(int n) const {
    if (n <= 1) return 0.0;
    if (n < kDenseLogFactorials) return values[n];
    return continued(n);
  }
  double continued(int n) const;
};
LogFactorialTable makeLogFactorialTable(int size);

int arraysum(const int* values, int count);
void getValue(int* values, int value, int count);

// Comparison for qsort of doubles into ascending order.
int cmp(const void* first, const void* second);

}  // namespace kelvor
