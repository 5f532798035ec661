/*
 * Exercises the process-wide StrategyContext singleton: the run parameter defaults, what Start
 * publishes, how the strategy clock moves, and the swap into a local backtest and back. Time goes
 * in through a ManualClock as UTC milliseconds and comes out as UTC+8 wall-clock seconds. The
 * singleton outlives each test, so the fixture empties it afterwards. ApplyStartingCash is checked
 * on portfolios of its own.
 */
#include "strategy/strategy_context.h"

#include <gtest/gtest.h>
#include <zov/clock.h>

#include "strategy/kline_cache.h"
#include "strategy/strategy_portfolio.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

class StrategyContextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    context().SetClock(nullptr);  // a test's clock may be gone already
    // Start with empty handles drops the pointers to caches, portfolios and windows that were
    // locals of the test body. It also sets the timestamp from the clock, so the reset to 0 has to
    // come after it.
    context().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
    context().SetTimestamp(0);
  }
  static StrategyContext& context() { return StrategyContext::Instance(); }
};

TEST_F(StrategyContextTest, RunParamsDefaults) {
  StrategyRunParams params;
  EXPECT_EQ(params.history_days, 30);
  EXPECT_EQ(params.strategy_id, 0);
  EXPECT_EQ(params.run_mode, 0);
  EXPECT_EQ(params.starting_cash, 0);
  // Zero and negative day counts both fall back to the default of 30; a positive count such as 5
  // is taken as given.
  for (const int32_t days : {0, -3}) {
    params.history_days = days;
    EXPECT_EQ(params.EffectiveHistoryDays(), 30);
  }
  params.history_days = 5;
  EXPECT_EQ(params.EffectiveHistoryDays(), 5);
}

TEST_F(StrategyContextTest, StartReadsTheLocalWallClockAndPublishes) {
  zov::ManualClock clock((Wall(2024, 12, 2, 1, 0, 0)) * 1000);  // 09:00 in Shanghai
  context().SetClock(&clock);
  KLineCache cache;
  StrategyPortfolio portfolio;
  StrategyRunParams params;
  params.strategy_id = 9;
  // An abort left over from an earlier run must not stop the next one, so the flag is raised first
  // and Start has to clear it.
  context().RequestAbort();
  context().Start(EngineHandles{nullptr, &cache, &portfolio, nullptr}, params, nullptr);
  EXPECT_FALSE(context().AbortRequested());
  EXPECT_EQ(context().Timestamp(), Wall(2024, 12, 2, 9, 0, 0));
  EXPECT_EQ(context().CalendarTime().tm_hour, 9);
  EXPECT_EQ(context().Cache(), &cache);
  EXPECT_EQ(context().Portfolio(), &portfolio);
  EXPECT_EQ(context().StrategyId(), 9);

  context().AdvanceClockOneSecond();
  EXPECT_EQ(context().Timestamp(), Wall(2024, 12, 2, 9, 0, 1));
  context().FollowReplayTick(Wall(2024, 12, 2, 8, 0, 0) * 1000);  // backwards: ignored
  EXPECT_EQ(context().Timestamp(), Wall(2024, 12, 2, 9, 0, 1));
  // The extra 999 ms are cut off, not rounded up: replay ticks arrive in milliseconds while the
  // context keeps whole seconds.
  context().FollowReplayTick(Wall(2024, 12, 2, 9, 5, 0) * 1000 + 999);
  EXPECT_EQ(context().Timestamp(), Wall(2024, 12, 2, 9, 5, 0));
  EXPECT_EQ(context().CalendarTime().tm_min, 5);
  EXPECT_EQ(context().CalendarTime().tm_isdst, -1);
}

TEST_F(StrategyContextTest, LocalBacktestUsesItsOwnPortfolioAndRestoresTheLiveOne) {
  KLineCache live_cache;
  StrategyPortfolio live_portfolio;
  live_portfolio.set_starting_cash(1e6);
  quorvel::strategy::testing::RecordingPoster main_window;
  StrategyRunParams live;
  live.strategy_id = 1;
  live.trade_account_name = "live";
  context().Start(EngineHandles{nullptr, &live_cache, &live_portfolio, &main_window}, live, nullptr);
  context().SetUniverse({"rb2501"});

  StrategyPortfolio backtest_portfolio;
  quorvel::strategy::testing::RecordingPoster page;
  StrategyRunParams run;
  run.strategy_id = 77;
  run.run_mode = kRunModeLocalBacktest;
  run.starting_cash = 5e5;
  // The swap takes two steps. BeginLocalBacktest returns the live state and already installs the
  // backtest's portfolio, page and strategy id with an empty universe; the Start below then
  // publishes the backtest cache. The returned value is needed for the restore.
  const auto saved = context().BeginLocalBacktest(run, &page, &backtest_portfolio);
  EXPECT_EQ(context().Portfolio(), &backtest_portfolio);
  EXPECT_EQ(backtest_portfolio.strategy_id, 77);
  EXPECT_EQ(context().MainWindow(), &page);
  EXPECT_TRUE(context().Universe().empty());
  EXPECT_EQ(context().TradingDays(), 0);

  KLineCache backtest_cache;
  context().Start(EngineHandles{nullptr, &backtest_cache, &backtest_portfolio, &page}, run, nullptr);
  ApplyStartingCash(context().RunParams(), *context().Portfolio());
  double price = 10;
  backtest_portfolio.SetTradeLineStream(nullptr);
  backtest_portfolio.GetPosition("rb2501")->multiplier = 1;
  ASSERT_TRUE(context().Portfolio()->BuyOpen(0, "rb2501", price, 100));

  context().RestoreAfterLocalBacktest(saved);
  EXPECT_EQ(context().Portfolio(), &live_portfolio);
  EXPECT_EQ(context().Cache(), &live_cache);
  EXPECT_EQ(context().MainWindow(), &main_window);
  EXPECT_EQ(context().RunParams().trade_account_name, "live");
  // The backtest bought 100 at 10 with multiplier 1; none of that may show up in the live order
  // list or the live cash.
  EXPECT_TRUE(live_portfolio.orders.empty());
  EXPECT_EQ(live_portfolio.available_cash, 1e6);
  EXPECT_EQ(backtest_portfolio.starting_cash, 5e5);
}

TEST_F(StrategyContextTest, StartingCashAppliesOnlyAboveAMillionth) {
  struct Row {
    double cash;
    double expected;
  };
  // The limit itself is excluded: 1e-6 leaves the 123 in place, 1e-5 replaces it. Starting cash
  // and available cash change together.
  for (const Row row : {Row{0, 123}, Row{1e-6, 123}, Row{1e-5, 1e-5}}) {
    SCOPED_TRACE(row.cash);
    StrategyPortfolio portfolio;
    portfolio.set_starting_cash(123);
    StrategyRunParams params;
    params.starting_cash = row.cash;
    ApplyStartingCash(params, portfolio);
    EXPECT_EQ(portfolio.starting_cash, row.expected);
    EXPECT_EQ(portfolio.available_cash, row.expected);
  }
}

}  // namespace
}  // namespace quorvel::strategy
