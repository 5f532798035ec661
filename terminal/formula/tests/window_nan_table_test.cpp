// NaN, infinity and warm-up behaviour of every rolling built-in, pinned bar by
// bar so that a change of window kernel cannot change what a formula draws.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expect_values.h"
#include "formula_test_util.h"

namespace formula_engine::testing {
namespace {

const double Inf = std::numeric_limits<double>::infinity();

// NaN at bars 1, 5 and 6, so windows of 3 see a NaN first, last and in the middle.
const Series kCloses = {5, NaN, 7, 2, 9, NaN, NaN, 4, 6, 8, 3, 10};
// An infinity that enters and leaves the window.
const Series kWithInfinity = {5, 6, Inf, 2, 9, 4, -Inf, 4, 6, 8};

// One formula, the closes it runs over and the value expected at each bar. `closes` points at one
// of the two constants above, and the trace text below relies on that address.
struct Row {
  std::string text;
  const Series* closes;
  Series expected;
};

// Averages, sums and deviations need a full window without NaN: MA(C,3) is NaN at bar 3 (NaN, 7,
// 2) and 6 at bar 4 (7, 2, 9). An infinity must leave no residue once it drops out, so over the
// infinite closes bar 5 is back to 5, from 2, 9 and 4.
TEST(WindowNaNTableTest, EveryRollingFunctionKeepsItsNaNAndWarmUpRules) {
  // HHV and LLV skip NaN and shorten the window at the start: HHV(C,3) at bar 6 sees 9, NaN, NaN
  // and gives 9. A length of 0 differs by function: SUM accumulates from the first bar, passing
  // over NaN (12 at bar 2 is 5 + 7), while MA and HHV give NaN throughout. In COUNT a NaN close
  // fails the comparison, so bar 7 (NaN, NaN, 4) counts 0.
  const std::vector<Row> rows = {
      {"A:MA(C,3);", &kCloses, {NaN, NaN, NaN, NaN, 6, NaN, NaN, NaN, NaN, 6, 5.666666666666667, 7}},
      {"A:MA(C,20);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:MA(C,0);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:SUM(C,3);", &kCloses, {NaN, NaN, NaN, NaN, 18, NaN, NaN, NaN, NaN, 18, 17, 21}},
      {"A:SUM(C,0);", &kCloses, {5, NaN, 12, 14, 23, NaN, NaN, 27, 33, 41, 44, 54}},
      {"A:STD(C,3);",
       &kCloses,
       {NaN, NaN, NaN, NaN, 3.6055512754639891, NaN, NaN, NaN, NaN, 2, 2.5166114784235831,
        3.6055512754639891}},
      {"A:STDP(C,3);",
       &kCloses,
       {NaN, NaN, NaN, NaN, 2.9439202887759488, NaN, NaN, NaN, NaN, 1.6329931618554521, 2.0548046676563256,
        2.9439202887759488}},
      {"A:STD(C,1);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:WMA(C,3);",
       &kCloses,
       {NaN, NaN, NaN, NaN, 6.333333333333333, NaN, NaN, NaN, NaN, 6.666666666666667, 5.166666666666667,
        7.333333333333333}},
      {"A:HHV(C,3);", &kCloses, {5, 5, 7, 7, 9, 9, 9, 4, 6, 8, 8, 10}},
      {"A:LLV(C,3);", &kCloses, {5, 5, 5, 2, 2, 2, 9, 4, 4, 4, 3, 3}},
      {"A:HHV(C,0);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:LLV(C,20);", &kCloses, {5, 5, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"A:COUNT(C>4,3);", &kCloses, {1, 1, 2, 1, 2, 1, 1, 0, 1, 2, 2, 2}},
      {"A:EVERY(C>4,3);", &kCloses, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"A:EXIST(C>4,3);", &kCloses, {0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"A:ATR(3);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:CCI(3);", &kCloses, {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
      {"A:KDJ(3,2,2);",
       &kCloses,
       {50, NaN, 62.5, 38.392857142857139, 63.640873015873012, NaN, NaN, 38.963293650793645,
        56.981646825396822, 70.15749007936509, 42.221602182539684, 65.555245535714278}},
      {"A:MA(C,3);", &kWithInfinity, {NaN, NaN, Inf, Inf, Inf, 5, -Inf, -Inf, -Inf, 6}},
      {"A:SUM(C,2);", &kWithInfinity, {NaN, 11, Inf, Inf, 11, 13, -Inf, -Inf, 10, 14}},
      {"A:STD(C,3);", &kWithInfinity, {NaN, NaN, NaN, NaN, NaN, 3.6055512754639891, NaN, NaN, NaN, 2}},
      {"A:WMA(C,2);",
       &kWithInfinity,
       {NaN, 5.666666666666667, Inf, Inf, 6.666666666666667, 5.666666666666667, -Inf, -Inf, 5.333333333333333,
        7.333333333333333}},
      {"A:HHV(C,3);", &kWithInfinity, {5, 6, Inf, Inf, Inf, 9, 9, 4, 6, 8}},
      {"A:LLV(C,3);", &kWithInfinity, {5, 5, 5, 2, 2, 2, -Inf, -Inf, -Inf, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + (row.closes == &kCloses ? " over NaN closes" : " over infinite closes"));
    const Series actual = LineA(row.text, *row.closes);
    // The tolerance covers rounding in the decimal expectations, such as 5.666666666666667 for 17
    // / 3.
    quorvel::series::testing::ExpectValues(actual, row.expected, 1e-9);
  }
}

}  // namespace
}  // namespace formula_engine::testing

namespace formula_engine::testing {
namespace {

// HHV/LLV against a plain scan that skips NaN, on random series with NaN,
// infinities and ties, for short, equal and longer-than-series windows.
TEST(WindowNaNTableTest, ExtremesMatchAPlainScanOfEveryWindow) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 19);
  for (int trial = 0; trial < 100; ++trial) {
    // Lengths cycle through 1 to 29, so the window of 30 below is longer than every series.
    Series closes(static_cast<std::size_t>(1 + trial % 29));
    for (double& v : closes) {
      const int r = pick(rng);
      // Of the 20 equally likely draws, three give NaN and one each gives Inf and -Inf. The other
      // fifteen fold onto 0 to 5, which makes ties frequent.
      v = r < 3 ? NaN : r == 3 ? Inf : r == 4 ? -Inf : static_cast<double>(r % 6);
    }
    for (int n : {1, 2, 3, 7, 30}) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n);
      // NaN stands for "no value yet", so a window holding nothing but NaN keeps NaN as its
      // expected result.
      Series highest(closes.size(), NaN), lowest(closes.size(), NaN);
      for (std::size_t bar = 0; bar < closes.size(); ++bar) {
        // The test comes before the subtraction because the arithmetic is unsigned and would wrap
        // near the start. With n = 3, bar 4 scans from 2 and bar 1 scans from 0.
        const std::size_t first = bar + 1 > static_cast<std::size_t>(n) ? bar + 1 - n : 0;
        for (std::size_t k = first; k <= bar; ++k) {
          if (std::isnan(closes[k])) continue;
          // The isnan test lets the first real value in: any ordering comparison with NaN is
          // false, so the second test alone would never replace the initial NaN.
          if (std::isnan(highest[bar]) || closes[k] > highest[bar]) highest[bar] = closes[k];
          if (std::isnan(lowest[bar]) || closes[k] < lowest[bar]) lowest[bar] = closes[k];
        }
      }
      // Zero tolerance is possible because an extreme is one of the closes itself, with no
      // arithmetic to round it.
      quorvel::series::testing::ExpectValues(LineA("A:HHV(C," + std::to_string(n) + ");", closes), highest,
                                             0);
      quorvel::series::testing::ExpectValues(LineA("A:LLV(C," + std::to_string(n) + ");", closes), lowest, 0);
    }
  }
}

}  // namespace
}  // namespace formula_engine::testing
