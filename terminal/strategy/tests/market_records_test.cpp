/*
 * Checks how two kinds of protobuf message become the same tick record, and how a tick is then
 * typed against the one before it. Conversion looks at a single message, while classification
 * needs the previous tick, because volume and position are running totals. The classifiers write
 * the type and both deltas into the new tick in place. The last test pins the time convention that
 * the timestamps of the strategy code rest on.
 */
#include "strategy/market_records.h"

#include <gtest/gtest.h>

#include <limits>

#include "datafeed.pb.h"
#include "strategy_test_support.h"
#include "ticks.pb.h"

namespace quorvel::strategy {

using quorvel::net::kTickLevels;
using quorvel::net::TickFromDepthPush;
using quorvel::net::TickFromTicksServer;

namespace {

TEST(MarketRecords, DepthPushFillsAtMostFiveLevels) {
  datafeed::DepthMarketPush push;
  push.set_symbol("rb2501");
  push.set_timestamp(quorvel::strategy::testing::Wall(2024, 12, 2, 9, 30, 0));
  push.set_updatemillisec(500);
  push.set_lastprice(3500.5);
  push.set_volume(1234);
  push.set_openinterest(9876.9);
  // Seven levels go in and five come out. The fifth ask is 3501 + 4 = 3505 and the fifth bid
  // volume is 10 + 4 = 14.
  for (int level = 0; level < 7; ++level) {
    push.add_askprice(3501 + level);
    push.add_bidprice(3500 - level);
    push.add_bidvolume(10 + level);
  }
  // Seven ask prices have a single volume here, so levels without one must read 0 rather than
  // index past the end of the repeated field.
  push.add_askvolume(5);  // fewer volumes than prices
  push.set_precloseprice(3490);
  push.set_outervolume(600);
  push.set_innervolume(634);

  const T_TickData tick = TickFromDepthPush(push);
  EXPECT_EQ(tick.symbol, "rb2501");
  // The push carries whole seconds with the milliseconds in a separate field; the tick joins them
  // into one millisecond stamp.
  EXPECT_EQ(tick.timestamp, push.timestamp() * 1000 + 500);
  EXPECT_FLOAT_EQ(tick.price, 3500.5f);
  // Open interest arrives as a fraction and is cut, not rounded: 9876.9 gives 9876.
  EXPECT_EQ(tick.position, 9876);
  EXPECT_EQ(tick.ask_levels, 5);
  EXPECT_EQ(tick.bid_levels, 5);
  EXPECT_FLOAT_EQ(tick.ask_price[4], 3505.f);
  EXPECT_EQ(tick.ask_volume[0], 5);
  EXPECT_EQ(tick.ask_volume[1], 0);
  EXPECT_EQ(tick.bid_volume[4], 14);
  // The push had values for levels 5 and 6 too, so zeros here show that they were dropped and not
  // just absent.
  for (int level = 5; level < kTickLevels; ++level) {
    EXPECT_EQ(tick.ask_price[level], 0.f);
    EXPECT_EQ(tick.bid_volume[level], 0);
  }
  EXPECT_EQ(tick.pre_close, 3490);
  EXPECT_EQ(tick.outer_volume, 600);
  EXPECT_EQ(tick.inner_volume, 634);
  EXPECT_FALSE(tick.is_backtest);
}

TEST(MarketRecords, TicksServerTickFillsOneLevel) {
  ticks::Tick source;
  source.set_timestamp(1733131800123);
  // This source is already in milliseconds and is copied as it stands, unlike the seconds of a
  // depth push.
  source.set_price(10.25);
  source.set_volume(300);
  source.set_position(7);
  source.set_a1_p(10.26);
  source.set_a1_v(11);
  source.set_b1_p(10.24);
  source.set_b1_v(12);
  const T_TickData tick = TickFromTicksServer(source, "sh600000");
  EXPECT_EQ(tick.symbol, "sh600000");
  EXPECT_EQ(tick.timestamp, 1733131800123);
  EXPECT_EQ(tick.ask_levels, 1);
  EXPECT_EQ(tick.bid_levels, 1);
  EXPECT_FLOAT_EQ(tick.ask_price[0], 10.26f);
  EXPECT_EQ(tick.bid_volume[0], 12);
  // Conversion leaves the type at 0; it takes a previous tick to work one out.
  EXPECT_EQ(tick.type, 0);
}

// The type comes from the price direction combined with the change in position. A flat price at
// the best ask counts as up and one at the best bid as down, so only a flat price between them
// gets types 5, 6 and 9. For example, 10.0 to 10.2 with position 100 to 110 is type 1.
TEST(MarketRecords, LiveTickClassification) {
  struct Row {
    const char* name;
    float previous_price;
    int32_t previous_position;
    float price;
    int32_t volume;
    int32_t position;
    int32_t expected_type;
  };
  // Best ask 10.5, best bid 10.0 on every new tick.
  const Row rows[] = {
      {"up, interest rose", 10.0f, 100, 10.2f, 50, 110, 1},
      {"down, interest rose", 10.2f, 100, 10.1f, 50, 110, 3},
      {"up, interest fell", 10.0f, 100, 10.2f, 50, 90, 4},
      {"down, interest fell", 10.2f, 100, 10.1f, 50, 90, 2},
      {"flat at ask, interest rose", 10.5f, 100, 10.5f, 50, 110, 1},
      {"flat at bid, interest fell", 10.0f, 100, 10.0f, 50, 90, 2},
      {"flat inside, interest rose", 10.2f, 100, 10.2f, 50, 110, 5},
      {"flat inside, interest fell", 10.2f, 100, 10.2f, 50, 90, 6},
      {"up, interest unchanged", 10.0f, 100, 10.2f, 50, 100, 7},
      {"down, interest unchanged", 10.2f, 100, 10.1f, 50, 100, 8},
      {"flat inside, interest unchanged", 10.2f, 100, 10.2f, 50, 100, 9},
      {"no volume", 10.0f, 100, 11.0f, 0, 120, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    T_TickData previous;
    previous.price = row.previous_price;
    previous.position = row.previous_position;
    previous.volume = 20;
    T_TickData tick;
    tick.price = row.price;
    tick.volume = row.volume;
    tick.position = row.position;
    tick.ask_price[0] = 10.5f;
    tick.bid_price[0] = 10.0f;
    ClassifyLiveTick(previous, tick);
    EXPECT_EQ(tick.type, row.expected_type);
    // With volume, the deltas are plain differences: 50 - 20 = 30, and 110 - 100 = 10. A tick with
    // zero volume gets type 0 and zero deltas even though its price and position moved, as the
    // last row shows.
    EXPECT_EQ(tick.volume_delta, row.volume > 0 ? row.volume - 20 : 0);
    EXPECT_EQ(tick.position_delta, row.volume > 0 ? row.position - row.previous_position : 0);
  }
}

// Cumulative fields from a peer may jump across the whole 32-bit range; the
// deltas saturate instead of wrapping (a wrapped delta flips the sign of the
// open-interest change and with it the tick's type).
TEST(MarketRecords, DeltasOfExtremeCumulativeFieldsSaturate) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Row {
    const char* name;
    int32_t previous_volume;
    int32_t volume;
    int32_t previous_position;
    int32_t position;
    int32_t expected_volume_delta;
    int32_t expected_position_delta;
  };
  // From -1 to the maximum the true difference is 2^31, one more than fits, so it becomes the
  // maximum. The last row stays in range and must give exactly 5 and -5. The new volume is never
  // 0, which would make the live classifier report zero deltas and hide the saturation.
  const Row rows[] = {
      {"position from min falls further", 10, 20, 10, kMin, 10, kMin},
      {"position from max to min", 10, 20, kMax, kMin, 10, kMin},
      {"position from min to max", 10, 20, kMin, kMax, 10, kMax},
      {"volume from min to max", kMin, kMax, 0, 0, kMax, 0},
      {"volume just below max", -1, kMax, 0, 0, kMax, 0},
      {"in range stays exact", kMax - 5, kMax, 7, 2, 5, -5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both classifiers have to limit the deltas in the same way, so each row runs through live and
    // replay.
    for (const bool replay : {false, true}) {
      SCOPED_TRACE(replay ? "replay" : "live");
      T_TickData previous;
      previous.volume = row.previous_volume;
      previous.position = row.previous_position;
      T_TickData tick;
      tick.volume = row.volume;
      tick.position = row.position;
      if (replay) {
        ClassifyReplayTick(previous, tick);
      } else {
        ClassifyLiveTick(previous, tick);
      }
      EXPECT_EQ(tick.volume_delta, row.expected_volume_delta);
      EXPECT_EQ(tick.position_delta, row.expected_position_delta);
    }
  }
}

TEST(MarketRecords, WallClockSecondsReadAsExchangeTime) {
  const int64_t t = quorvel::strategy::testing::Wall(2024, 12, 2, 9, 30, 0);
  // Exchange wall time is stored as if it were UTC, so the remainder by a day is the local time of
  // day without any zone lookup: 9 * 3600 + 30 * 60 = 34200.
  EXPECT_EQ(t % kSecondsPerDay, 34200);
  EXPECT_EQ(t - 34200, quorvel::strategy::testing::Wall(2024, 12, 2));
}

}  // namespace
}  // namespace quorvel::strategy
