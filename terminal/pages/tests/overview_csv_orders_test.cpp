/*
 * Checks the figures and texts behind the overview, history export and order entry pages. The
 * overview tests feed small daily results, closes and balances into the ratio functions and
 * compare them with sums worked out by hand. The trading day test repeats its table under several
 * time zones, changing the process-wide TZ variable as it goes. The export tests go from single
 * field escaping through whole rows to the bytes on disk, and the order tests cover quantities,
 * button prices and dialog heights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pages/lists/history_csv.h"
#include "pages/lists/overview_metrics.h"
#include "pages/orders/order_entry.h"

namespace quorvel::pages {
namespace {

// Only long_pl is filled in, so the day's whole result in these tests is the given number.
DailyPlEntry Day(const char* date, double pl) {
  DailyPlEntry day;
  day.trade_day = date;
  day.long_pl = pl;
  return day;
}

TEST(OverviewMetricsTest, OneDayHasNoSharpeAndNoDrawdown) {
  const std::vector<DailyPlEntry> days{Day("2026-03-02", 500)};
  // Without a balance the ratios come from the days and closes alone. One day offers no earlier
  // equity to measure a return against, so the Sharpe text is "--", and a single gain gives no
  // fall.
  const OverviewRatioTexts texts = FormatOverviewRatios(nullptr, days, 100000, {});
  EXPECT_EQ(texts.sharpe, "--");
  EXPECT_EQ(texts.drawdown, "0.00%");
  EXPECT_EQ(texts.pl_ratio, "--");
  EXPECT_EQ(texts.win_rate, "0.00%");

  // With a balance, one day falls back to the whole-period formula with n = 1.
  T_Balance balance;
  balance.init_cash = 100000;
  balance.balance = 101000;
  const auto annual = ComputeAnnualReturn(days, 100000, &balance);
  ASSERT_TRUE(annual.has_value());
  // The gain of 1000 on 100000 is 0.01, and over one day it is scaled by 252 / 1, giving 2.52.
  EXPECT_NEAR(*annual, 0.01 * 252, 1e-9);
}

TEST(OverviewMetricsTest, RatiosOverSeveralDays) {
  const std::vector<DailyPlEntry> days{Day("d1", 1000), Day("d2", -2000), Day("d3", 500), Day("d4", 1500)};
  // Equity 101000, 99000, 99500, 101000: the worst fall is 2000 from 101000.
  EXPECT_NEAR(ComputeMaxDrawdown(days, 100000), 2000.0 / 101000, 1e-12);
  const auto sharpe = ComputeSharpeRatio(days, 100000);
  ASSERT_TRUE(sharpe.has_value());
  // Returns start with the second day, each divided by the equity of the day before. The first day
  // only supplies the base 101000, so four days give three returns.
  std::vector<double> r{-2000.0 / 101000, 500.0 / 99000, 1500.0 / 99500};
  double mean = (r[0] + r[1] + r[2]) / 3;
  double var = 0;
  for (double x : r) var += (x - mean) * (x - mean);
  // Divides by the number of returns, 3, and not by 2: the expected ratio uses the population
  // variance.
  var /= 3;
  // Both parts are annualised, the mean by 252 and the deviation by the root of 252, which is the
  // same as mean / deviation * sqrt(252). No risk-free rate is subtracted.
  EXPECT_NEAR(*sharpe, mean * 252 / (std::sqrt(252.0) * std::sqrt(var)), 1e-9);

  auto close = [](double profit, double commission, int openclose = 'C') {
    auto hold = std::make_shared<T_Hold>();
    hold->profit = profit;
    hold->commission = commission;
    hold->openclose = openclose;
    return hold;
  };
  // Results are net of commission: 110 - 10 = 100 won against -45 - 5 = -50 lost, so the ratio is
  // 2. The third record is an opening one ('O') and must be left out; its 500 would otherwise
  // raise the average win.
  const std::vector<std::shared_ptr<T_Hold>> closes{close(110, 10), close(-45, 5), close(500, 0, 'O')};
  EXPECT_NEAR(*ComputeProfitLossRatio(closes), 2.0, 1e-12);
  // With no losing close there is nothing to divide by, so the result is empty rather than zero or
  // infinite.
  const std::vector<std::shared_ptr<T_Hold>> wins{close(110, 10), close(30, 0)};
  EXPECT_FALSE(ComputeProfitLossRatio(wins).has_value());
  EXPECT_EQ(FormatOverviewRatios(nullptr, days, 100000, closes).pl_ratio, "2.00:1");

  // A balance figure that is not above 1e-8 is replaced by the computed one.
  T_Balance balance;
  balance.sharpe_ratio = -1;
  balance.win_ratio = 0.5;
  const OverviewRatioTexts texts = FormatOverviewRatios(&balance, days, 100000, closes);
  EXPECT_EQ(texts.win_rate, "50.00%");
  EXPECT_NE(texts.sharpe, "-1.00");
}

TEST(OverviewMetricsTest, TodayFiguresAndTurnover) {
  // With 0 as the last argument there is no base for a percentage, and both figures stay 0 instead
  // of dividing by zero.
  const TodayFigures missing = ComputeTodayFigures(100000, 0, 0, 0);
  EXPECT_EQ(missing.net, 0);
  EXPECT_EQ(missing.return_percent, 0);
  const TodayFigures normal = ComputeTodayFigures(101000, 1200, 200, 100000);
  EXPECT_NEAR(normal.net, 1000, 1e-9);
  // The net 1000 over the base 100000 is 1.0 in percent, not the fraction 0.01.
  EXPECT_NEAR(normal.return_percent, 1.0, 1e-9);

  // Values are rounded to the unit shown: 56789 is 5.7万 and becomes 6万, or 57K in English. English
  // keeps one decimal for 1.3B but none for 420B or 310M. Zero and negative amounts have no text
  // of their own and show "--".
  struct Case {
    double value;
    const char* text;
    const char* english;
  } cases[] = {
      {310000000, "3亿", "310M"}, {56789, "6万", "57K"},      {999, "999", "999"},     {0, "--", "--"},
      {-5, "--", "--"},           {4.2e11, "4200亿", "420B"}, {1.26e9, "13亿", "1.3B"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTurnoverAmount(c.value), c.text) << c.value;
    EXPECT_EQ(FormatTurnoverAmount(c.value, true), c.english) << c.value;
  }
}

// Trading days come from the run's own records, on the exchange's date
// (UTC+8) whatever zone the machine runs in.
TEST(OverviewMetricsTest, TradingDaysAreTheDistinctDatesOfTheRunsRecords) {
  // 2026-03-02 14:50 and 2026-03-03 07:00 Beijing; the second is still 03-02 in UTC.
  constexpr int64_t kMonday = 1772434200;
  constexpr int64_t kTuesdayEarly = 1772492400;
  // Only the traded quantity varies against a fixed 100 ordered; the unfilled cases use 0 traded
  // with two different statuses to show that such orders add no day.
  auto order = [](int64_t at, int32_t traded, int32_t status) {
    auto out = std::make_shared<Py_StrategyOrder>();
    out->timestamp = at;
    out->qty = 100;
    out->traded_qty = traded;
    out->status = status;
    return out;
  };
  // A closing record carries two times, and both dates count: opened on Monday and closed early on
  // Tuesday makes two trading days without any order.
  auto close = [](int64_t opened, int64_t closed) {
    auto out = std::make_shared<T_Hold>();
    out->openclose = 'C';
    out->open_time = opened;
    out->close_time = closed;
    return out;
  };
  struct Case {
    const char* name;
    std::vector<DailyPlEntry> days;
    std::vector<Py_StrategyOrderPtr> orders;
    std::vector<std::shared_ptr<T_Hold>> closes;
    int expected;
  };
  // Dates are compared as days, not as text, so 2026-03-02 and 20260302 are one. Null records,
  // empty dates and zero times are skipped; a zero time taken literally would add a day in 1970.
  // The last case joins 02-27, 03-02 and 03-03 into three.
  const std::vector<Case> cases = {
      {"no records", {}, {}, {}, 0},
      {"unfilled orders are no trades", {}, {order(kMonday, 0, 0), order(kMonday, 0, 6)}, {}, 0},
      {"one round trip over two days", {}, {order(kMonday, 100, 3), order(kTuesdayEarly, 100, 3)}, {}, 2},
      {"a close alone", {}, {}, {close(kMonday, kTuesdayEarly)}, 2},
      {"daily P/L in either spelling", {Day("2026-03-02", 1), Day("20260302", 1), Day("", 1)}, {}, {}, 1},
      {"records of one day counted once",
       {Day("2026-03-02", 1)},
       {order(kMonday, 100, 3), order(kMonday + 60, 50, 2), nullptr},
       {close(kMonday, kMonday + 600), nullptr, close(0, 0)},
       1},
      {"the union of all three",
       {Day("2026-02-27", 1)},
       {order(kMonday, 100, 3)},
       {close(kMonday, kTuesdayEarly)},
       3},
  };
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  // New York tells a local date from the exchange's date: there both times fall on 03-02, at 01:50
  // and 18:00, so counting local dates would give 1 where 2 is expected.
  for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
    setenv("TZ", zone, 1);
    // Makes the C library read the changed TZ value before dates are worked out.
    tzset();
    for (const Case& c : cases) {
      EXPECT_EQ(CountRecordedTradingDays(c.days, c.orders, c.closes), c.expected) << zone << ": " << c.name;
    }
  }
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

TEST(HistoryCsvTest, FieldsRowsAndFileNames) {
  // A field is quoted only if it holds a comma, a quote or a line break, and quotes inside it are
  // doubled. In a joined row an empty last field still leaves its comma, which keeps the columns
  // aligned.
  EXPECT_EQ(CsvEscapeField("sh600000"), "sh600000");
  EXPECT_EQ(CsvEscapeField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvEscapeField("say \"no\""), "\"say \"\"no\"\"\"");
  EXPECT_EQ(CsvEscapeField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvJoinRow({"1", "a,b", ""}), "1,\"a,b\",");
  // A leading apostrophe makes a spreadsheet take the cell as text instead of running it as a
  // formula. "-2" gets one too, so a number sent through this function would turn into text.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"=SUM(A1)", "'=SUM(A1)"}, {"+1", "'+1"},  {"-2", "'-2"}, {"@x", "'@x"},
               {"\tx", "'\tx"},           {"abc", "abc"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CsvTextField(c.in), c.out) << c.in;

  // tm counts years from 1900 and months from 0, so 2 is March. With tm_isdst at -1, mktime works
  // out daylight saving itself, and the name shows the same local time again.
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 3;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  when.tm_isdst = -1;
  EXPECT_EQ(MakeExportFileName("历史平仓", std::mktime(&when)), "历史平仓_20260303_090507.csv");
}

TEST(HistoryCsvTest, FilesStartWithTheMarkAndEndRowsWithCrLf) {
  SymbolLookups lookups;
  // No digit count is known for the symbol, and the expected rows then show prices with two
  // decimals.
  lookups.price_digits = [](const std::string&) { return -1; };
  // The name looks like a formula on purpose, so the order row below proves that looked-up names
  // are guarded as well as stored text.
  lookups.symbol_name = [](const std::string&) { return std::string("=HYPERLINK(x)"); };
  std::map<int32_t, std::shared_ptr<T_Hold>> closes;
  auto hold = std::make_shared<T_Hold>();
  hold->order_id = 2;
  hold->symbol = "a,b";
  hold->buysell = 'B';
  hold->open_price = 10;
  hold->close_price = 11;
  hold->profit = 100;
  hold->commission = 1.5;
  hold->open_volume = 100;
  closes[2] = hold;
  const std::string text = BuildHistoryClosesCsv(closes, lookups, "1笔");
  // Starting the match with a line end ties it to the beginning of a row and shows that the row
  // before it ended in CRLF. The comma in the symbol forces the quotes.
  EXPECT_NE(text.find("\r\n2,\"a,b\",多,10.00,11.00,100,1.50,100,"), std::string::npos) << text;
  // The summary nets the commission off the profit: 100 - 1.50 = 98.50.
  EXPECT_NE(text.find("汇总,1笔,,,,100,1.50,,,净盈亏 98.50\r\n"), std::string::npos) << text;

  std::map<int32_t, Py_StrategyOrderPtr> orders;
  auto order = std::make_shared<Py_StrategyOrder>();
  order->orderid = 5;
  order->symbol = "sh600000";
  order->qty = 10;
  order->traded_qty = 4;
  order->status = 5;
  order->remark = "-拒单";
  orders[5] = order;
  const std::string orders_text = BuildHistoryOrdersCsv(orders, lookups);
  // Of 10 ordered and 4 traded, 6 remain. The remark starts with a minus sign and so gets the
  // apostrophe.
  EXPECT_NE(orders_text.find("5,sh600000,'=HYPERLINK(x),,买,已撤单,0.00,--,10,4,6,6,,'-拒单\r\n"),
            std::string::npos)
      << orders_text;

  const auto path = std::filesystem::temp_directory_path() / "quorvel_pages_history_test.csv";
  ASSERT_TRUE(WriteCsvFile(path.string(), text));
  // Binary mode keeps the line ends and the leading mark exactly as they were written.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument stop the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Has to stop the test on a short file, since taking the last two bytes of an empty string would
  // throw.
  ASSERT_GE(bytes.size(), 3u);
  // These three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding of the Chinese text.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::filesystem::remove(path);
  // The parent directory does not exist: the writer reports failure and does not create it.
  EXPECT_FALSE(
      WriteCsvFile((std::filesystem::temp_directory_path() / "no-such-dir" / "x.csv").string(), text));
}

TEST(OrderEntryTest, SizingByFraction) {
  // C is cash / divisor, here 1500 / 6 = 250. At 1.00 that buys 250 shares, cut to 200 in lots of
  // 100. At 12.00 a lot costs 1200, more than C but within the whole cash, so one lot is still
  // bought. A zero divisor or price gives 0.
  struct Case {
    double cash;
    int divisor;
    double price;
    bool a_share;
    int32_t quantity;
  } cases[] = {
      {1500, 6, 12.00, true, 100}, {1500, 6, 2.00, true, 100},
      {1500, 6, 1.00, true, 200},  {1500, 6, 20.00, true, 0},  // one lot costs more than all the cash
      {5, 6, 10.0, false, 0},                                  // C below 1
      {60, 6, 20.0, false, 1},  // C >= 1, below one unit, the whole cash pays for one
      {60, 6, 70.0, false, 0},  // not even the whole cash pays for one
      {1500, 0, 10.0, true, 0},    {1500, 6, 0.0, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeOrderByFraction(c.cash, c.divisor, c.price, c.a_share), c.quantity)
        << c.cash << " @" << c.price;
  }
  // Steps for A shares land on whole lots, so 250 goes up to 300 and not 350, and 50 goes down to
  // 0 and not below. Other instruments move by one.
  EXPECT_EQ(StepOrderQuantity(250, true, true), 300);
  EXPECT_EQ(StepOrderQuantity(50, false, true), 0);
  EXPECT_EQ(StepOrderQuantity(3, false, false), 2);
}

TEST(OrderEntryTest, ButtonPricesAndDialogSizes) {
  auto tick = std::make_shared<T_TickData>();
  tick->price = 10.0f;
  tick->ask_levels = tick->bid_levels = 5;
  tick->ask_price = {10.1f, 10.2f, 10.3f, 10.4f, 10.5f};
  tick->bid_price = {9.9f, 9.8f, 9.7f, 9.6f, 9.5f};
  // The opposite side is the other party's best price: buying pays the first ask, 10.1, and
  // closing a long sells at the first bid, 9.9. A limit order takes the typed price, the last
  // argument, and ignores the book.
  EXPECT_FLOAT_EQ(OrderButtonPrice(tick, kOrderTypeOpposite, 4, OrderButton::kBuyOpen, 0), 10.1f);
  EXPECT_FLOAT_EQ(OrderButtonPrice(tick, kOrderTypeOpposite, 4, OrderButton::kCloseLong, 0), 9.9f);
  EXPECT_FLOAT_EQ(OrderButtonPrice(tick, kOrderTypeLimit, 4, OrderButton::kBuyOpen, 9.0), 9.0f);
  EXPECT_FLOAT_EQ(OrderButtonPrice(tick, kOrderTypeMarket, 4, OrderButton::kBuyOpen, 0), 10.1f);
  tick->ask_levels = 0;  // the chosen level has no price: ask 5
  EXPECT_FLOAT_EQ(OrderButtonPrice(tick, kOrderTypeMarket, 4, OrderButton::kBuyOpen, 0), 10.5f);

  T_TickData auction;
  // Only the first bid and ask are set, both to the same value, and the quote has to come from
  // them because the test sets no last price.
  auction.bid_price[0] = auction.ask_price[0] = 8.8f;
  EXPECT_FLOAT_EQ(QuotePriceForOrder(auction), 8.8f);

  // The window is 164 taller than its list for both sizes: 88 + 164 = 252 and 268 + 164 = 432. A
  // change to one height needs the other to follow.
  EXPECT_EQ(CloseAllDialogSizeFor(1).list_height, 88);
  EXPECT_EQ(CloseAllDialogSizeFor(1).window_height, 252);
  EXPECT_EQ(CloseAllDialogSizeFor(12).list_height, 268);
  EXPECT_EQ(CloseAllDialogSizeFor(12).window_height, 432);
}

}  // namespace
}  // namespace quorvel::pages
