/*
 * Checks the report figures of a backtest by booking small trades or passing hand-made day totals,
 * then comparing the formatted cells with results worked out by hand. The fixture owns one
 * portfolio that Book trades against; CloseRowsOf and ClosePairOf give the closing rows, while
 * MakeBacktestReport feeds the cells read through CellTexts. The order of bookings matters,
 * because a close takes units from lots opened before it.
 */
#include "strategy/backtest_report.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "strategy/strategy_portfolio.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

// Keys the cells by caption; reading a caption that is absent yields an empty text, so the
// comparison fails instead of crashing.
std::map<std::string, std::string> CellTexts(const BacktestReport& report) {
  std::map<std::string, std::string> texts;
  for (const ReportCellText& cell : FormatBacktestReportCells(report)) texts[cell.caption] = cell.text;
  return texts;
}

class BacktestReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    portfolio_.SetTradeLineStream(&trades_);
    portfolio_.strategy_id = 5002;
    portfolio_.set_starting_cash(100000);
    PositionPtr pos = portfolio_.GetPosition("rb2501");
    // A multiplier of 1 makes a profit the price difference times the quantity, which keeps the
    // expected figures easy to work out.
    pos->multiplier = 1;
    pos->name = "螺纹";
  }
  // The flags select one of four calls: a long is closed by a sell, so Book(false, false, ...)
  // ends a long and Book(false, true, ...) ends a short.
  OrderPtr Book(bool open, bool buy, double price, int32_t qty) {
    if (open)
      return buy ? portfolio_.BuyOpen(now_, "rb2501", price, qty)
                 : portfolio_.SellOpen(now_, "rb2501", price, qty);
    return buy ? portfolio_.BuyClose(now_, "rb2501", price, qty)
               : portfolio_.SellClose(now_, "rb2501", price, qty);
  }

  StrategyPortfolio portfolio_;
  std::ostringstream trades_;
  int64_t now_ = Wall(2026, 12, 4, 10, 0, 0);
};

TEST_F(BacktestReportTest, OneCloseRowPerClosingOrderWithItsWholeQuantityAndProfit) {
  ASSERT_TRUE(Book(true, true, 10.0, 100));
  ASSERT_TRUE(Book(true, true, 11.0, 200));
  const OrderPtr close = Book(false, false, 12.0, 250);  // finishes the first lot, half the second
  ASSERT_TRUE(close);
  // 100 * (12 - 10) from the first lot and 150 * (12 - 11) from the second.
  EXPECT_DOUBLE_EQ(close->close_profit_loss, 350.0);
  const std::vector<T_Hold> rows = CloseRowsOf(portfolio_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].order_id, close->orderid);
  EXPECT_EQ(rows[0].open_volume, 250);
  // The row carries the opening side, 'B' for a long, although the closing order is a sell.
  EXPECT_EQ(rows[0].buysell, 'B');
  EXPECT_DOUBLE_EQ(rows[0].profit, 350.0);
  EXPECT_NEAR(rows[0].open_price, 10.6, 1e-9);  // (100 x 10 + 150 x 11) / 250
  EXPECT_DOUBLE_EQ(rows[0].close_price, 12.0);
  const OrderPtr first_lot = portfolio_.orders.front();
  // The opening commission counted here is the first lot's; the second lot still has 50 units open
  // and adds nothing.
  EXPECT_NEAR(rows[0].commission, close->commission + first_lot->commission, 1e-9);
  EXPECT_EQ(CloseRowTexts(rows[0])[6], "250");
  // The window's row while the run goes is the same close.
  const StrategyOpenCloseOrder pair = ClosePairOf(portfolio_, *close);
  EXPECT_EQ(pair.close_order_id, close->orderid);
  EXPECT_EQ(pair.open_order_id, first_lot->orderid);
  EXPECT_EQ(pair.open_qty, 250);
  EXPECT_EQ(pair.close_qty, 250);
  EXPECT_DOUBLE_EQ(pair.profit, 350.0);
  EXPECT_NEAR(pair.open_price, 10.6, 1e-5);
  EXPECT_DOUBLE_EQ(pair.commission, rows[0].commission);
}

TEST_F(BacktestReportTest, CountsWinsOpensAndSidesFromTheOrders) {
  ASSERT_TRUE(Book(true, true, 10.0, 100));
  ASSERT_TRUE(Book(false, false, 12.0, 100));  // +200
  ASSERT_TRUE(Book(true, false, 20.0, 10));    // short
  ASSERT_TRUE(Book(false, true, 21.0, 10));    // -10
  ASSERT_TRUE(Book(true, false, 20.0, 10));
  ASSERT_TRUE(Book(false, true, 22.0, 10));  // -20
  portfolio_.RecalcTotals();
  const BacktestReport report =
      MakeBacktestReport(portfolio_, {{"20261204", portfolio_.total_value}}, "20261204", "20261204", 0.1294);
  // One long and two shorts were opened. The closes bring 200, -10 and -20, hence 170 in total and
  // one win in three.
  EXPECT_EQ(report.balance.long_count, 1);
  EXPECT_EQ(report.balance.short_count, 2);
  EXPECT_EQ(report.today_trades, 6);
  EXPECT_NEAR(report.balance.close_pl, 170.0, 1e-9);
  auto texts = CellTexts(report);
  EXPECT_EQ(texts["胜率%"], "33.33%");
  EXPECT_EQ(texts["盈亏比"], "13.33:1");  // 200 / ((10 + 20) / 2)
  EXPECT_EQ(texts["开仓次数"], "3");
  EXPECT_EQ(texts["多仓次数"], "1");
  EXPECT_EQ(texts["空仓次数"], "2");
  EXPECT_EQ(texts["今日交易"], "6次");
  EXPECT_EQ(texts["平仓盈亏"], "170.00");
  // 0.1294 seconds is shown to three decimals.
  EXPECT_EQ(texts["回测时间"], "0.129s");
  EXPECT_EQ(texts["开始日期"], "2026-12-04");
}

// Days against the day before (the first against the starting cash); the drawdown from the starting
// cash, peak to trough; the week's and month's returns from the last total before them.
TEST_F(BacktestReportTest, DayFiguresFromTheStartingCashAndTheDayEndTotals) {
  // A day-end series and the cells expected from it; totals are measured against the fixture's
  // starting cash of 100000.
  struct Row {
    const char* name;
    std::vector<BacktestDayTotal> days;
    int profit_days, loss_days;
    const char* drawdown;
    const char* today_net;
    const char* today;
    const char* week;
    const char* month;
  };
  // In the second row the worst fall is 101000 to 99000, 1.98%, larger than the 1.00% from the
  // later peak of 102000. Its week is measured from the starting cash, 100980 / 100000, and its
  // month from the January close, 100980 / 102000. In the third row 2024-01-29 is a Monday, so the
  // week starts from Friday's 100500 while the month still starts from 100000.
  const Row rows[] = {
      {"four losing days",
       {{"20261201", 99000}, {"20261202", 98000}, {"20261203", 97500}, {"20261204", 97364}},
       0,
       4,
       "2.64%",
       "-136.00",
       "-0.14%",
       "-2.64%",
       "-2.64%"},
      {"a peak after the start",
       {{"20240129", 101000}, {"20240130", 99000}, {"20240131", 102000}, {"20240201", 100980}},
       2,
       2,
       "1.98%",
       "-1020.00",
       "-1.00%",
       "+0.98%",
       "-1.00%"},
      {"a new week",
       {{"20240126", 100500}, {"20240129", 101510}},
       2,
       0,
       "0.00%",
       "1010.00",
       "+1.00%",
       "+1.00%",
       "+1.51%"},
      {"no day", {}, 0, 0, "0.00%", "0.00", "+0.00%", "+0.00%", "+0.00%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BacktestReport report = MakeBacktestReport(portfolio_, row.days, "20240101", "20261231", 0);
    // The account's figures are the last day's total for this table.
    report.balance.equity = row.days.empty() ? 100000 : row.days.back().total_value;
    EXPECT_EQ(report.balance.profit_days, row.profit_days);
    EXPECT_EQ(report.balance.loss_days, row.loss_days);
    auto texts = CellTexts(report);
    EXPECT_EQ(texts["最大回撤"], row.drawdown);
    EXPECT_EQ(texts["今日净盈亏"], row.today_net);
    EXPECT_EQ(texts["今日收益"], row.today);
    EXPECT_EQ(texts["本周收益"], row.week);
    EXPECT_EQ(texts["本月收益"], row.month);
    EXPECT_EQ(texts["亏损天数"], std::to_string(row.loss_days));
  }
}

// A close that takes part of a lot still shows when that lot opened: the
// oldest lot it took units from.
TEST_F(BacktestReportTest, APartialCloseShowsTheOpenTimeOfItsLots) {
  const int64_t opened = now_;
  ASSERT_TRUE(Book(true, true, 10.0, 300));
  now_ = Wall(2026, 12, 7, 9, 31, 0);
  ASSERT_TRUE(Book(true, true, 11.0, 100));
  now_ = Wall(2026, 12, 8, 9, 31, 0);
  ASSERT_TRUE(Book(false, false, 12.0, 100));  // a third of the first lot
  ASSERT_TRUE(Book(false, false, 12.0, 250));  // the rest of it and half the second
  const std::vector<T_Hold> rows = CloseRowsOf(portfolio_);
  // Both closes reached into the first lot, 100 units and then its remaining 200, so both rows
  // show its opening time and not the later lot's.
  ASSERT_EQ(rows.size(), 2u);
  for (const T_Hold& row : rows) {
    SCOPED_TRACE(row.order_id);
    EXPECT_EQ(row.open_time, opened);
    EXPECT_EQ(CloseRowTexts(row)[7], "2026-12-04 10:00:00");
  }
  // orders holds the two opens first, so index 2 is the first close.
  EXPECT_EQ(ClosePairOf(portfolio_, *portfolio_.orders[2]).open_datetime, "2026-12-04 10:00:00");
}

// The benchmark's change from its first trade of the run to its last close,
// annualised over the run's days; "--" without a benchmark or its prices.
// Today's trades are the last trading day's, its night session included.
TEST_F(BacktestReportTest, BenchmarkFiguresAndTodaysTradesFromTheRunsDays) {
  // NaN stands for a day or a run without a benchmark price.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    std::vector<BacktestDayTotal> days;
    double base;
    const char* benchmark;
    std::string annual;
    const char* today;
  };
  // 4040 against 4000 is 1.00% over two days, annualised as 1.01 to the power 252 / 2. Where the
  // last day has no price, the close of the day before counts: 3960 / 4000 gives -1.00%.
  const Row rows[] = {
      {"no benchmark",
       {{"20261203", 100000, 2, kNone}, {"20261204", 100000, 8, kNone}},
       kNone,
       "--",
       "--",
       "8次"},
      {"closes from the base",
       {{"20261203", 100000, 0, 3950}, {"20261204", 100000, 1, 4040}},
       4000,
       "1.00%",
       fmt::format("{:0.2f}%", (std::pow(1.01, 252.0 / 2) - 1) * 100),
       "1次"},
      {"a day without its price keeps the last close",
       {{"20261203", 100000, 0, 3960}, {"20261204", 100000, 0, kNone}},
       4000,
       "-1.00%",
       fmt::format("{:0.2f}%", (std::pow(0.99, 252.0 / 2) - 1) * 100),
       "0次"},
      {"a base but no close", {{"20261204", 100000, 3, kNone}}, 4000, "--", "--", "3次"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BacktestReport report =
        MakeBacktestReport(portfolio_, row.days, "20261203", "20261204", 0, row.base);
    auto texts = CellTexts(report);
    EXPECT_EQ(texts["基准收益"], row.benchmark);
    EXPECT_EQ(texts["基准年化"], row.annual);
    EXPECT_EQ(texts["今日交易"], row.today);
  }
}

TEST_F(BacktestReportTest, FiguresThatCannotBeComputedShowDashes) {
  const BacktestReport report =
      MakeBacktestReport(portfolio_, {{"20261204", 100000}}, "20261204", "20261204", 0);
  auto texts = CellTexts(report);
  EXPECT_EQ(texts["胜率%"], "--");  // no close
  EXPECT_EQ(texts["盈亏比"], "--");
  EXPECT_EQ(texts["夏普比率"], "--");  // one day
  EXPECT_EQ(texts["波动率"], "--");
  EXPECT_EQ(texts["阿尔法"], "--");  // no benchmark replayed
  EXPECT_EQ(texts["贝塔"], "--");
  // A figure that is known to be zero is shown as a number, with dashes kept for what has no
  // basis.
  EXPECT_EQ(texts["策略收益"], "+0.00%");
  EXPECT_EQ(texts["初始资金"], "100000.00");
  EXPECT_EQ(FormatBacktestReportCells(report).size(), 33u);
  const std::string block = FormatBacktestReportBlock(report);
  // rfind with position 0 can match at the start alone, so this line must open the block.
  EXPECT_EQ(block.rfind("策略收益: +0.00%\n", 0), 0u) << block;
  EXPECT_NE(block.find("\n净盈亏: 0.00\n"), std::string::npos) << block;
}

}  // namespace
}  // namespace quorvel::strategy
