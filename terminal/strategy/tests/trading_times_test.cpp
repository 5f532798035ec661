/*
 * Checks which trading minutes a contract has and which bar each minute falls in. The fixture
 * builds a fresh preset table per test; a lookup goes from the symbol, through its market listing
 * or its product prefix, to a preset and from there into a map of minute to bar end. Expected
 * values are written out by hand as clock times and counts, so a change to a preset shows up here.
 * Several tests also capture the log, because a failed lookup and a skipped one both leave the map
 * empty and differ in what they log.
 */
#include "strategy/trading_times.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Clock;

class TradingTimesTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildTradingTimesTable(table_); }

  // Market ids as the data centre would list them.
  MarketIdLookup Markets() const {
    // Captures the fixture, not a copy of the listings, so a test may fill markets_ before or
    // after calling Markets(). The returned function must not outlive the fixture. An unlisted
    // symbol gives nullopt rather than an id of 0.
    return [this](const std::string& symbol) -> std::optional<int32_t> {
      const auto found = markets_.find(symbol);
      if (found == markets_.end()) return std::nullopt;
      return found->second;
    };
  }

  // Collapses the minute map to its distinct bar ends: at 1800 seconds up to 30 minutes share one
  // end. An empty set means the lookup produced no map.
  std::set<int32_t> BarEnds(const std::string& symbol, int32_t period_seconds) const {
    SessionBarMap map;
    FindContractTradingTimes(table_, Markets(), symbol, period_seconds, map);
    std::set<int32_t> ends;
    for (const auto& [minute, bar_end] : map) ends.insert(bar_end);
    return ends;
  }

  TradingTimesTable table_;
  std::map<std::string, int32_t> markets_;
};

TEST_F(TradingTimesTest, OneMinuteMapOfANightProductHasEveryMinute) {
  SessionBarMap map;
  FindContractTradingTimes(table_, Markets(), "rb2501", 60, map);
  // 345 is 120 night minutes (21:00 to 23:00) plus 225 day minutes (75 before the morning break,
  // 60 after it, 90 in the afternoon).
  ASSERT_EQ(map.size(), 345u);
  for (const auto& [minute, bar_end] : map) EXPECT_EQ(minute, bar_end);
  // A minute is named by its end, so the session that opens at 21:00 starts with 21:01 and the
  // close at 15:00 is itself a key.
  EXPECT_EQ(map.count(Clock(21, 1)), 1u);
  EXPECT_EQ(map.count(Clock(15, 0)), 1u);
}

TEST_F(TradingTimesTest, BarEndsFollowTradingMinutesAcrossBreaks) {
  struct Row {
    const char* name;
    std::string symbol;
    int32_t period_seconds;
    std::set<int32_t> ends;
  };
  // Bars count trading minutes, not clock time. For AP501 the 15 minutes up to 10:15 join the 15
  // after 10:30 to end at 10:45, and 11:15 to 11:30 joins 13:30 to 13:45. The 225 minutes make
  // seven full bars and a last one of 15 minutes, cut off by the close at 15:00. The rows compare
  // as sets, so the order they are written in does not matter.
  const Row rows[] = {
      {"day sessions with a morning break, 30m",
       "AP501",
       1800,
       {Clock(9, 30), Clock(10, 0), Clock(10, 45), Clock(11, 15), Clock(13, 45), Clock(14, 15), Clock(14, 45),
        Clock(15, 0)}},
      {"night to 23:00, 60m",
       "rb2501",
       3600,
       {Clock(22, 0), Clock(23, 0), Clock(10, 0), Clock(11, 15), Clock(14, 15), Clock(15, 0)}},
      {"market 2000 from 17:00 over midnight, 60m",
       "HSI2412",
       3600,
       {Clock(18, 0), Clock(19, 0), Clock(20, 0), Clock(21, 0), Clock(22, 0), Clock(23, 0), 0, Clock(1, 0),
        Clock(2, 0), Clock(3, 0), Clock(10, 15), Clock(11, 15), Clock(13, 15), Clock(14, 15), Clock(15, 15),
        Clock(16, 15), Clock(16, 30)}},
  };
  markets_["HSI2412"] = 2000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BarEnds(row.symbol, row.period_seconds), row.ends);
  }
}

TEST_F(TradingTimesTest, ThirtyMinuteBarSpansTheMorningBreak) {
  SessionBarMap map;
  FindContractTradingTimes(table_, Markets(), "AP501", 1800, map);
  EXPECT_EQ(map.at(Clock(10, 1)), Clock(10, 45));
  EXPECT_EQ(map.at(Clock(10, 15)), Clock(10, 45));
  EXPECT_EQ(map.at(Clock(10, 31)), Clock(10, 45));
  // 10:20 lies inside the break: it has no key at all, rather than being mapped to the bar that
  // spans it.
  EXPECT_EQ(map.count(Clock(10, 20)), 0u);
}

TEST_F(TradingTimesTest, IndexFutureResolvesThroughItsLowerCaseAlias) {
  EXPECT_EQ(ContractProductPrefix("IF2412"), "if");
  // The table holds pointers, so these comparisons test whether two keys share one object, not
  // whether their sessions look alike.
  EXPECT_EQ(table_.at("if"), table_.at("IF"));
  EXPECT_EQ(table_.at("SH"), table_.at("PX"));  // "SH" keeps preset D: "sh" is taken
  EXPECT_NE(table_.at("sh"), table_.at("SH"));
  SessionBarMap map;
  FindContractTradingTimes(table_, Markets(), "IF2412", 300, map);
  // 240 is 120 minutes in the morning plus 120 in the afternoon; at 300 seconds the minutes 9:31
  // to 9:35 share the end 9:35 and 9:36 opens the next bar.
  ASSERT_EQ(map.size(), 240u);
  EXPECT_EQ(map.begin()->first, Clock(9, 31));
  EXPECT_EQ(map.at(Clock(9, 31)), Clock(9, 35));
  EXPECT_EQ(map.at(Clock(9, 35)), Clock(9, 35));
  EXPECT_EQ(map.at(Clock(9, 36)), Clock(9, 40));
}

TEST_F(TradingTimesTest, MarketListingsChooseOrSkipTheSessions) {
  markets_ = {{"HSI_FX", 2010}, {"CL_FX", 16003}, {"EURUSD", 30001}, {"sh600000", 1}};
  quorvel::strategy::testing::LogCapture log;
  // Markets 2010 and 16003 do have table entries, so these empty results do not come from a
  // missing market, and the skip is silent.
  EXPECT_TRUE(BarEnds("HSI_FX", 60).empty());
  EXPECT_TRUE(BarEnds("CL_FX", 60).empty());
  EXPECT_EQ(log.text(), "");
  SessionBarMap forex;
  FindContractTradingTimes(table_, Markets(), "EURUSD", 60, forex);
  EXPECT_EQ(forex.size(), 1380u);
  SessionBarMap stock;
  FindContractTradingTimes(table_, Markets(), "sh600000", 60, stock);  // market 1 is not in the table
  // Same count as the "sh" preset: a listed market without a table entry does not stop the symbol
  // from finding its sessions.
  EXPECT_EQ(stock.size(), 240u);
  EXPECT_EQ(log.text(), "");
}

TEST_F(TradingTimesTest, UnknownProductLogsAndGivesNoMap) {
  quorvel::strategy::testing::LogCapture log;
  SessionBarMap map;
  FindContractTradingTimes(table_, Markets(), "zz2501", 60, map);
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(log.Contains("[error] 期货品种zz 合约zz2501 找不到交易时间"));
}

TEST_F(TradingTimesTest, SecondAndDayPeriodsHaveNoMap) {
  quorvel::strategy::testing::LogCapture log;
  // The product has to be an unknown one: a known product would log nothing either way and could
  // not show that the period is checked first.
  EXPECT_TRUE(BarEnds("zz2501", 86400).empty());
  EXPECT_TRUE(BarEnds("zz2501", 30).empty());
  EXPECT_EQ(log.text(), "");  // no lookup, so nothing to complain about
}

TEST_F(TradingTimesTest, PresetMinuteCounts) {
  struct Row {
    const char* key;
    size_t minutes;
    const char* first_session_start;
  };
  // "rb" is the 225 minutes of "AP" plus 120 at night. The first session is the night one, since
  // sessions are kept in trading order, not clock order.
  const Row rows[] = {{"sh", 240, "09:30"},    {"T", 270, "09:15"},    {"AP", 225, "09:00"},
                      {"rb", 345, "21:00"},    {"cu", 465, "21:00"},   {"au", 555, "21:00"},
                      {"2002", 330, "09:30"},  {"2000", 975, "17:00"}, {"40000", 420, "21:30"},
                      {"16003", 1380, "06:00"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& times = *table_.at(row.key);
    EXPECT_EQ(times.MinuteEnds().size(), row.minutes);
    EXPECT_EQ(times.SessionTexts().front().first, row.first_session_start);
  }
  EXPECT_NE(table_.at("16003"), table_.at("30001"));  // equal content, one object each
  EXPECT_EQ(table_.at("2000"), table_.at("2010"));
  EXPECT_EQ(table_.count("t"), 1u);
  EXPECT_EQ(table_.count("2002"), 1u);
}

// Every market the sandbox serves finds its sessions and its calendar, by
// its listing or, for a month the data centre does not list, its product.
TEST_F(TradingTimesTest, EveryMarketFindsItsSessionsAndCalendar) {
  // HSIZ6, HSIJ6, MHIZ6, HSI and ETHUSDT are left out on purpose, so their rows below have to
  // resolve without a listing.
  markets_ = {{"HSIH5", 2000}, {"00700", 2002}, {"AAPL", 40000}, {"EURUSD", 30001}, {"BTCUSDT", 50001}};
  struct Row {
    const char* symbol;
    size_t minutes;
    const char* first_start;
    MarketCalendar calendar;
  };
  const Row rows[] = {
      {"sh600000", 240, "09:30", MarketCalendar::kMainland},
      {"rb2701", 345, "21:00", MarketCalendar::kMainland},
      {"au2702", 555, "21:00", MarketCalendar::kMainland},
      {"HSIH5", 975, "17:00", MarketCalendar::kHongKong},
      {"HSIZ6", 975, "17:00", MarketCalendar::kHongKong},
      {"HSIJ6", 975, "17:00", MarketCalendar::kHongKong},
      {"MHIZ6", 975, "17:00", MarketCalendar::kHongKong},
      {"HSI", 975, "17:00", MarketCalendar::kHongKong},
      {"00700", 330, "09:30", MarketCalendar::kHongKong},
      {"AAPL", 420, "21:30", MarketCalendar::kWeekdays},
      {"EURUSD", 1380, "06:00", MarketCalendar::kWeekdays},
      {"BTCUSDT", 1440, "00:00", MarketCalendar::kEveryDay},
      {"ETHUSDT", 1440, "00:00", MarketCalendar::kEveryDay},
  };
  quorvel::strategy::testing::LogCapture log;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    const ContractSessions sessions = FindContractSessions(table_, Markets(), row.symbol);
    ASSERT_TRUE(sessions.times);
    EXPECT_EQ(sessions.times->MinuteEnds().size(), row.minutes);
    EXPECT_EQ(sessions.times->SessionTexts().front().first, row.first_start);
    EXPECT_EQ(sessions.Calendar(), row.calendar);
    // At 60 seconds each minute is its own bar, so the size of the map must match the preset's
    // minute count.
    EXPECT_EQ(BarEnds(row.symbol, 60).size(), row.minutes);
  }
  // Read before the two unknown symbols below, so whatever they may log does not count here.
  EXPECT_EQ(log.text(), "");
  EXPECT_FALSE(FindContractSessions(table_, Markets(), "zz2501").Found());
  EXPECT_FALSE(FindContractSessions(table_, Markets(), "XYZ").Found());
}

TEST_F(TradingTimesTest, MinuteEndingAtMidnightIsStoredAsZero) {
  const auto& ends = table_.at("cu")->MinuteEnds();
  EXPECT_EQ(ends.size(), 465u);
  // Index i holds the minute ending i + 1 minutes after 21:00: 178 gives 23:59, 179 gives midnight
  // as 0, and 180 carries on at 00:01. The list is therefore not sorted by value.
  EXPECT_EQ(ends[178], Clock(23, 59));
  EXPECT_EQ(ends[179], 0);
  EXPECT_EQ(ends[180], Clock(0, 1));
}

}  // namespace
}  // namespace quorvel::strategy
