/*
 * Runs the script-facing indicator functions on short series with hand-worked answers and on long
 * generated ones. The calls return a result that holds either a value or a message, so one helper
 * turns errors into comparable text and another compares series with NaN equal to NaN. Flat
 * windows get their own tests because the ratios there would divide by zero, and the kernel's KDJ
 * is held to the same answers. The long Bollinger series exercise sliding sums, which must stay
 * accurate and recover once a NaN or infinity has left the window. The tests share no mutable
 * state, so their order does not matter.
 */
#include "indicators/script_indicators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "indicators/indicator_kernels.h"

namespace quorvel::indicators::script {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A call that unexpectedly succeeds yields "<ok>", which matches none of the expected messages, so
// the row fails with readable text.
template <typename T>
std::string MessageOf(const zov::Result<T>& result) {
  return result.ok() ? "<ok>" : result.message();
}

// Element-wise equality where NaN equals NaN (warm-up entries).
void ExpectSeries(const Series& actual, const Series& expected, double tolerance = 1e-12) {
  // Stops before the loop could index past a shorter actual series. ASSERT returns from this
  // helper alone; the calling test carries on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t idx = 0; idx < expected.size(); ++idx) {
    // NaN needs its own branch because a tolerance comparison with NaN is false even when both
    // sides are NaN.
    if (std::isnan(expected[idx])) {
      EXPECT_TRUE(std::isnan(actual[idx])) << "index " << idx << " is " << actual[idx];
    } else {
      EXPECT_NEAR(actual[idx], expected[idx], tolerance) << "index " << idx;
    }
  }
}

TEST(ScriptIndicatorsTest, RejectsBadArgumentsWithFixedMessages) {
  const Series three = {1, 2, 3};
  const Series two = {1, 2};
  // grid also serves as the one-dimensional partner in "SAR 2-D": both hold the same four numbers,
  // which leaves the shape as the difference.
  const std::vector<double> grid(4, 1.0);
  const SeriesArg matrix(grid, 2);  // a 2 x 2 array
  struct Row {
    std::string name;
    std::function<std::string()> call;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"MA 2-D", [&] { return MessageOf(MA(matrix, 2)); }, "Input array must be 1-dimensional"},
      {"EMA 2-D", [&] { return MessageOf(EMA(matrix, 2)); }, "Input array must be 1-dimensional"},
      {"KDJ 2-D", [&] { return MessageOf(KDJ(three, matrix, three, 9, 3, 3)); },
       "Input arrays must be 1-dimensional"},
      {"OBV 2-D", [&] { return MessageOf(OBV(matrix, three)); }, "Input arrays must be 1-dimensional"},
      {"SAR sizes", [&] { return MessageOf(SAR(three, two, 0.02, 0.2)); },
       "Input arrays must be 1-dimensional and have the same size"},
      {"SAR 2-D", [&] { return MessageOf(SAR(matrix, grid, 0.02, 0.2)); },
       "Input arrays must be 1-dimensional and have the same size"},
      {"SAR step", [&] { return MessageOf(SAR(three, three, 0.0, 0.2)); },
       "SAR step must be > 0 and maximum >= step"},
      {"SAR maximum", [&] { return MessageOf(SAR(three, three, 0.3, 0.2)); },
       "SAR step must be > 0 and maximum >= step"},
      // Arrays shorter than the one that sets N were read past their end before.
      {"KDJ sizes", [&] { return MessageOf(KDJ(two, three, three, 2, 3, 3)); },
       "Input arrays must have the same size"},
      {"SKD sizes", [&] { return MessageOf(SKD(three, three, two, 2, 3)); },
       "Input arrays must have the same size"},
      {"LWR sizes", [&] { return MessageOf(LWR(three, two, three, 2)); },
       "Input arrays must have the same size"},
      {"RSV sizes", [&] { return MessageOf(RSV(three, two, three, 2)); },
       "Input arrays must have the same size"},
      {"CCI sizes", [&] { return MessageOf(CCI(three, three, two, 2)); },
       "Input arrays must have the same size"},
      {"OBV sizes", [&] { return MessageOf(OBV(three, two)); }, "Input arrays must have the same size"},
      {"dimension before size", [&] { return MessageOf(KDJ(two, matrix, three, 2, 3, 3)); },
       "Input arrays must be 1-dimensional"},
      // Windows and smoothing factors below 1.
      {"KDJ n", [&] { return MessageOf(KDJ(three, three, three, 0, 3, 3)); }, "KDJ n must be >= 1"},
      {"KDJ m1", [&] { return MessageOf(KDJ(three, three, three, 9, 0, 3)); }, "KDJ m1 must be >= 1"},
      {"KDJ m2", [&] { return MessageOf(KDJ(three, three, three, 9, 3, -2)); }, "KDJ m2 must be >= 1"},
      {"SKD m", [&] { return MessageOf(SKD(three, three, three, 2, 0)); }, "SKD m must be >= 1"},
      {"MA n", [&] { return MessageOf(MA(three, 0)); }, "MA n must be >= 1"},
      {"EMA n", [&] { return MessageOf(EMA(three, -1)); }, "EMA n must be >= 1"},
      {"BOLL n", [&] { return MessageOf(BOLL(three, 0, 2.0)); }, "BOLL n must be >= 1"},
      {"MACD fast", [&] { return MessageOf(MACD(three, 0, 26, 9)); }, "MACD fast must be >= 1"},
      {"MACD slow", [&] { return MessageOf(MACD(three, 12, 0, 9)); }, "MACD slow must be >= 1"},
      {"MACD signal", [&] { return MessageOf(MACD(three, 12, 26, 0)); }, "MACD signal must be >= 1"},
      {"LWR n", [&] { return MessageOf(LWR(three, three, three, 0)); }, "LWR n must be >= 1"},
      {"RSI n", [&] { return MessageOf(RSI(three, 0)); }, "RSI n must be >= 1"},
      {"CCI n", [&] { return MessageOf(CCI(three, three, three, -5)); }, "CCI n must be >= 1"},
      {"RSV n", [&] { return MessageOf(RSV(three, three, three, 0)); }, "RSV n must be >= 1"},
      {"LLV n", [&] { return MessageOf(LLV(three, 0)); }, "LLV n must be >= 1"},
      {"HHV n", [&] { return MessageOf(HHV(three, 0)); }, "HHV n must be >= 1"},
      {"MTM n", [&] { return MessageOf(MTM(three, -1)); }, "MTM n must be >= 1"},
  };
  // The lambdas run here, inside the trace, so a failure names its row. They capture the local
  // arrays by reference, so the table must not outlive them.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.expected);
  }
}

TEST(ScriptIndicatorsTest, SmallSeriesMatchHandWorkedValues) {
  const Series rising = {1, 2, 4};
  struct Row {
    std::string name;
    zov::Result<Series> actual;
    Series expected;
  };
  // The calls run while the table is built; errors wait in the results until the loop. OBV starts
  // at 0 and ignores the first volume: +20 on the rise, nothing on the equal close, -40 on the
  // fall, giving -20. RSV at bar 1 is (4 - 1) / (5 - 1) = 75 and at bar 2 (3 - 2) / (6 - 2) = 25;
  // LWR is 100 minus that.
  const std::vector<Row> rows = {
      {"OBV", OBV(Series{1, 2, 2, 1}, Series{10, 20, 30, 40}), {0, 20, 20, -20}},
      {"MTM 1", MTM(rising, 1), {kNaN, 1, 2}},
      {"LLV 2", LLV(Series{3, 1, 2}, 2), {kNaN, 1, 1}},
      {"HHV 2", HHV(Series{3, 1, 2}, 2), {kNaN, 3, 2}},
      {"EMA n 1", EMA(Series{1, 2}, 1), {1, 2}},
      {"EMA empty", EMA(Series{}, 5), {}},
      // alpha = 0.5: 2, 3, 5.5
      {"EMA n 3", EMA(Series{2, 4, 8}, 3), {2, 3, 5.5}},
      {"MA 2", MA(Series{1, 3, 8}, 2), {kNaN, 2, 5.5}},
      {"MA window longer than series", MA(rising, 5), {kNaN, kNaN, kNaN}},
      // Typical prices 1, 2, 3: (3 - 2) / (0.015 * 2/3) = 100.
      {"CCI window 1 2 3", CCI(Series{1, 2, 3}, Series{1, 2, 3}, Series{1, 2, 3}, 3), {kNaN, kNaN, 100}},
      {"CCI flat", CCI(Series{5, 5, 5}, Series{5, 5, 5}, Series{5, 5, 5}, 2), {kNaN, 0, 0}},
      {"RSV", RSV(Series{4, 5, 6}, Series{1, 2, 3}, Series{2, 4, 3}, 2), {kNaN, 75, 25}},
      {"LWR", LWR(Series{4, 5, 6}, Series{1, 2, 3}, Series{2, 4, 3}, 2), {kNaN, 25, 75}},
      // A flat window has no ratio: NaN, never an infinity.
      {"RSV flat window", RSV(Series{2, 2, 3}, Series{2, 2, 1}, Series{1, 3, 2}, 2), {kNaN, 50, 50}},
      {"LWR flat window", LWR(Series{2, 2, 3}, Series{2, 2, 1}, Series{1, 3, 2}, 2), {kNaN, 50, 50}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before the dereference below, since a failed result has no series to read.
    ASSERT_TRUE(row.actual.ok()) << row.actual.message();
    ExpectSeries(*row.actual, row.expected);
  }
}

TEST(ScriptIndicatorsTest, RsiWarmUpIsZeroAndNoLossIsHundred) {
  // Three changes need four values, so with n 3 the first real entry is index 3. With no losses
  // the gain/loss ratio has a zero divisor, and the answer is fixed at 100.
  ExpectSeries(RSI(Series{1, 2, 3, 4, 5, 6}, 3).value(), {0, 0, 0, 100, 100, 100});
  // Three values give two changes, one short of the seed, so the whole output stays at the warm-up
  // value 0.
  ExpectSeries(RSI(Series{1, 2, 3}, 3).value(), {0, 0, 0});
  // Gains 1, losses 1 over the seed: 50; then a gain of 2: G = (1/2*1 + 2)/2 = 1.25, L = 0.25.
  ExpectSeries(RSI(Series{1, 2, 1, 3}, 2).value(), {0, 0, 50, 100.0 - 100.0 / (1.25 / 0.25 + 1.0)});
}

TEST(ScriptIndicatorsTest, KdjOnFlatSeriesIsFiftyAsTheKernel) {
  const Series flat(6, 3.0);
  // KDJ has no NaN warm-up: even bars 0 and 1, before a full window of 3, must read 50.
  const KdjLines out = KDJ(flat, flat, flat, 3, 3, 3).value();
  ExpectSeries(out.k, Series(6, 50.0));
  ExpectSeries(out.d, Series(6, 50.0));
  ExpectSeries(out.j, Series(6, 50.0));
}

// A flat window has one answer per indicator, the kernels' and the script
// functions' alike, also at levels where its sums are a few units in the last
// place off (CCI read -66.67 there: the deviation is rounding, not 0).
TEST(ScriptIndicatorsTest, FlatWindowsGiveOneAnswerPerIndicator) {
  // 3.0 is exact in binary, while the other two levels are not, so their sums and averages pick up
  // rounding that a plain "range == 0" style test on derived values could miss.
  for (const double level : {3.0, 1537.53, 1234567.89}) {
    SCOPED_TRACE(level);
    const Series flat(40, level);
    const KdjLines kdj = KDJ(flat, flat, flat, 9, 3, 3).value();
    const KdjSeries kernel = ComputeKdj(flat, flat, flat, 9, 3, 3);
    struct Row {
      const char* name;
      double value;
      double flat;
    };
    const Row rows[] = {
        {"script KDJ K", kdj.k.back(), 50},
        {"script KDJ D", kdj.d.back(), 50},
        {"script KDJ J", kdj.j.back(), 50},
        {"kernel KDJ K", kernel.k.back(), 50},
        {"kernel KDJ J", kernel.j.back(), 50},
        {"script CCI", CCI(flat, flat, flat, 14).value().back(), 0},
        {"script RSI", RSI(flat, 6).value().back(), 50},
        {"script RSV", RSV(flat, flat, flat, 9).value().back(), 50},
        {"script LWR", LWR(flat, flat, flat, 9).value().back(), 50},
        {"script SKD K", SKD(flat, flat, flat, 9, 3).value().k.back(), 50},
    };
    // Compared without tolerance: a result that is merely close to the flat answer fails. The 40
    // bars exceed the longest window, 14, so the last entry is past warm-up.
    for (const Row& row : rows) EXPECT_EQ(row.value, row.flat) << row.name;
  }
}

TEST(ScriptIndicatorsTest, KdjSmoothsWithIntegerWeights) {
  // Same bars as the kernel test: RSV 50 (flat), 100, 0; K = (K*(m1-1) + RSV) / m1.
  const KdjLines out = KDJ(Series{1, 4, 3}, Series{1, 2, 2}, Series{1, 4, 2}, 2, 2, 2).value();
  // K runs 50, (50 + 100) / 2 = 75, (75 + 0) / 2 = 37.5. D smooths K the same way: (50 + 75) / 2 =
  // 62.5, then (62.5 + 37.5) / 2 = 50.
  ExpectSeries(out.k, {50, 75, 37.5});
  ExpectSeries(out.d, {50, 62.5, 50});
  // J = 3K - 2D: 225 - 125 = 100, then 112.5 - 100 = 12.5.
  ExpectSeries(out.j, {50, 100, 12.5});
}

TEST(ScriptIndicatorsTest, SkdComputesFromFullWindows) {
  // n 2, m 1: K[1] = RSV; D with m 1 is 0 (one value, its own distance).
  const Series high = {4, 5, 6, 7};
  const Series low = {1, 2, 3, 4};
  const Series close = {2, 4, 3, 7};
  // Unlike KDJ, the old K weighs m and the divisor is m + 1, so m 1 still smooths: (75 + 25) / 2 =
  // 50, then (50 + 100) / 2 = 75.
  const SkdLines m1 = SKD(high, low, close, 2, 1).value();
  // RSV: 75, 25, 100; K = (1*K + RSV) / 2.
  ExpectSeries(m1.k, {kNaN, 75, 50, 75});
  ExpectSeries(m1.d, {kNaN, 0, 0, 0});
  const SkdLines m2 = SKD(high, low, close, 2, 2).value();
  // K = (2K + RSV) / 3: 75, 175/3, 650/9; D = RMS distance of the last two K values from the current.
  const double k2 = 175.0 / 3.0;
  const double k3 = (2.0 * k2 + 100.0) / 3.0;
  ExpectSeries(m2.k, {kNaN, 75, k2, k3});
  // D needs m values of K, so with m 2 it starts one bar after K. The current K's distance from
  // itself is 0 but still counts in the divisor: at bar 2, |75 - 58.33| / sqrt(2) is about 11.79.
  ExpectSeries(m2.d,
               {kNaN, kNaN, std::sqrt((75 - k2) * (75 - k2) / 2.0), std::sqrt((k2 - k3) * (k2 - k3) / 2.0)});
}

TEST(ScriptIndicatorsTest, SkdFlatWindowGivesTheMiddleNotInfinity) {
  const Series flat = {2, 2, 2};
  // The closes 1 and 3 lie outside the flat range of 2, so a bare division would give an infinity
  // at bar 1 and 0/0 at bar 2. K[2] is then (50 + 50) / 2.
  const SkdLines out = SKD(flat, flat, Series{1, 3, 2}, 2, 1).value();
  EXPECT_EQ(out.k[1], 50);
  EXPECT_EQ(out.k[2], 50);
}

TEST(ScriptIndicatorsTest, BollBandsUseSampleDeviation) {
  // With n 1 the sample deviation would divide by n - 1 = 0; the bands must fall onto the value
  // itself instead of turning NaN.
  const BollBands one = BOLL(Series{3, 5}, 1, 2.0).value();
  ExpectSeries(one.upper, {3, 5});
  ExpectSeries(one.middle, {3, 5});
  ExpectSeries(one.lower, {3, 5});
  // Window {1, 3}: mean 2, sample deviation sqrt(2).
  const BollBands two = BOLL(Series{1, 3}, 2, 1.5).value();
  // The squared distances 1 and 1 are divided by n - 1 = 1, hence sqrt(2); dividing by n would
  // give a deviation of 1.
  ExpectSeries(two.middle, {kNaN, 2});
  ExpectSeries(two.upper, {kNaN, 2 + 1.5 * std::sqrt(2.0)});
  ExpectSeries(two.lower, {kNaN, 2 - 1.5 * std::sqrt(2.0)});
}

TEST(ScriptIndicatorsTest, BollBandsOfEqualValuesHaveNoWidth) {
  // A walk that stands still every third hundred bars, over many exact
  // re-sums of the sliding sums, then a NaN and a stand at a large offset.
  Series values;
  // Unsigned overflow wraps by definition, so this generator produces the same walk on every
  // platform.
  std::uint64_t state = 12345;
  double price = 100;
  for (int k = 0; k < 3000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The remainder 0..2000 maps to a step between -0.5 and 0.5. In blocks 2, 5, 8 and so on the
    // price is pushed unchanged.
    if ((k / 100) % 3 != 2) price += 0.5 * (static_cast<double>((state >> 33) % 2001) / 1000.0 - 1.0);
    values.push_back(price);
  }
  values.push_back(kNaN);
  // The square of this value is near 1e18, beyond the 53 bits of a double, so the sliding sums of
  // squares must round; the width still has to be exactly zero.
  values.insert(values.end(), 40, 1e9 + 0.25);
  const BollBands out = BOLL(values, 20, 2.0).value();
  int stands = 0;
  for (std::size_t idx = 19; idx < 3000; ++idx) {
    bool equal = true;
    for (std::size_t k = idx - 19; k < idx; ++k) equal = equal && values[k] == values[idx];
    if (!equal) {
      EXPECT_GT(out.upper[idx], out.lower[idx]) << idx;  // a window that moves keeps its width
      continue;
    }
    ++stands;
    EXPECT_EQ(out.upper[idx], out.middle[idx]) << idx;
    EXPECT_EQ(out.lower[idx], out.middle[idx]) << idx;
  }
  // Guards against the equality checks never running. A still block repeats the price of the bar
  // before it, making 101 equal values and 82 equal windows of 20; ten such blocks give about 820.
  EXPECT_GT(stands, 500);
  // The NaN at bar 3000 is inside the windows ending at 3000 to 3019. Bar 3020 has the first
  // window without it, and the sums must have recovered by then.
  for (std::size_t idx = 3000; idx < 3020; ++idx) EXPECT_TRUE(std::isnan(out.upper[idx])) << idx;
  for (std::size_t idx = 3020; idx < values.size(); ++idx) EXPECT_EQ(out.upper[idx], out.lower[idx]) << idx;
}

TEST(ScriptIndicatorsTest, MacdHistIsNotDoubledAndWarmUpIsNaN) {
  const Series values = {10, 11, 13, 12, 15, 14, 16, 18};
  const MacdLines out = MACD(values, 2, 4, 3).value();
  EXPECT_TRUE(std::isnan(out.dif[0]));
  // Bars 0 to signal - 1 are warm-up for DEA and the histogram. The seed bar 2 is itself still NaN
  // in the output.
  for (std::size_t idx = 0; idx < 3; ++idx) {
    EXPECT_TRUE(std::isnan(out.dea[idx])) << idx;
    EXPECT_TRUE(std::isnan(out.hist[idx])) << idx;
  }
  // DEA is seeded with DIF[signal - 1].
  const double alpha = 2.0 / 4.0;
  EXPECT_DOUBLE_EQ(out.dea[3], out.dif[2] + (out.dif[3] - out.dif[2]) * alpha);
  for (std::size_t idx = 3; idx < values.size(); ++idx) {
    EXPECT_DOUBLE_EQ(out.hist[idx], out.dif[idx] - out.dea[idx]) << idx;
  }
}

TEST(ScriptIndicatorsTest, MacdSignalOneFollowsDif) {
  const MacdLines out = MACD(Series{1, 3, 2, 5}, 2, 3, 1).value();
  // A signal of 1 gives alpha = 2 / (1 + 1) = 1, so DEA equals DIF. Index 0 is left out because
  // DIF is NaN there, and NaN equals nothing.
  for (std::size_t idx = 1; idx < 4; ++idx) {
    EXPECT_DOUBLE_EQ(out.dea[idx], out.dif[idx]) << idx;
    EXPECT_DOUBLE_EQ(out.hist[idx], 0.0) << idx;
  }
  EXPECT_THAT(MACD(Series{}, 12, 26, 9).value().dif, IsEmpty());
}

TEST(ScriptIndicatorsTest, SarTrailsTheTrendAndReverses) {
  // Ten rising bars then a collapse.
  Series high, low;
  for (int bar = 0; bar < 10; ++bar) {
    high.push_back(10.0 + bar);
    low.push_back(9.0 + bar);
  }
  high.push_back(12.0);
  low.push_back(8.0);
  const Series out = SAR(high, low, 0.02, 0.2).value();
  ASSERT_EQ(out.size(), high.size());
  EXPECT_TRUE(std::isnan(out[0]));
  for (std::size_t bar = 1; bar < 10; ++bar) {
    EXPECT_LE(out[bar], low[bar]) << bar;
    // The stop may not fall during a rise. Bar 1 has no predecessor to compare with, as out[0] is
    // NaN.
    if (bar > 1) {
      EXPECT_GE(out[bar], out[bar - 1]) << bar;
    }
  }
  // The collapse breaks the rising stop: it flips to the prior extreme high above the bar.
  EXPECT_EQ(out[10], 19.0);
  EXPECT_GE(out[10], high[10]);
  ExpectSeries(SAR(Series{5}, Series{4}, 0.02, 0.2).value(), {kNaN});
}

// The bands of a long series (both halves, every block and its odd tail, NaN
// and infinity inside) against a two-pass sum over each window: at prices near
// 1e6 moving by a thousandth, the sums taken afresh every few hundred bars keep
// the deviation within a millionth of its own size.
TEST(ScriptIndicatorsTest, BollOfALongSeriesMatchesTheWindowAndATwoPassSum) {
  struct Case {
    const char* name;
    double base;
    double step;
    double tolerance;  // of the two-pass deviation, relative
  } cases[] = {{"prices", 3000.0, 1.0, 1e-9}, {"near 1e6, tiny moves", 1e6, 1e-3, 1e-6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed seed makes runs repeatable, but the normal distribution's algorithm differs
    // between standard libraries, so the checks below use a computed reference rather than stored
    // values.
    std::mt19937_64 random(7);
    std::normal_distribution<double> move(0.0, c.step);
    Series values;
    double price = c.base;
    for (int idx = 0; idx < 20001; ++idx) {
      price += move(random);
      values.push_back(price);
    }
    values[777] = kNaN;
    values[9001] = std::numeric_limits<double>::infinity();
    const int n = 20;
    const BollBands out = BOLL(values, n, 2.0).value();
    std::size_t checked = 0;
    for (std::size_t idx = n - 1; idx < values.size(); ++idx) {
      bool finite = true;
      double sum = 0;
      for (std::size_t k = idx + 1 - n; k <= idx; ++k) {
        finite = finite && std::isfinite(values[k]);
        sum += values[k];
      }
      // Each of the two bad values spoils 20 windows, so 20001 - 19 - 40 = 19942 windows are
      // compared, which the count after the loop confirms roughly.
      if (!finite) continue;
      const double mean = sum / n;
      double squares = 0;
      for (std::size_t k = idx + 1 - n; k <= idx; ++k) squares += (values[k] - mean) * (values[k] - mean);
      const double sd = std::sqrt(squares / (n - 1));
      ASSERT_NEAR(out.middle[idx], mean, 1e-12 * std::fabs(mean)) << idx;
      // The bands were asked for at 2 deviations, so half the distance to the middle is the
      // deviation. The tolerance scales with the deviation, not with the much larger price.
      ASSERT_NEAR((out.upper[idx] - out.middle[idx]) / 2.0, sd, c.tolerance * sd) << idx;
      ASSERT_EQ(out.upper[idx] - out.middle[idx], out.middle[idx] - out.lower[idx]) << idx;
      ++checked;
    }
    EXPECT_GT(checked, 19000u);
    EXPECT_TRUE(std::isnan(out.upper[777 + 5]));
    EXPECT_TRUE(std::isnan(out.lower[9001 + 5]));
    // A mean over an infinity is infinite, but the deviation involves infinity minus infinity, so
    // the middle line is infinite while the bands are NaN.
    EXPECT_TRUE(std::isinf(out.middle[9001 + 5]));
  }
}

}  // namespace
}  // namespace quorvel::indicators::script
