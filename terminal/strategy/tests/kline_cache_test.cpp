/*
 * Drives KLineCache with quotes and ticks and checks the bars it builds, stores, announces and
 * drops. The fixture tests send prices through Live or Replay, gather the announced bars in
 * announced_, and read the state back through Current and Bars. Volumes go in as running totals
 * and come out as differences, and a bar's timestamp is its end, or midnight of its date for the
 * day period. Later tests use caches of their own for hostile input and memory limits, and the
 * last one compares the replay path with separate builders fed the same ticks.
 */
#include "strategy/kline_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datafeed.pb.h"
#include "strategy/strategy_context.h"
#include "strategy_test_support.h"
#include "zov/testing/log_capture.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

// No contract is listed under a market id.
MarketIdLookup NoMarkets() {
  return [](const std::string&) -> std::optional<int32_t> { return std::nullopt; };
}

// NoMarkets makes the cache pick sessions by the letters of the symbol: rb and cu have night
// sessions, AP trades by day, sh is a stock. Callbacks in the helpers append to announced_, so a
// test clears it to watch a single step.
class KLineCacheTest : public ::testing::Test {
 protected:
  // volume is the running total of the day, not the size of this trade, and time_s is the
  // wall-clock time in seconds.
  void Live(const std::string& symbol, int64_t time_s, double price, int64_t volume,
            double open_interest = 0) {
    cache_.OnLiveQuote(symbol, price, time_s, volume, open_interest,
                       [this](Py_stKLineData bar) { announced_.push_back(std::move(bar)); });
  }
  void Replay(const std::string& symbol, int64_t time_s, float price, int32_t volume, int32_t position = 0) {
    T_TickData tick;
    tick.symbol = symbol;
    tick.timestamp = time_s * 1000 + 250;
    tick.price = price;
    tick.volume = volume;
    tick.position = position;
    cache_.OnReplayTick(tick, [this](Py_stKLineData bar) { announced_.push_back(std::move(bar)); });
  }
  // A series without a current bar leaves bar as constructed, which the tests read as a timestamp
  // of 0.
  stKLineData Current(const std::string& symbol, const std::string& period) const {
    stKLineData bar;
    cache_.GetCurrentBar(symbol, period, bar);
    return bar;
  }
  // Returns the finished bars followed by the one still being built.
  std::vector<stKLineData> Bars(const std::string& symbol, const std::string& period) const {
    std::vector<stKLineData> bars;
    cache_.GetBars(symbol, period, bars);
    return bars;
  }

  KLineCache cache_{NoMarkets()};
  std::vector<Py_stKLineData> announced_;
};

TEST_F(KLineCacheTest, PeriodListInOrder) {
  // The order is relied on elsewhere: finished bars are announced in it, and the replay comparison
  // takes index 3 for 1m and the last entry for 1d.
  const std::vector<std::string> expected = {"5s",  "15s", "30s", "1m",   "3m", "5m",
                                             "15m", "30m", "60m", "120m", "1d"};
  EXPECT_EQ(cache_.PeriodNames(), expected);
  EXPECT_EQ(cache_.PeriodSeconds("120m"), 7200);
  EXPECT_EQ(cache_.PeriodSeconds("1d"), 86400);
}

TEST_F(KLineCacheTest, TicksBeforeAndAtTheOpenShareTheFirstMinute) {
  // AP: sessions 09:00-10:15, 10:30-11:30, 13:30-15:00.
  Live("AP501", Wall(2024, 12, 2, 8, 59, 10), 8000, 100);
  // Both ticks fall in the minute ending 09:01: the one at 08:59:10 is before the open and still
  // sets the opening price.
  Live("AP501", Wall(2024, 12, 2, 9, 0, 20), 8010, 130);
  const stKLineData bar = Current("AP501", "1m");
  EXPECT_EQ(bar.timestamp, Wall(2024, 12, 2, 9, 1, 0));
  EXPECT_EQ(bar.open, 8000);
  EXPECT_EQ(bar.close, 8010);
  EXPECT_EQ(bar.high, 8010);
  EXPECT_EQ(bar.volume, 30);  // the first tick counts no volume
  for (const auto& event : announced_) EXPECT_NE(event.type, "1m");
}

TEST_F(KLineCacheTest, DepthPushFeedsTheLivePath) {
  datafeed::DepthMarketPush push;
  push.set_symbol("rb2501");
  push.set_timestamp(Wall(2024, 12, 2, 21, 0, 30));
  push.set_updatemillisec(500);
  push.set_lastprice(3500);
  push.set_volume(10);
  push.set_openinterest(2000.7);
  // The null callback is allowed: the bar is built and nobody is told. Open interest 2000.7 is cut
  // to 2000, not rounded.
  cache_.OnLiveTick(push, nullptr);
  const stKLineData bar = Current("rb2501", "3m");
  EXPECT_EQ(bar.timestamp, Wall(2024, 12, 2, 21, 3, 0));
  EXPECT_EQ(bar.close, 3500);
  EXPECT_EQ(bar.position, 2000);
}

TEST_F(KLineCacheTest, PriceZeroTickChangesNothing) {
  Live("AP501", Wall(2024, 12, 2, 9, 0, 20), 8000, 100);
  Live("AP501", Wall(2024, 12, 2, 9, 3, 0), 0, 500);  // not even the volume reference
  Live("AP501", Wall(2024, 12, 2, 9, 0, 40), 7990, 110);
  const stKLineData bar = Current("AP501", "1m");
  EXPECT_EQ(bar.timestamp, Wall(2024, 12, 2, 9, 1, 0));
  EXPECT_EQ(bar.low, 7990);
  // 110 - 100: had the zero-price tick moved the reference to 500, this tick would count as a fall
  // in volume.
  EXPECT_EQ(bar.volume, 10);
}

TEST_F(KLineCacheTest, TicksOutsideSessionsAndAcrossBreaks) {
  struct Row {
    const char* name;
    std::string symbol;
    std::string period;
    int64_t tick_time;
    int64_t bar_end;  // 0: dropped
  };
  // A tick in the break is dropped at 10:20 but joins the next session at 10:25, in the minute
  // ending 10:31. The 30-minute bar counts trading minutes, so 10:00 to 10:15 and 10:30 to 10:45
  // form one bar ending at 10:45. A bar ending at midnight carries the next day's date, since its
  // time of day is 0. Symbol zz2501 matches no product, so its 3-minute bar is cut by the clock.
  const Row rows[] = {
      {"inside the morning break", "AP501", "1m", Wall(2024, 12, 2, 10, 20, 0), 0},
      {"at the close", "AP501", "1m", Wall(2024, 12, 2, 15, 0, 0), Wall(2024, 12, 2, 15, 0, 0)},
      {"late in the break joins the next session", "AP501", "1m", Wall(2024, 12, 2, 10, 25, 0),
       Wall(2024, 12, 2, 10, 31, 0)},
      {"late in the break, 30m", "AP501", "30m", Wall(2024, 12, 2, 10, 25, 0), Wall(2024, 12, 2, 10, 45, 0)},
      {"before the night session", "rb2501", "1m", Wall(2024, 12, 2, 20, 55, 0), Wall(2024, 12, 2, 21, 1, 0)},
      {"night bar ending at midnight", "au2502", "15m", Wall(2024, 12, 2, 23, 55, 0), Wall(2024, 12, 3)},
      {"last minute before midnight", "cu2501", "1m", Wall(2024, 12, 2, 23, 59, 30), Wall(2024, 12, 3)},
      {"after midnight", "cu2501", "1m", Wall(2024, 12, 3, 0, 0, 30), Wall(2024, 12, 3, 0, 1, 0)},
      {"seconds period by the clock", "AP501", "5s", Wall(2024, 12, 2, 9, 0, 12),
       Wall(2024, 12, 2, 9, 0, 15)},
      {"no sessions: cut by the clock", "zz2501", "3m", Wall(2024, 12, 2, 3, 1, 0),
       Wall(2024, 12, 2, 3, 3, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KLineCache cache(NoMarkets());
    cache.OnLiveQuote(row.symbol, 100, row.tick_time, 1, 0, nullptr);
    stKLineData bar;
    cache.GetCurrentBar(row.symbol, row.period, bar);
    EXPECT_EQ(bar.timestamp, row.bar_end);
  }
}

// The 30-minute bar that starts at 10:00 leaves out the break from 10:15 to 10:30 and ends at
// 10:45, so both ticks belong to it and the second adds 20 - 10 to its volume.
TEST_F(KLineCacheTest, ThirtyMinuteBarCollectsMinutesOnBothSidesOfTheBreak) {
  Live("AP501", Wall(2024, 12, 2, 10, 5, 0), 100, 10);
  Live("AP501", Wall(2024, 12, 2, 10, 40, 0), 101, 20);
  EXPECT_TRUE(announced_.empty() || announced_.back().type != "30m");
  const stKLineData bar = Current("AP501", "30m");
  EXPECT_EQ(bar.timestamp, Wall(2024, 12, 2, 10, 45, 0));
  EXPECT_EQ(bar.volume, 10);
}

TEST_F(KLineCacheTest, VolumeAndOpenInterestIncrements) {
  // Differences: nothing for the first tick, 40, nothing for the fall to 900, then 5 from the new
  // reference, 45 in total.
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 5), 3500, 1000, 5000);
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 10), 3501, 1040, 5010);
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 15), 3502, 900, 5004);  // volume fell: a new day's count
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 20), 3502, 905, 5004);
  const stKLineData bar = Current("rb2501", "1m");
  EXPECT_EQ(bar.volume, 45);
  EXPECT_EQ(bar.position, 5004);  // the first bar after creation carries the open interest itself
}

TEST_F(KLineCacheTest, FinishedBarsAreAnnouncedInPeriodOrder) {
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 5), 3500, 1000);
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 30), 3510, 1010);
  // The first two ticks already closed shorter bars; clearing leaves those that the third tick
  // closes.
  announced_.clear();
  Live("rb2501", Wall(2024, 12, 2, 9, 1, 5), 3505, 1020);
  std::vector<std::string> types;
  for (const auto& event : announced_) types.push_back(event.type);
  EXPECT_EQ(types, (std::vector<std::string>{"5s", "15s", "30s", "1m"}));
  const Py_stKLineData& minute = announced_.back();
  EXPECT_EQ(minute.symbol, "rb2501");
  // The tick at 09:01:05 closes the minute that ended at 09:01:00, without adding its own price or
  // volume to it.
  EXPECT_EQ(minute.kdata.timestamp, Wall(2024, 12, 2, 9, 1, 0));
  EXPECT_EQ(minute.kdata.high, 3510);
  EXPECT_EQ(minute.kdata.volume, 10);
  EXPECT_EQ(minute.tick.symbol, "");           // live events carry a default tick
  EXPECT_EQ(Bars("rb2501", "1m").size(), 2u);  // the closed bar and the current one
}

TEST_F(KLineCacheTest, ReplayCarriesTurnoverAndTheFinishingTick) {
  Replay("sh600000", Wall(2024, 12, 2, 9, 30, 5), 10.0f, 1000);
  Replay("sh600000", Wall(2024, 12, 2, 9, 30, 20), 10.5f, 1200);
  stKLineData bar = Current("sh600000", "1m");
  // 200 shares at 10.5 make 2100; the first tick counts no volume and so no turnover. The average
  // is 2100 / 200.
  EXPECT_DOUBLE_EQ(bar.turnover, 2100.0);
  EXPECT_DOUBLE_EQ(bar.avg_price, 10.5);
  announced_.clear();
  Replay("sh600000", Wall(2024, 12, 2, 9, 31, 5), 10.2f, 1300);
  ASSERT_FALSE(announced_.empty());
  EXPECT_EQ(announced_.back().type, "1m");
  // In replay an announced bar carries the tick that closed it, here the first tick of the next
  // minute.
  EXPECT_FLOAT_EQ(announced_.back().tick.price, 10.2f);
}

// While the repeat flag is set, bars are still closed and stored, as the two entries show, but no
// callback runs; clearing the flag brings announcements back.
TEST_F(KLineCacheTest, RepeatPushClosesBarsQuietly) {
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 5), 3500, 1000);
  cache_.SetRepeatPush("rb2501", 1);
  Live("rb2501", Wall(2024, 12, 2, 9, 1, 5), 3501, 1010);
  EXPECT_TRUE(announced_.empty());
  EXPECT_EQ(Bars("rb2501", "1m").size(), 2u);
  cache_.SetRepeatPush("rb2501", 0);
  Live("rb2501", Wall(2024, 12, 2, 9, 2, 5), 3502, 1020);
  EXPECT_FALSE(announced_.empty());
}

TEST_F(KLineCacheTest, LiveDayBarClosesOnADayChange) {
  Live("rb2501", Wall(2024, 12, 2, 14, 0, 0), 3500, 1000);
  Live("rb2501", Wall(2024, 12, 2, 14, 30, 0), 3520, 1100);
  announced_.clear();
  // The date changes from 2 to 3 December, which closes the day bar of the 2nd; its timestamp is
  // that date's midnight. The total also falls from 1100 to 50, as a new day's count does.
  Live("rb2501", Wall(2024, 12, 3, 9, 0, 5), 3490, 50);
  std::vector<Py_stKLineData> days;
  for (const auto& event : announced_) {
    if (event.type == "1d") days.push_back(event);
  }
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].kdata.timestamp, Wall(2024, 12, 2));
  EXPECT_EQ(days[0].kdata.high, 3520);
  EXPECT_EQ(Current("rb2501", "1d").timestamp, Wall(2024, 12, 3));
}

TEST_F(KLineCacheTest, CloseDayBarStoresWithoutAnnouncing) {
  Replay("sh600000", Wall(2024, 12, 2, 10, 0, 0), 10.0f, 100);
  announced_.clear();
  // Closing by hand moves the day bar to the finished ones and leaves no current one until the
  // next tick.
  cache_.CloseDayBar("sh600000");
  EXPECT_TRUE(announced_.empty());
  stKLineData none;
  cache_.GetCurrentBar("sh600000", "1d", none);
  EXPECT_EQ(none.timestamp, 0);
  ASSERT_EQ(Bars("sh600000", "1d").size(), 1u);
  Replay("sh600000", Wall(2024, 12, 3, 10, 0, 0), 10.2f, 100);
  EXPECT_EQ(Current("sh600000", "1d").volume, 0);  // the reference was reset
}

TEST_F(KLineCacheTest, PutBarsSkipsEmptyBarsAndResetsTheVolumeReference) {
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 5), 3500, 1000);
  stKLineData loaded;
  loaded.timestamp = Wall(2024, 11, 29, 15, 0, 0);
  loaded.volume = 12;
  stKLineData empty = loaded;
  // A bar without volume is treated as empty and not stored.
  empty.volume = 0;
  cache_.PutBars("rb2501", "1m", {loaded, empty});
  EXPECT_EQ(Bars("rb2501", "1m").size(), 2u);  // the loaded bar and the current one
  // The total rose from 1000 to 1500, yet the bar counts nothing: storing bars cleared the
  // reference, so this tick is taken as the first.
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 10), 3500, 1500);
  EXPECT_EQ(Current("rb2501", "1m").volume, 0);
  std::vector<stKLineData> untouched = {loaded};
  // Reading an unknown symbol leaves the caller's vector as it was, so old contents must be
  // expected there.
  cache_.GetBars("nothing", "1m", untouched);
  EXPECT_EQ(untouched.size(), 1u);
}

// History fetched on a period's first read goes before the bars the run
// built, once, for every symbol waiting; the chart's call fetches one symbol;
// reads on another thread fetch nothing; the volume count of the bar under
// construction is left as it was.
TEST_F(KLineCacheTest, HistoryOnFirstReadGoesBeforeTheBuiltBars) {
  Live("rb2501", Wall(2024, 12, 2, 9, 0, 5), 3500, 1000);
  Live("rb2501", Wall(2024, 12, 2, 9, 1, 5), 3510, 1100);  // finishes 09:01
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> calls;
  // Three periods and two symbols wait for history; the loader is not called until a series is
  // read.
  cache_.SetHistoryLoader(
      {"1m", "5m", "15m"}, {"rb2501", "rb2505"},
      [&](const std::vector<std::string>& periods, const std::vector<std::string>& symbols) {
        calls.emplace_back(periods, symbols);
        stKLineData old;
        old.timestamp = Wall(2024, 11, 29, 15, 0, 0);
        old.volume = 12;
        stKLineData empty = old;
        empty.volume = 0;
        for (const auto& period : periods) {
          for (const auto& symbol : symbols) cache_.PutHistoryBars(symbol, period, {old, empty});
        }
        // A read from inside the loader must return without calling the loader again, or the fetch
        // would recurse.
        std::vector<stKLineData> inside;
        cache_.GetBars("rb2501", "1m", inside);  // no second call from inside
      });
  std::vector<stKLineData> elsewhere;
  std::thread([&] { cache_.GetBars("rb2501", "1m", elsewhere); }).join();
  EXPECT_TRUE(calls.empty());
  const std::vector<stKLineData> bars = Bars("rb2501", "1m");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, std::vector<std::string>{"1m"});
  EXPECT_EQ(calls[0].second, (std::vector<std::string>{"rb2501", "rb2505"}));
  ASSERT_EQ(bars.size(), 3u);  // history, the finished 09:01, the current one
  EXPECT_EQ(bars[0].timestamp, Wall(2024, 11, 29, 15, 0, 0));
  EXPECT_EQ(bars[1].timestamp, Wall(2024, 12, 2, 9, 1, 0));
  Bars("rb2505", "1m");
  Bars("rb2501", "1m");
  EXPECT_EQ(calls.size(), 1u);
  Live("rb2501", Wall(2024, 12, 2, 9, 1, 10), 3510, 1150);
  EXPECT_EQ(Current("rb2501", "1m").volume, 150);  // 100 at 09:01:05, 50 now: no reset
  // 1m has been fetched and 1d is not among the loader's periods, so 5m and 15m are left to fetch
  // for this symbol.
  cache_.LoadHistoryOf("rb2505", {"1m", "5m", "15m", "1d"});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, (std::vector<std::string>{"5m", "15m"}));
  EXPECT_EQ(calls[1].second, std::vector<std::string>{"rb2505"});
  Bars("rb2501", "5m");  // rb2501 still waits for 5m
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].second, std::vector<std::string>{"rb2501"});
}

TEST_F(KLineCacheTest, SessionBarMapFromBuilderOrTable) {
  int32_t period = -1;
  SessionBarMap map;
  cache_.GetSessionBarMap("rb2501", "5m", period, map);  // no builder yet: from the table
  EXPECT_EQ(period, 300);
  // 120 night minutes and 225 day minutes. The day period then has to empty the map filled here.
  EXPECT_EQ(map.size(), 345u);
  cache_.GetSessionBarMap("rb2501", "1d", period, map);
  EXPECT_EQ(period, 86400);
  EXPECT_TRUE(map.empty());
}

// The callback reads the cache that is calling it, so getting to the end of the test already shows
// that no lock held during the call blocks the read.
TEST_F(KLineCacheTest, BarCallbackMayReadTheCache) {
  std::vector<size_t> seen;
  const BarCallback reader = [&](Py_stKLineData event) {
    std::vector<stKLineData> bars;
    cache_.GetBars(event.symbol, event.type, bars);
    seen.push_back(bars.size());
  };
  cache_.OnLiveQuote("rb2501", 3500, Wall(2024, 12, 2, 9, 0, 5), 1, 0, reader);
  cache_.OnLiveQuote("rb2501", 3500, Wall(2024, 12, 2, 9, 1, 5), 2, 0, reader);
  EXPECT_FALSE(seen.empty());
}

}  // namespace
}  // namespace quorvel::strategy

namespace quorvel::strategy {
namespace {

// Quote frames carry outside input: times the records cannot hold and figures past
// their integer range are refused or clamped with a log line, and the cache carries on.
TEST(KLineCacheHostileFrames, RefusedOrClampedThenTheNextFrameCounts) {
  struct Row {
    const char* name;
    int64_t time_s;
    double open_interest;
    int64_t volume;
    bool refused;  // true: one log line naming the symbol, nothing reaches the cache
  };
  const int64_t in_session = Wall(2024, 12, 2, 9, 0, 30);
  // 9300000000000000 seconds times 1000 is 9.3e18, above the int64 limit of about 9.22e18. Numbers
  // that are too large but finite, such as an open interest of 2^32, are accepted and clamped,
  // while times out of range and non-finite figures are refused.
  const Row rows[] = {
      {"negative time", -1000, 10, 10, true},
      {"most negative time", std::numeric_limits<int64_t>::min(), 10, 10, true},
      {"time past what milliseconds hold", int64_t{9300000000000000}, 10, 10, true},
      {"time before 1990", Wall(1989, 12, 31, 9, 0, 30), 10, 10, true},
      {"time after 2100", Wall(2100, 1, 4, 9, 0, 30), 10, 10, true},
      {"open interest not a number", in_session, std::nan(""), 10, true},
      {"open interest infinite", in_session, INFINITY, 10, true},
      {"open interest past int32", in_session, 4294967296.0, 10, false},
      {"cumulative volume past int32", in_session, 10, int64_t{1} << 40, false},
      {"cumulative volume at int64's edge", in_session, 10, std::numeric_limits<int64_t>::max(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KLineCache cache(NoMarkets());
    zov::testing::LogCapture log;
    datafeed::DepthMarketPush push;
    push.set_symbol("rb2501");
    push.set_timestamp(row.time_s);
    push.set_lastprice(3500);
    push.set_volume(row.volume);
    push.set_openinterest(row.open_interest);
    cache.OnLiveTick(push, nullptr);
    stKLineData bar;
    cache.GetCurrentBar("rb2501", "1m", bar);
    if (row.refused) {
      EXPECT_EQ(bar.timestamp, 0);
      EXPECT_EQ(log.Count("rb2501"), 1u);
    }
    // The next valid frame is handled as before.
    push.set_timestamp(Wall(2024, 12, 2, 9, 0, 40));
    push.set_lastprice(3510);
    // Adding 5 to the largest int64 would overflow, so that row repeats its total.
    push.set_volume(row.volume == std::numeric_limits<int64_t>::max() ? row.volume : row.volume + 5);
    push.set_openinterest(20);
    cache.OnLiveTick(push, nullptr);
    cache.GetCurrentBar("rb2501", "1m", bar);
    EXPECT_EQ(bar.timestamp, Wall(2024, 12, 2, 9, 1, 0));
    EXPECT_EQ(bar.close, 3510);
    // A clamped total must not wrap into a negative volume.
    EXPECT_GE(bar.volume, 0);
  }
}

TEST(KLineCacheHostileFrames, VolumeJumpPastInt32WithinOneBarSaturates) {
  KLineCache cache(NoMarkets());
  cache.OnLiveQuote("rb2501", 3500, Wall(2024, 12, 2, 9, 0, 5), 1000, 0, nullptr);
  // A jump of 2^31 is one more than int32 can hold, and the third tick adds the same again; the
  // bar's volume stays at the limit while its price goes on.
  cache.OnLiveQuote("rb2501", 3501, Wall(2024, 12, 2, 9, 0, 10), 1000 + (int64_t{1} << 31), 0, nullptr);
  cache.OnLiveQuote("rb2501", 3502, Wall(2024, 12, 2, 9, 0, 15), 1000 + (int64_t{1} << 32), 0, nullptr);
  stKLineData bar;
  cache.GetCurrentBar("rb2501", "1m", bar);
  EXPECT_EQ(bar.volume, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(bar.close, 3502);
}

}  // namespace
}  // namespace quorvel::strategy

namespace quorvel::strategy {
namespace {

TEST(KLineCacheMemory, KeepsTheMostRecentFinishedBarsPerSeries) {
  KLineCache cache(NoMarkets());
  cache.SetMaxBars(8);
  // 30 finished one-minute bars of an A-share morning.
  for (int minute = 0; minute <= 30; ++minute) {
    cache.OnLiveQuote("sh600000", 10 + minute, Wall(2024, 12, 2, 9, 30 + minute, 10), 100 * (minute + 1), 0,
                      nullptr);
  }
  std::vector<stKLineData> bars;
  cache.GetBars("sh600000", "1m", bars);
  ASSERT_GE(bars.size(), 6u);  // finished bars kept, plus the current one
  // Eight finished bars and the current one at most; the lower bound leaves room for dropping
  // several old bars at a time.
  ASSERT_LE(bars.size(), 9u);
  EXPECT_EQ(bars.back().timestamp, Wall(2024, 12, 2, 10, 1, 0));  // the current bar is the newest
  for (size_t bar_idx = 1; bar_idx < bars.size(); ++bar_idx) {
    EXPECT_EQ(bars[bar_idx].timestamp - bars[bar_idx - 1].timestamp, 60) << "no gap: only the oldest went";
  }
  // Loaded history obeys the same bound.
  std::vector<stKLineData> history(50);
  for (size_t bar_idx = 0; bar_idx < history.size(); ++bar_idx) {
    history[bar_idx].timestamp = Wall(2024, 11, 29, 9, 31, 0) + 60 * static_cast<int64_t>(bar_idx);
    history[bar_idx].volume = 1;
  }
  cache.PutBars("sz000001", "1m", history);
  bars.clear();
  cache.GetBars("sz000001", "1m", bars);
  ASSERT_LE(bars.size(), 8u);
  EXPECT_EQ(bars.back().timestamp, history.back().timestamp);
}

// `count` day bars with volume, one a day from 2020-01-01 on.
std::vector<stKLineData> DayBars(size_t count) {
  std::vector<stKLineData> bars(count);
  for (size_t bar_idx = 0; bar_idx < count; ++bar_idx) {
    bars[bar_idx].timestamp = Wall(2020, 1, 1, 0, 0, 0) + 86400 * static_cast<int64_t>(bar_idx);
    // PutBars skips bars without volume, so the volume has to be above zero.
    bars[bar_idx].volume = 1;
  }
  return bars;
}

TEST(KLineCacheMemory, EachPeriodKeepsItsOwnDefault) {
  struct Row {
    const char* period;
    size_t cap;
  };
  for (const Row& row : {Row{"5s", 720}, Row{"30s", 480}, Row{"1m", 1200}, Row{"5m", 960}, Row{"60m", 1000},
                         Row{"1d", kDefaultMaxBars}}) {
    SCOPED_TRACE(row.period);
    KLineCache cache(NoMarkets());
    EXPECT_EQ(DefaultMaxBars(cache.PeriodSeconds(row.period)), row.cap);
    cache.PutBars("sh600000", row.period, DayBars(row.cap));
    std::vector<stKLineData> bars;
    cache.GetBars("sh600000", row.period, bars);
    EXPECT_EQ(bars.size(), row.cap);  // a full cap is kept whole
    cache.PutBars("sh600000", row.period, DayBars(1));
    cache.GetBars("sh600000", row.period, bars);
    // Fewer than the cap remain, so going one over removes a group of old bars, not a single one.
    EXPECT_LT(bars.size(), row.cap);  // one more drops the oldest
  }
}

// Over the budget whole symbols lose their bars: those not in use first, least
// recently read first; the cache never holds more than the budget.
TEST(KLineCacheMemory, BudgetEvictsSymbolsNotInUseFirst) {
  KLineCache cache(NoMarkets());
  cache.PutBars("probe", "1d", DayBars(1000));
  const size_t one_symbol = cache.HeldBytes();
  ASSERT_GT(one_symbol, 1000 * sizeof(stKLineData) - 1);
  // Three and a half symbols: three fit, and the fourth forces one out.
  cache.SetBudgetBytes(one_symbol * 7 / 2);
  ASSERT_EQ(cache.HeldBytes(), one_symbol);
  cache.SetSymbolInUse("probe", true);
  cache.PutBars("read_early", "1d", DayBars(1000));
  cache.PutBars("read_late", "1d", DayBars(1000));
  std::vector<stKLineData> bars;
  cache.GetBars("read_early", "1d", bars);  // read_late is now the least recently read
  cache.PutBars("fourth", "1d", DayBars(1000));
  EXPECT_LE(cache.HeldBytes(), cache.BudgetBytes());
  // This check is itself a read and moves the symbol to the most recent place, so the order of the
  // checks below decides who goes next. An evicted symbol empties bars, which still held
  // read_early's 1000.
  const auto kept = [&](const char* symbol) {
    cache.GetBars(symbol, "1d", bars);
    return bars.size();
  };
  EXPECT_EQ(kept("read_late"), 0u);
  EXPECT_EQ(kept("probe"), 1000u);
  EXPECT_EQ(kept("read_early"), 1000u);
  EXPECT_EQ(kept("fourth"), 1000u);
  // Everything in use: the least recently read goes all the same.
  for (const char* symbol : {"read_early", "read_late", "fourth"}) cache.SetSymbolInUse(symbol, true);
  // Room for one symbol; fourth was read last and stays.
  cache.SetBudgetBytes(one_symbol * 3 / 2);
  EXPECT_LE(cache.HeldBytes(), cache.BudgetBytes());
  EXPECT_EQ(kept("fourth"), 1000u);
  // Ticks go on building after an eviction.
  cache.OnLiveQuote("read_late", 10, Wall(2024, 12, 2, 9, 31, 0), 100, 0, nullptr);
  cache.OnLiveQuote("read_late", 10, Wall(2024, 12, 3, 9, 31, 0), 200, 0, nullptr);
  EXPECT_EQ(kept("read_late"), 2u);  // the closed day and the current one
}

// The budget counts what a symbol costs before it has finished a bar (its
// builders and their records), and that cost stays when its bars go.
TEST(KLineCacheMemory, HeldBytesCountEachSymbolsBookkeeping) {
  KLineCache cache(NoMarkets());
  cache.OnLiveQuote("sh600000", 10, Wall(2024, 12, 2, 9, 31, 0), 100, 0, nullptr);
  const size_t one_symbol = cache.HeldBytes();
  EXPECT_GT(one_symbol, kPeriodCount * sizeof(stKLineData));
  cache.OnLiveQuote("sh600001", 10, Wall(2024, 12, 2, 9, 31, 0), 100, 0, nullptr);
  // Exact equality is expected because the two symbols have names of the same length and the same
  // sessions.
  EXPECT_EQ(cache.HeldBytes(), 2 * one_symbol);
  cache.PutBars("sh600001", "1d", DayBars(1000));
  cache.SetBudgetBytes(3 * one_symbol);  // the bars go, the builders stay
  EXPECT_EQ(cache.HeldBytes(), 2 * one_symbol);
}

// The charts' and the running strategy's sets: each replaces the holder's
// last (a symbol listed twice held once), and what a holder dropped is evicted
// with the symbols no one uses, before those still held.
TEST(KLineCacheMemory, HoldersReplaceTheirSetsAndTheirSymbolsGoLast) {
  KLineCache cache(NoMarkets());
  cache.PutBars("chart_old", "1d", DayBars(1000));
  const size_t one_symbol = cache.HeldBytes();
  for (const char* symbol : {"strategy", "chart_new", "other"}) cache.PutBars(symbol, "1d", DayBars(1000));
  StrategyContext::Instance().Start(EngineHandles{nullptr, &cache, nullptr, nullptr}, StrategyRunParams{},
                                    nullptr);
  StrategyContext::Instance().SetUniverse({"strategy"});  // set_universe of a running strategy
  // Starting again with empty handles takes the local cache out of the singleton before the test
  // ends; the hold on strategy set above remains, as the last check shows.
  StrategyContext::Instance().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
  cache.SetSymbolsInUse("charts", {"chart_old"});
  cache.SetSymbolsInUse("charts", {"chart_new", "chart_new"});
  std::vector<stKLineData> bars;
  const auto kept = [&](const char* symbol) {
    cache.GetBars(symbol, "1d", bars);
    return bars.size();
  };
  // Least recently read first: strategy, then chart_old, chart_new, other.
  for (const char* symbol : {"strategy", "chart_old", "chart_new", "other"}) kept(symbol);

  // strategy was read longest ago but is held, so the next in line that nobody holds goes instead.
  cache.SetBudgetBytes(one_symbol * 7 / 2);  // one symbol goes: the dropped chart's
  EXPECT_EQ(kept("chart_old"), 0u);
  EXPECT_EQ(kept("other"), 1000u);
  EXPECT_EQ(kept("strategy"), 1000u);  // read before chart_new: the older of the two held
  EXPECT_EQ(kept("chart_new"), 1000u);

  cache.SetSymbolsInUse("charts", {});  // the charts closed: chart_new held once, released once
  cache.SetBudgetBytes(one_symbol * 3 / 2);
  EXPECT_EQ(kept("other"), 0u);
  // chart_new was read after strategy and still goes first, because nobody holds it any more.
  EXPECT_EQ(kept("chart_new"), 0u);
  EXPECT_EQ(kept("strategy"), 1000u);
}

TEST(KLineCacheMemory, SymbolsOfOneSessionSetShareTheirBarMap) {
  KLineCache cache(NoMarkets());
  SessionBarMap first, second;
  int32_t seconds = 0;
  cache.OnLiveQuote("sh600000", 10, Wall(2024, 12, 2, 9, 31, 0), 100, 0, nullptr);
  cache.OnLiveQuote("sh600001", 10, Wall(2024, 12, 2, 9, 31, 0), 100, 0, nullptr);
  // Both symbols resolve to the stock hours by their sh prefix, so the five-minute maps must agree
  // entry for entry.
  cache.GetSessionBarMap("sh600000", "5m", seconds, first);
  cache.GetSessionBarMap("sh600001", "5m", seconds, second);
  EXPECT_EQ(seconds, 300);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace quorvel::strategy

namespace quorvel::strategy {
namespace {

// A builder of one period stepping on its own, as the cache sets up its lane.
std::unique_ptr<stKLineDataList> BuilderAlone(KLineCache& cache, const std::string& symbol,
                                              const std::string& period_name) {
  // Takes its settings from the cache under test, so the builder cuts bars by the same session map
  // and night start; the cap matches the one the comparison sets on the cache.
  auto builder = std::make_unique<stKLineDataList>();
  int32_t seconds = 0;
  SessionBarMap map;
  cache.GetSessionBarMap(symbol, period_name, seconds, map);
  builder->period = cache.PeriodSeconds(period_name);
  builder->symbol = symbol;
  builder->period_name = period_name;
  builder->max_bars = kDefaultMaxBars;
  if (builder->period == 86400) builder->night_start = cache.NightSessionStart(symbol);
  builder->SetBarMap(map);
  return builder;
}

// Compares prices and turnover exactly, without tolerance: both paths are expected to do the same
// arithmetic on the same ticks.
void ExpectSameBar(const stKLineData& got, const stKLineData& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.timestamp, want.timestamp);
  EXPECT_EQ(got.open, want.open);
  EXPECT_EQ(got.close, want.close);
  EXPECT_EQ(got.high, want.high);
  EXPECT_EQ(got.low, want.low);
  EXPECT_EQ(got.volume, want.volume);
  EXPECT_EQ(got.position, want.position);
  EXPECT_EQ(got.avg_price, want.avg_price);
  EXPECT_EQ(got.turnover, want.turnover);
}

// Ticks of two symbols from one seeded sequence, each with its own clock,
// volume and open interest.
struct HostileTicks {
  static constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  static constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // A fixed start value makes the sequence repeat from run to run; an extra draw anywhere shifts
  // the ones after it.
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  std::vector<int64_t> clock = {Wall(2024, 12, 2, 8, 59, 50), Wall(2024, 12, 2, 9, 29, 50)};
  std::vector<int32_t> volume = {0, 0};
  std::vector<int32_t> position = {0, 0};

  // A linear congruential step; the upper 31 bits are used because the low bits of such a
  // generator repeat quickly. below must not be 0.
  uint32_t Next(uint32_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33) % below;
  }

  T_TickData Tick(size_t symbol_idx, const std::string& symbol) {
    T_TickData tick;
    tick.symbol = symbol;
    int64_t& now = clock[symbol_idx];
    const uint32_t step = Next(100);
    // Of 100 cases, three go back four seconds and two jump 700 seconds; the rest move on by 0 to
    // 5.
    now += step < 3 ? -4 : step < 5 ? 700 : static_cast<int64_t>(Next(6));  // back, a break, or on
    tick.timestamp = now * 1000 + Next(1000);
    // Low prices, where float steps are far below the 1e-6 threshold.
    const float base = symbol_idx == 0 ? 0.00125f : 0.0031f;
    // Steps of 4e-7 put two prices two steps apart under the 1e-6 threshold and three steps,
    // 1.2e-6, over it.
    tick.price = base + static_cast<float>(Next(9)) * 4e-7f;
    const uint32_t odd = Next(200);
    if (odd == 0) tick.price = 0;
    if (odd == 1) tick.price = std::numeric_limits<float>::quiet_NaN();
    if (odd == 2) tick.price = std::numeric_limits<float>::infinity();
    int32_t& cumulative = volume[symbol_idx];
    const uint32_t volume_case = Next(100);
    // Two cases each for a negative total, one within 2 of the int32 limit and one cut in half;
    // otherwise it grows by 0 to 49, and the last test keeps that addition from overflowing.
    if (volume_case < 2)
      cumulative = -static_cast<int32_t>(Next(1000));
    else if (volume_case < 4)
      cumulative = kMax - static_cast<int32_t>(Next(3));
    else if (volume_case < 6)
      cumulative /= 2;
    else if (cumulative < kMax - 1000)
      cumulative += static_cast<int32_t>(Next(50));
    tick.volume = cumulative;
    int32_t& open_interest = position[symbol_idx];
    const uint32_t position_case = Next(100);
    // The sum is made in int64 and clamped back, because a step from either int32 limit could
    // overflow.
    open_interest =
        position_case == 0   ? kMax
        : position_case == 1 ? kMin
        : position_case < 4
            ? 0
            : static_cast<int32_t>(std::clamp<int64_t>(int64_t{open_interest} + Next(21) - 10, kMin, kMax));
    tick.position = open_interest;
    return tick;
  }
};

// The replay's shared tick step against each builder stepping on its own, on
// ticks meant to hurt: prices a hair apart around the 1e-6 threshold, volume
// and open interest running backwards, negative and to the int32 limits,
// refused prices, ticks outside the sessions and out of order, and reads,
// stored bars and a day close in the middle of the bars.
TEST(KLineCacheReplayLanes, EveryPeriodMatchesItsBuilderSteppingAlone) {
  KLineCache cache(NoMarkets());
  cache.SetMaxBars(kDefaultMaxBars);  // long enough to compare every bar of the run
  const std::vector<std::string> symbols = {"rb2501", "sh600000"};
  std::vector<KLineCache::ReplaySymbol> interned;
  // Reference builders: [symbol][period].
  std::vector<std::vector<std::unique_ptr<stKLineDataList>>> alone(symbols.size());
  for (size_t symbol_idx = 0; symbol_idx < symbols.size(); ++symbol_idx) {
    interned.push_back(cache.InternReplaySymbol(symbols[symbol_idx]));
    for (const std::string& period_name : cache.PeriodNames())
      alone[symbol_idx].push_back(BuilderAlone(cache, symbols[symbol_idx], period_name));
  }
  const auto expect_same = ExpectSameBar;

  std::vector<Py_stKLineData> announced;
  std::vector<Py_stKLineData> expected;
  const auto on_bar = [&announced](const Py_stKLineData& event) { announced.push_back(event); };
  HostileTicks source;
  // The test draws from the same generator as the ticks, so the choice of symbol, the ticks and
  // the actions form one repeatable sequence.
  const auto next = [&source](uint32_t below) { return source.Next(below); };
  for (int tick_idx = 0; tick_idx < 12000; ++tick_idx) {
    const size_t symbol_idx = next(3) == 0 ? 1 : 0;
    T_TickData tick = source.Tick(symbol_idx, symbols[symbol_idx]);

    cache.OnReplayTick(interned[symbol_idx], tick, on_bar);
    // The builders are walked in period order, the order in which the cache announces, so the two
    // event lists can be compared index by index.
    for (const auto& builder : alone[symbol_idx]) {
      stKLineData closed;
      if (builder->UpdateReplay(tick, &closed))
        expected.push_back({tick.symbol, builder->period_name, closed, tick});
    }

    // Out of 400 values, eight read the day bar, and one each reads some period, stores a bar or
    // closes the day; the others do nothing extra. Reads in mid-bar check that the shared step
    // leaves the current bar up to date.
    const uint32_t action = next(400);
    const stKLineDataList& day_alone = *alone[symbol_idx].back();
    if (action < 8) {
      stKLineData day_bar;
      cache.GetCurrentDayBar(interned[symbol_idx], day_bar);
      // A builder without a current bar has a timestamp of 0 and is skipped.
      if (day_alone.current().timestamp > 0)
        expect_same(day_bar, day_alone.current(), "day bar while replaying");
    } else if (action == 8) {
      const std::string& period_name = cache.PeriodNames()[next(11)];
      stKLineData bar;
      cache.GetCurrentBar(tick.symbol, period_name, bar);
      for (const auto& builder : alone[symbol_idx]) {
        if (builder->period_name == period_name && builder->current().timestamp > 0)
          expect_same(bar, builder->current(), "current " + period_name);
      }
    } else if (action == 9) {
      stKLineData stored;
      stored.timestamp = Wall(2024, 11, 29, 15, 0, 0);
      stored.open = stored.close = stored.high = stored.low = 3500;
      stored.volume = 10;
      cache.PutBars(tick.symbol, "1m", {stored});
      // Index 3 is the 1m builder. Storing bars in the cache clears its volume reference, so the
      // lone builder gets the same bar and the same reset by hand.
      stKLineDataList& minute = *alone[symbol_idx][3];
      minute.AppendFinished(stored);
      minute.last_volume = 0;
      minute.last_open_interest = 0;
    } else if (action == 10) {
      cache.CloseDayBar(tick.symbol);
      stKLineDataList& day = *alone[symbol_idx].back();
      // Mirrors CloseDayBar: the day bar is finished without an event in expected, and both
      // references restart.
      day.FinishCurrent();
      day.last_volume = 0;
      day.last_open_interest = 0;
    }
  }

  ASSERT_EQ(announced.size(), expected.size());
  for (size_t idx = 0; idx < announced.size(); ++idx) {
    EXPECT_EQ(announced[idx].type, expected[idx].type);
    EXPECT_EQ(announced[idx].symbol, expected[idx].symbol);
    expect_same(announced[idx].kdata, expected[idx].kdata, "announced " + std::to_string(idx));
  }
  size_t bars_compared = 0;
  for (size_t symbol_idx = 0; symbol_idx < symbols.size(); ++symbol_idx) {
    for (const auto& builder : alone[symbol_idx]) {
      std::vector<stKLineData> got;
      cache.GetBars(symbols[symbol_idx], builder->period_name, got);
      std::vector<stKLineData> want = builder->bars;
      // GetBars ends with the bar under construction, so the builder's current bar is added to its
      // finished ones.
      if (builder->current().timestamp > 0) want.push_back(builder->current());
      ASSERT_EQ(got.size(), want.size()) << symbols[symbol_idx] << " " << builder->period_name;
      for (size_t idx = 0; idx < got.size(); ++idx) expect_same(got[idx], want[idx], builder->period_name);
      bars_compared += got.size();
    }
  }
  // Guards against a run that produced too few bars to prove anything.
  EXPECT_GT(bars_compared, 5000u);
}

}  // namespace
}  // namespace quorvel::strategy
