// NaN, infinity and warm-up behaviour of every rolling kernel and script
// function, pinned bar by bar so that a change of window kernel cannot change
// a result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expect_values.h"
#include "indicators/indicator_kernels.h"
#include "indicators/script_indicators.h"
#include "series/large_buffers.h"

namespace quorvel::indicators {
namespace {

// Each ordering comparison with NaN is false. An extreme seeded with NaN is therefore never
// replaced, and a NaN met later in a window is passed over; the expected tables below rest on both
// effects.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// NaN at bars 1, 5 and 6: windows of 3 see a NaN first, last and in the middle.
const Series kHigh = {6, NaN, 8, 4, 10, NaN, NaN, 5, 7, 9, 4, 11};
const Series kLow = {4, 3, NaN, 1, 8, NaN, 2, NaN, 5, 7, 2, 9};
const Series kClose = {5, 4, 7, 2, 9, NaN, 3, 4, 6, 8, 3, 10};
const Series kInfinite = {5, 6, Inf, 2, 9, 4, -Inf, 4, 6, 8};

// One table line: a deferred call and the value expected at each bar. Holding the call as a
// function lets it run inside the loop, under the trace that names its row.
struct Row {
  std::string name;
  std::function<Series()> compute;
  Series expected;
};

// Rolling kernels shorten the window at the start, while the script functions give NaN until n
// bars exist: at bar 0 RollingHighest 3 gives 6 and HHV 3 gives NaN. With n 20 over 12 bars, HHV
// is NaN throughout, whereas RollingLowest still answers.
TEST(WindowNaNTableTest, EveryRollingFunctionKeepsItsNaNAndWarmUpRules) {
  // Highest of 3 over kHigh: bar 2 sees 6, NaN, 8 and gives 8; bar 3 sees NaN, 8, 4 and stays NaN.
  // MA and BOLL recover once a NaN leaves the window: MA 3 at bar 8 is (3 + 4 + 6) / 3. In KDJ a
  // NaN range counts as 50, so K at bar 3 is (60.83 + 50) / 2 = 55.42, but the NaN close at bar 5
  // sticks in the recursion. ComputeKdj takes close, low, high; script::KDJ takes high, low,
  // close. CCI gives 0, not NaN, for a full window holding a NaN.
  const std::vector<Row> rows = {
      {"RollingHighest 3",
       [] { return RollingHighest(kHigh, 3); },
       {6, 6, 8, NaN, 10, 10, 10, NaN, NaN, 9, 9, 11}},
      {"RollingLowest 3", [] { return RollingLowest(kLow, 3); }, {4, 3, 3, 1, NaN, 1, 2, NaN, 2, NaN, 2, 2}},
      {"RollingHighest 1",
       [] { return RollingHighest(kHigh, 1); },
       {6, NaN, 8, 4, 10, NaN, NaN, 5, 7, 9, 4, 11}},
      {"RollingLowest 20", [] { return RollingLowest(kLow, 20); }, {4, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"RollingHighest infinite",
       [] { return RollingHighest(kInfinite, 3); },
       {5, 6, Inf, Inf, Inf, 9, 9, 4, 6, 8}},
      {"RollingLowest infinite",
       [] { return RollingLowest(kInfinite, 3); },
       {5, 5, 5, 2, 2, 2, -Inf, -Inf, -Inf, 4}},
      {"ComputeKdj K",
       [] { return ComputeKdj(kClose, kLow, kHigh, 3, 2, 2).k; },
       {50, 41.666666666666664, 60.833333333333329, 55.416666666666664, 52.708333333333329, NaN, NaN, NaN,
        NaN, NaN, NaN, NaN}},
      {"ComputeKdj J",
       [] { return ComputeKdj(kClose, kLow, kHigh, 3, 2, 2).j; },
       {50, 33.333333333333343, 75.833333333333343, 57.5, 51.041666666666671, NaN, NaN, NaN, NaN, NaN, NaN,
        NaN}},
      {"HHV 3",
       [] { return script::HHV(kHigh, 3).value(); },
       {NaN, NaN, 8, NaN, 10, 10, 10, NaN, NaN, 9, 9, 11}},
      {"LLV 3", [] { return script::LLV(kLow, 3).value(); }, {NaN, NaN, 3, 1, NaN, 1, 2, NaN, 2, NaN, 2, 2}},
      {"HHV 20",
       [] { return script::HHV(kHigh, 20).value(); },
       {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"MA 3",
       [] { return script::MA(kClose, 3).value(); },
       {NaN, NaN, 5.333333333333333, 4.333333333333333, 6, NaN, NaN, NaN, 4.333333333333333, 6,
        5.666666666666667, 7}},
      {"MA 1", [] { return script::MA(kClose, 1).value(); }, {5, 4, 7, 2, 9, NaN, 3, 4, 6, 8, 3, 10}},
      {"MA infinite",
       [] { return script::MA(kInfinite, 2).value(); },
       {NaN, 5.5, Inf, Inf, 5.5, 6.5, -Inf, -Inf, 5, 7}},
      {"BOLL upper",
       [] { return script::BOLL(kClose, 3, 2.0).value().upper; },
       {NaN, NaN, 8.3883837966372266, 9.3665562901804993, 13.211102550927979, NaN, NaN, NaN,
        7.3883837966372266, 10, 10.699889623513833, 14.211102550927979}},
      {"BOLL middle",
       [] { return script::BOLL(kClose, 3, 2.0).value().middle; },
       {NaN, NaN, 5.333333333333333, 4.333333333333333, 6, NaN, NaN, NaN, 4.333333333333333, 6,
        5.666666666666667, 7}},
      {"BOLL lower",
       [] { return script::BOLL(kClose, 3, 2.0).value().lower; },
       {NaN, NaN, 2.27828287002944, -0.69988962351383321, -1.2111025509279782, NaN, NaN, NaN,
        1.27828287002944, 2, 0.63344370981950071, -0.21110255092797825}},
      {"BOLL n 1",
       [] { return script::BOLL(kClose, 1, 2.0).value().upper; },
       {5, 4, 7, 2, 9, NaN, 3, 4, 6, 8, 3, 10}},
      {"BOLL infinite middle",
       [] { return script::BOLL(kInfinite, 2, 2.0).value().middle; },
       {NaN, 5.5, Inf, Inf, 5.5, 6.5, -Inf, -Inf, 5, 7}},
      {"BOLL infinite upper",
       [] { return script::BOLL(kInfinite, 2, 2.0).value().upper; },
       {NaN, 6.9142135623730949, NaN, NaN, 15.399494936611665, 13.571067811865476, NaN, NaN,
        7.8284271247461898, 9.8284271247461898}},
      {"KDJ K",
       [] { return script::KDJ(kHigh, kLow, kClose, 3, 2, 2).value().k; },
       {50, 41.666666666666664, 60.833333333333329, 55.416666666666664, 52.708333333333329, NaN, NaN, NaN,
        NaN, NaN, NaN, NaN}},
      {"KDJ J",
       [] { return script::KDJ(kHigh, kLow, kClose, 3, 2, 2).value().j; },
       {50, 33.333333333333343, 75.833333333333343, 57.5, 51.041666666666671, NaN, NaN, NaN, NaN, NaN, NaN,
        NaN}},
      {"SKD K",
       [] { return script::SKD(kHigh, kLow, kClose, 3, 2).value().k; },
       {NaN, NaN, 80, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"SKD D",
       [] { return script::SKD(kHigh, kLow, kClose, 3, 2).value().d; },
       {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"LWR",
       [] { return script::LWR(kHigh, kLow, kClose, 3).value(); },
       {NaN, NaN, 20, NaN, NaN, NaN, 87.5, NaN, NaN, NaN, 85.714285714285708, 11.111111111111111}},
      {"RSV",
       [] { return script::RSV(kHigh, kLow, kClose, 3).value(); },
       {NaN, NaN, 80, NaN, NaN, NaN, 12.5, NaN, NaN, NaN, 14.285714285714285, 88.888888888888886}},
      {"CCI",
       [] { return script::CCI(kHigh, kLow, kClose, 3).value(); },
       {NaN, NaN, 0, 0, 0, 0, 0, 0, 0, 0, -100.00000000000001, 75.000000000000014}},
  };
  // The trace puts the row's name into a failure message, since all rows share one comparison. The
  // tolerance absorbs rounding in averages and deviations.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Series actual = row.compute();
    quorvel::series::testing::ExpectValues(actual, row.expected, 1e-9);
  }
}

}  // namespace
}  // namespace quorvel::indicators

namespace quorvel::indicators {
namespace {

// The one-pass kernels against a plain scan of every window, on random series
// with NaN, infinities and ties, for short, equal and longer-than-series windows.
TEST(WindowNaNTableTest, KernelsMatchAPlainScanOfEveryWindow) {
  // A fixed seed repeats the same series on each run with the same standard library. The
  // distribution's output may differ between libraries, which does no harm because the expected
  // values are computed from the series itself.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 19);
  for (int trial = 0; trial < 200; ++trial) {
    // Lengths run from 1 to 37, so a series is never empty and the window of 40 is longer than
    // each of them.
    Series values(static_cast<std::size_t>(1 + trial % 37));
    for (double& v : values) {
      const int r = pick(rng);
      // Three draws in twenty give NaN or an infinity. The others fold into 0 to 5, a range narrow
      // enough that equal values often share a window.
      v = r == 0 ? NaN : r == 1 ? Inf : r == 2 ? -Inf : static_cast<double>(r % 6);
    }
    for (int n : {1, 2, 3, 5, 8, 40}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n);
      // The scan the kernels replaced: start from the first element, take only strictly better ones.
      Series highest(values.size()), lowest(values.size());
      for (std::size_t bar = 0; bar < values.size(); ++bar) {
        // Comparing before subtracting keeps the unsigned index from wrapping during warm-up. With
        // n 3, bar 1 starts at 0 and bar 4 starts at 2.
        const std::size_t first = bar + 1 > static_cast<std::size_t>(n) ? bar + 1 - n : 0;
        highest[bar] = lowest[bar] = values[first];
        for (std::size_t k = first + 1; k <= bar; ++k) {
          if (values[k] > highest[bar]) highest[bar] = values[k];
          if (values[k] < lowest[bar]) lowest[bar] = values[k];
        }
      }
      // Tolerance 0 is right here: a highest or lowest is a copy of an input, so no rounding can
      // excuse a difference.
      series::testing::ExpectValues(RollingHighest(values, n), highest, 0);
      series::testing::ExpectValues(RollingLowest(values, n), lowest, 0);
    }
  }
}

}  // namespace
}  // namespace quorvel::indicators

namespace quorvel::indicators {
namespace {

// Running sums over a long history of prices in the thousands stay within 1e-9
// of a two-pass sum of each window.
TEST(WindowNaNTableTest, RunningSumsStayExactOverLongHistories) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> step(0.0, 4.0);
  Series close(200000);
  double price = 3000.0;
  // A random walk: each bar stores the price after its step, so values drift and rounding errors
  // in a running sum have 200000 bars to build up.
  for (double& v : close) v = price += step(rng);
  for (int n : {2, 20, 250}) {
    SCOPED_TRACE(::testing::Message() << "n " << n);
    const auto boll = script::BOLL(close, n, 2.0).value();
    const auto ma = script::MA(close, n).value();
    // Starts at the first full window and samples about 200 bars per n, since summing each window
    // afresh at each bar would be slow for n 250.
    for (std::size_t bar = static_cast<std::size_t>(n) - 1; bar < close.size(); bar += 997) {
      double sum = 0.0;
      // The bar is at least n - 1, so the unsigned start cannot drop below 0: n 20 at bar 19
      // starts at 0.
      for (std::size_t k = bar + 1 - n; k <= bar; ++k) sum += close[k];
      const double mean = sum / n;
      double squares = 0.0;
      // Squaring distances from the mean keeps the terms small. Subtracting sums of raw squares,
      // near 9 million each at a price of 3000, would lose digits.
      for (std::size_t k = bar + 1 - n; k <= bar; ++k) squares += (close[k] - mean) * (close[k] - mean);
      // Sample deviation, dividing by n - 1, so the windows tested begin at 2.
      const double sd = std::sqrt(squares / (n - 1));
      EXPECT_NEAR(ma[bar], mean, 1e-9) << "bar " << bar;
      EXPECT_NEAR(boll.middle[bar], mean, 1e-9) << "bar " << bar;
      EXPECT_NEAR(boll.upper[bar], mean + 2.0 * sd, 1e-9) << "bar " << bar;
    }
  }
}

// Programs keep freed whole-history series for the next call; on glibc the
// settings must take (a silent no-op costs page faults on every call).
TEST(WindowNaNTableTest, LargeBuffersStayInProcessOnGlibc) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer case is tested first because __GLIBC__ is defined in such builds as well.
  GTEST_SKIP() << "the sanitizer's allocator replaces glibc's and ignores its settings";
#elif defined(__GLIBC__)
  EXPECT_TRUE(series::KeepLargeBuffersInProcess());
#else
  GTEST_SKIP() << "not glibc";
#endif
}

// Anonymous memory of the whole process in kB, from the kernel's summed mappings. The prefix is 10
// characters long; atol skips the blanks after it and stops at the unit. Gives 0 when the file or
// the line is absent.
long AnonymousKb() {
  std::ifstream in("/proc/self/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Anonymous:", 0) == 0) return std::atol(line.c_str() + 10);
  }
  return 0;
}

// Kept, the freed series of a page the trader has left stayed in the process
// for good; asked (as a page switch does), the allocator hands them back.
TEST(WindowNaNTableTest, KeptBuffersGoBackWhenAsked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator replaces glibc's and ignores its settings";
#elif defined(__GLIBC__)
  // Must hold before the blocks are allocated: by default glibc may map blocks this large
  // separately and unmap them on free, leaving nothing for the later call to return.
  ASSERT_TRUE(series::KeepLargeBuffersInProcess());
  constexpr size_t kBlock = 1 << 20;
  std::vector<char*> blocks;
  for (int k = 0; k < 64; ++k) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    ASSERT_NE(blocks.back(), nullptr);
    // Writing makes the pages resident; untouched pages would not show in the reading.
    std::memset(blocks.back(), 1, kBlock);
  }
  // One block still held past the others keeps the heap's top where it is.
  char* last = static_cast<char*>(std::malloc(4096));
  for (char* block : blocks) std::free(block);
  // Read after the frees and before the release, so the difference shows what ReturnFreeBuffers
  // gave back and not what free did.
  const long kept = AnonymousKb();
  series::ReturnFreeBuffers();
  const long after = AnonymousKb();
  // Freed only after the second reading, so that the heap's top cannot move between the two.
  std::free(last);
  // Both sides are in kB: more than 48 of the 64 MiB must go back, which leaves room for unrelated
  // allocations and partly used pages.
  EXPECT_GT(kept - after, 48 * 1024) << "kept " << kept << " kB, after " << after << " kB";
#else
  GTEST_SKIP() << "not glibc";
#endif
}

}  // namespace
}  // namespace quorvel::indicators
