/*
 * Checks the swing point search on a few bars with a period of 2, where the window is a bar and
 * the one before it. The expected lists show highs and lows alternating, with a more extreme point
 * of the same kind replacing the last one. Points are compared as text, so index, price and kind
 * are checked together.
 */
#include "indicators/wave_swing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::indicators {
namespace {

std::vector<std::string> Texts(const std::vector<WaveSwingPoint>& points) {
  std::vector<std::string> texts;
  for (const auto& point : points) texts.push_back(ToString(point));
  return texts;
}

TEST(WaveSwingTest, AlternatesAndKeepsTheMoreExtremePoint) {
  struct Row {
    std::string name;
    std::vector<double> high, low;
    int period;
    std::vector<std::string> expected;
  };
  // In the first row bar 1 is a low (3 under 4), bar 2 a high, bar 4 a low and bar 5 a high; bar 0
  // has no full window. In the second row bar 6 tops bar 5 with 8 over 7, so the last point moves
  // to index 6 and the list does not grow.
  const std::vector<Row> rows = {
      // Bar 3 repeats bar 2's high: still a candidate, but the earlier equal high stays.
      {"equal highs keep the earlier",
       {5, 4, 6, 6, 3, 7},
       {4, 3, 5, 5, 1, 6},
       2,
       {"WaveSwingPoint(index=1, price=3.0000, is_high=False)",
        "WaveSwingPoint(index=2, price=6.0000, is_high=True)",
        "WaveSwingPoint(index=4, price=1.0000, is_high=False)",
        "WaveSwingPoint(index=5, price=7.0000, is_high=True)"}},
      {"a higher high replaces the last high",
       {5, 4, 6, 6, 3, 7, 8},
       {4, 3, 5, 5, 1, 6, 7},
       2,
       {"WaveSwingPoint(index=1, price=3.0000, is_high=False)",
        "WaveSwingPoint(index=2, price=6.0000, is_high=True)",
        "WaveSwingPoint(index=4, price=1.0000, is_high=False)",
        "WaveSwingPoint(index=6, price=8.0000, is_high=True)"}},
      {"fewer bars than period", {1, 2}, {0, 1}, 3, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = script::WAVE_SWING(row.high, row.low, row.period);
    // Too few bars must also pass here: that row expects a successful result with an empty list,
    // not an error.
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(Texts(*result), row.expected);
  }
}

TEST(WaveSwingTest, RejectsBadArguments) {
  const std::vector<double> three = {1, 2, 3};
  const std::vector<double> two = {1, 2};
  // With a period of 1 a bar would be both the highest and the lowest of its own window.
  EXPECT_EQ(script::WAVE_SWING(three, three, 1).message(), "WAVE_SWING period must be >= 2");
  EXPECT_EQ(script::WAVE_SWING(three, two, 2).message(), "Input arrays must have the same size");
  EXPECT_EQ(script::WAVE_SWING(SeriesArg(three, 2), three, 2).message(),
            "Input arrays must be 1-dimensional");
}

}  // namespace
}  // namespace quorvel::indicators

namespace quorvel::indicators {
namespace {

TEST(WaveSwingRules, LowSideAndHighPrecedence) {
  struct Row {
    std::string name;
    std::vector<double> high, low;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      // Bars 1 and 2 are both window lows: the strictly lower bar 2 replaces bar 1.
      {"a lower low replaces the last low",
       {5, 4, 3.5, 6},
       {4, 3, 2, 5},
       {"WaveSwingPoint(index=2, price=2.0000, is_high=False)",
        "WaveSwingPoint(index=3, price=6.0000, is_high=True)"}},
      // An equal low later on does not replace the earlier one.
      {"an equal low keeps the earlier",
       {5, 4, 4.5, 6},
       {4, 3, 3, 5},
       {"WaveSwingPoint(index=1, price=3.0000, is_high=False)",
        "WaveSwingPoint(index=3, price=6.0000, is_high=True)"}},
      // Bar 1 is the window's highest high and also its lowest low: it counts as a high only.
      {"a bar that is both is a high",
       {5, 6, 5.5},
       {4, 3, 3.5},
       {"WaveSwingPoint(index=1, price=6.0000, is_high=True)"}},
  };
  // In the last row, bar 1 has the window's high 6 and low 3 and is recorded as a high. Bar 2 (5.5
  // and 3.5) is neither extreme, so the list ends with one point.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = script::WAVE_SWING(row.high, row.low, 2);
    ASSERT_TRUE(result.ok()) << result.message();
    std::vector<std::string> texts;
    for (const auto& point : *result) texts.push_back(ToString(point));
    EXPECT_EQ(texts, row.expected);
  }
}

}  // namespace
}  // namespace quorvel::indicators
