/*
 * Turns a seed into a stream of integers, and those into uniform, bounded and table-driven
 * choices, beside log factorials and small array helpers. A stream has to come from seedStream
 * before nextRandom advances it. uniformDraw and randomab use up one value per call and
 * fineUniformDraw two, so adding or dropping a draw shifts all later ones. The forms that take
 * values or a uniform hold the arithmetic alone and leave the stream untouched.
 */
#include "data/random_draws.h"

#include <algorithm>
#include <cmath>

namespace kelvor {

RandomStream seedStream(unsigned int seed) {
  RandomStream stream{};
  // A zero word would fill the table with zeros, and their sums would stay zero for good; seeds 0
  // and 1 therefore share a stream.
  if (seed == 0) seed = 1;
  std::int32_t word = static_cast<std::int32_t>(seed);
  stream.table[0] = word;
  for (int i = 1; i < 31; ++i) {
    // table[i] = (16807 * table[i - 1]) % 2147483647 without overflowing 31 bits.
    const long hi = word / 127773;
    const long lo = word % 127773;
    // Works because 2147483647 = 16807 * 127773 + 2836. The difference can fall below zero, which
    // the next line brings back into range.
    word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    stream.table[i] = word;
  }
  // front stays 3 entries ahead of rear around the ring of 31, which fixes the two lags of the
  // generator.
  stream.front = 3;
  stream.rear = 0;
  for (int k = 0; k < 310; ++k) nextRandom(stream);
  return stream;
}

int nextRandom(RandomStream& stream) {
  // Added as unsigned so that overflow wraps modulo 2^32; the signed sum would be undefined.
  const std::uint32_t sum = static_cast<std::uint32_t>(stream.table[stream.front]) +
                            static_cast<std::uint32_t>(stream.table[stream.rear]);
  stream.table[stream.front] = static_cast<std::int32_t>(sum);
  stream.front = stream.front == 30 ? 0 : stream.front + 1;
  stream.rear = stream.rear == 30 ? 0 : stream.rear + 1;
  return static_cast<int>(sum >> 1);
}

double uniformFromValue(int r) { return (r % 10001) / 10000.0; }

double uniformDraw(RandomStream& stream) { return uniformFromValue(nextRandom(stream)); }

double fineUniformFromValues(int r1, int r2) {
  double u = (r1 % 10001) / 10000.0;
  u = u + (r2 % 10001) / 100000000.0;
  return u;
}

double fineUniformDraw(RandomStream& stream) {
  // Two statements fix which value is the coarse part; as arguments of one call their order would
  // be unspecified.
  const int r1 = nextRandom(stream);
  const int r2 = nextRandom(stream);
  return fineUniformFromValues(r1, r2);
}

int randomabFromUniform(int a, int b, double u) {
  // For a = -2, b = 2 the lowered bound is -3: u = 0.25 gives x = -1.5 and so -1, while u = 0
  // gives -3, clamped to -2.
  const int lowered = a < 0 ? a - 1 : a;
  const double x = u * (b - lowered + 1) + lowered;
  int t = static_cast<int>(x);
  if (t < a) t = a;
  if (t > b) t = b;
  return t;
}

int randomab(RandomStream& stream, int a, int b) {
  return randomabFromUniform(a, b, uniformDraw(stream));
}

int chooseCumulative(const double* cumulative, int count, double u) {
  for (int k = 0; k < count; ++k)
    if (u <= cumulative[k]) return k;
  return -1;
}

double logfactorial(int n) {
  double sum = 0.0;
  for (int i = 1; i < n; ++i) sum += std::log(static_cast<double>(i));
  return sum;
}

LogFactorialTable makeLogFactorialTable(int size) {
  LogFactorialTable table;
  const int filled = size < 2 ? 2 : size;
  table.values.assign(std::min(filled, kDenseLogFactorials), 0.0);
  if (filled > kDenseLogFactorials)
    table.marks.reserve(static_cast<std::size_t>(filled - kDenseLogFactorials) / kLogFactorialStep + 1);
  double sum = 0.0;
  for (int n = 2; n < filled; ++n) {
    sum += std::log(static_cast<double>(n - 1));
    if (n < kDenseLogFactorials)
      table.values[n] = sum;
    else if ((n - kDenseLogFactorials) % kLogFactorialStep == 0)
      table.marks.push_back(sum);
  }
  return table;
}

double LogFactorialTable::continued(int n) const {
  // For n = 65700, k is 2 and the mark stands at 65664, so 36 logarithms are added. n must be
  // below the size the table was made for, as marks ends there.
  const int k = (n - kDenseLogFactorials) / kLogFactorialStep;
  double sum = marks[k];
  for (int m = kDenseLogFactorials + k * kLogFactorialStep + 1; m <= n; ++m) sum += std::log(static_cast<double>(m - 1));
  return sum;
}

int arraysum(const int* values, int count) {
  int sum = 0;
  for (int k = 0; k < count; ++k) sum += values[k];
  return sum;
}

void getValue(int* values, int value, int count) {
  for (int k = 0; k < count; ++k) values[k] = value;
}

// Compares instead of subtracting, since a difference such as 0.2 cut to int would read as equal.
int cmp(const void* first, const void* second) {
  const double x = *static_cast<const double*>(first);
  const double y = *static_cast<const double*>(second);
  if (x > y) return 1;
  if (x < y) return -1;
  return 0;
}

}  // namespace kelvor
