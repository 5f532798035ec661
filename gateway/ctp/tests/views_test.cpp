// The window's views without a window: lists as rows in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "quorvel/gateway/ctp/views/trading_views.h"

namespace quorvel::gateway::ctp {
namespace {

using Order = CThostFtdcOrderField;
using Detail = CThostFtdcInvestorPositionDetailField;

// Feeds CTP records built in memory to the order, trade and position views, the close commands and
// the price follower, and checks the rows, texts and return values that come out. MakeOrder and
// MakeDetail supply records with consistent defaults, and Views wires the views to in-memory lists
// in place of the window's controls. A test plays the part of the event source: it calls OnOrder,
// OnTrade or OnSnapshot and then reads cells by index. Those indexes are column positions, so
// reordering a view's columns means changing the expectations here.
std::shared_ptr<const Order> MakeOrder(const char* ref, char status, int traded = 0) {
  auto o = std::make_shared<Order>();
  std::snprintf(o->OrderRef, sizeof o->OrderRef, "%s", ref);
  std::snprintf(o->InstrumentID, sizeof o->InstrumentID, "rb2505");
  std::snprintf(o->ExchangeID, sizeof o->ExchangeID, "SHFE");
  // Front and session are the same for every order made here, so the reference alone tells orders
  // apart: reference "7" has the key "1.2.7", and a second record with it is an update of the
  // first.
  o->FrontID = 1;
  o->SessionID = 2;
  o->Direction = '0';
  o->CombOffsetFlag[0] = '0';
  o->LimitPrice = 3650.5;
  o->VolumeTotalOriginal = 2;
  o->VolumeTraded = traded;
  // Keeps the remainder in step with the traded volume: of 2 lots, 1 traded leaves 1 and 2 traded
  // leave 0.
  o->VolumeTotal = 2 - traded;
  o->OrderStatus = status;
  return o;
}

// Returned as non-const so that a test can set prices and profits afterwards. The trading day is
// fixed at 20250110, so open_date alone decides whether a position was opened today or earlier.
std::shared_ptr<Detail> MakeDetail(const char* trade_id, const char* exchange, char direction,
                                   const char* open_date, int volume = 1) {
  auto d = std::make_shared<Detail>();
  std::snprintf(d->TradeID, sizeof d->TradeID, "%s", trade_id);
  std::snprintf(d->InstrumentID, sizeof d->InstrumentID, "rb2505");
  std::snprintf(d->ExchangeID, sizeof d->ExchangeID, "%s", exchange);
  std::snprintf(d->OpenDate, sizeof d->OpenDate, "%s", open_date);
  std::snprintf(d->TradingDay, sizeof d->TradingDay, "20250110");
  d->Direction = direction;
  d->Volume = volume;
  d->OpenPrice = 3650;
  return d;
}

// The lists and the tick lookup are declared before the views because members are built in that
// order and the views are given pointers to the lists. A copy of this struct would have views
// pointing at the lists of the original.
struct Views {
  MemoryRowList all, working, trades, open, closed;
  TickLookup ticks = [](const std::string& id) { return id == "rb2505" ? 1.0 : 0.0; };
  OrderViews orders{&all, &working, &trades, ticks};
  PositionViews positions{&open, &closed, ticks};
};

TEST(ViewFormatTest, StatusPriceAndMoneyTexts) {
  const std::pair<char, const char*> statuses[] = {{'0', "全部成交"}, {'1', "部分成交"}, {'2', "部分成交"},
                                                   {'3', "未成交"},   {'4', "未成交"},   {'5', "已撤单"},
                                                   {'b', "尚未触发"}, {'c', "已触发"},   {'x', "未知"}};
  for (auto [status, text] : statuses) EXPECT_EQ(OrderStatusText(status), text) << status;
  // The tick decides the decimals: 0.5 gives one and 0.02 gives two. A tick of 0 stands for an
  // unknown instrument, whose price is written as short as it can be, 3650.5 or 3650.
  const TickLookup ticks = [](const std::string& id) { return id == "ag" ? 0.5 : id == "au" ? 0.02 : 0.0; };
  EXPECT_EQ(FormatPriceForInstrument(ticks, "ag", 3650.0), "3650.0");
  EXPECT_EQ(FormatPriceForInstrument(ticks, "au", 512.3), "512.30");
  EXPECT_EQ(FormatPriceForInstrument(ticks, "xx", 3650.5), "3650.5");
  EXPECT_EQ(FormatPriceForInstrument(ticks, "xx", 3650.0), "3650");
  // A lookup without a function behind it must behave like an unknown tick; calling it would
  // throw.
  EXPECT_EQ(FormatPriceForInstrument({}, "", 0.25), "0.25");
  EXPECT_EQ(MoneyText(1234567.891), "1234568");
  EXPECT_EQ(MoneyText(12.345, 2), "12.35");
}

TEST(ViewFormatTest, AccountRowAndZeroBalance) {
  CThostFtdcTradingAccountField a{};
  auto cells = AccountCells(a);
  ASSERT_EQ(cells.size(), 11u);
  // With a balance of 0 there is no ratio to show, so dashes take the place of a division by zero.
  EXPECT_EQ(cells[9].text, "--");
  EXPECT_EQ(cells[3].tint, Tint::kGridDefault);
  a.Balance = 200000;
  a.CurrMargin = 50000;
  a.PositionProfit = -12;
  a.CloseProfit = 30;
  cells = AccountCells(a);
  // A margin of 50000 on a balance of 200000 is 25.00%. Gains are tinted red and losses green, as
  // the next two checks show.
  EXPECT_EQ(cells[9].text, "25.00%");
  EXPECT_EQ(cells[3].tint, Tint::kStrongGreen);
  EXPECT_EQ(cells[4].tint, Tint::kStrongRed);
}

TEST(OrderViewsTest, FilledFilterListsAnOrderOnlyOnceItFilled) {
  Views v;
  v.orders.SetFilter(kFilterFilled);
  v.orders.OnOrder(MakeOrder("7", '3'));
  EXPECT_EQ(v.all.Count(), 0);
  v.orders.OnOrder(MakeOrder("7", '0', 2));
  ASSERT_EQ(v.all.Count(), 1);
  EXPECT_EQ(v.all.rows[0].cells[4].text, "全部成交");
  EXPECT_EQ(v.all.rows[0].cells[5].text, "3650");  // by the instrument's tick of 1
  v.orders.OnOrder(MakeOrder("7", '5'));           // not shown by the filter: the row keeps its values
  EXPECT_EQ(v.all.rows[0].cells[4].text, "全部成交");
}

TEST(OrderViewsTest, WorkingFilterShowsOneToFourOnRebuildAndUpdate) {
  Views v;
  const std::pair<const char*, char> seen[] = {{"1", '1'}, {"2", '2'}, {"3", '3'},
                                               {"4", '4'}, {"5", '0'}, {"6", '5'}};
  for (auto [ref, status] : seen) v.orders.OnOrder(MakeOrder(ref, status));
  // Setting a filter rebuilds the list from all orders seen, including those an earlier filter
  // hid. Four of the six have status 1 to 4; order "8" comes in as an update and makes five, and
  // with no filter all seven are back.
  v.orders.SetFilter(kFilterWorking);
  EXPECT_EQ(v.all.Count(), 4);
  v.orders.OnOrder(MakeOrder("8", '2'));
  EXPECT_EQ(v.all.Count(), 5);
  v.orders.SetFilter(kFilterAll);
  EXPECT_EQ(v.all.Count(), 7);
}

// An order with status 4 is not added to the working list, so three orders give two rows. Each
// final status gets fresh views, since the first pass has already removed order "2".
TEST(OrderViewsTest, WorkingOrdersComeAtOneOrThreeAndGoAtZeroOrFive) {
  for (char end : {'0', '5'}) {
    Views v;
    v.orders.OnOrder(MakeOrder("1", '1', 1));
    v.orders.OnOrder(MakeOrder("2", '3'));
    v.orders.OnOrder(MakeOrder("3", '4'));
    ASSERT_EQ(v.working.Count(), 2);
    v.orders.OnOrder(MakeOrder("2", '1', 1));  // stays, its row as it was
    EXPECT_EQ(v.working.rows[1].cells[6].text, "2");
    v.orders.OnOrder(MakeOrder("2", end, 2));
    ASSERT_EQ(v.working.Count(), 1) << end;
    EXPECT_EQ(v.working.rows[0].key, "1.2.1");
  }
}

TEST(OrderViewsTest, CancelCommandsSendOnlyCancellableOrders) {
  Views v;
  v.orders.OnOrder(MakeOrder("1", '3'));
  v.orders.OnOrder(MakeOrder("2", '3'));
  v.orders.SelectWorkingOrder(0);
  EXPECT_EQ(v.orders.CancelSelectedWorking().size(), 1u);
  // Order "1" leaves the working list and order "2" moves up to row 0. The selection must stay
  // with the order that was clicked, or the next cancel would hit order "2".
  v.orders.OnOrder(MakeOrder("1", '0', 2));
  EXPECT_TRUE(v.orders.CancelSelectedWorking().empty());  // filled meanwhile: nothing is sent
  v.orders.SelectOrder(0);
  EXPECT_TRUE(v.orders.CancelSelected().empty());
  v.orders.SetFilter(kFilterFilled);  // "全撤" of all orders ignores the filter
  // Order "1" is filled, so only "2" can still be cancelled, although the filter hides it.
  // CancelAll returns the orders to cancel and changes nothing itself, so it can be asked again
  // below.
  ASSERT_EQ(v.orders.CancelAll().size(), 1u);
  EXPECT_EQ(OrderViews::OrderKey(*v.orders.CancelAll()[0]), "1.2.2");
  EXPECT_EQ(v.orders.CancelAllWorking().size(), 1u);
}

TEST(OrderViewsTest, EveryFillHasItsOwnTradeRow) {
  Views v;
  auto fill = [](const char* trade_id, double price) {
    auto t = std::make_shared<CThostFtdcTradeField>();
    std::snprintf(t->ExchangeID, sizeof t->ExchangeID, "SHFE");
    std::snprintf(t->TradeID, sizeof t->TradeID, "%s", trade_id);
    std::snprintf(t->OrderLocalID, sizeof t->OrderLocalID, "11");
    std::snprintf(t->reserve2, sizeof t->reserve2, "1.20");
    t->Price = price;
    t->Volume = 1;
    return t;
  };
  v.orders.OnTrade(fill("  101", 3650));
  v.orders.OnTrade(fill("102", 3651.5));
  v.orders.OnTrade(fill("101  ", 3650));  // the same fill again
  ASSERT_EQ(v.trades.Count(), 2);
  EXPECT_EQ(v.trades.rows[0].cells[0].text, "101");
  EXPECT_EQ(v.trades.rows[1].cells[4].text, "3651.5");
  EXPECT_EQ(v.trades.rows[1].cells[7].text, "1.20");
}

TEST(PositionViewsTest, SnapshotRowsTotalsAndMarginZero) {
  Views v;
  auto totals = v.positions.OnSnapshot({});
  EXPECT_EQ(v.open.Count(), 0);
  EXPECT_EQ(MoneyText(totals.profit), "0");
  EXPECT_EQ(SignTint(totals.close_profit), Tint::kNone);  // the grid's default colour

  auto today = MakeDetail(" 9001 ", "DCE", '0', "20250110", 2);
  today->SettlementPrice = 3652;
  today->PositionProfitByTrade = 40;
  auto closed = MakeDetail("9002", "SHFE", '1', "20250109", 0);
  closed->CloseProfitByTrade = -15;
  closed->CloseVolume = 1;
  // The remaining volume decides the list: 2 lots go to the open one, 0 lots to the closed one.
  // Both count towards the totals.
  totals = v.positions.OnSnapshot({today, closed});
  ASSERT_EQ(v.open.Count(), 1);
  ASSERT_EQ(v.closed.Count(), 1);
  const auto& row = v.open.rows[0].cells;
  EXPECT_EQ(v.open.rows[0].key, "9001");
  EXPECT_EQ(row[3].text, "0");
  EXPECT_EQ(row[4].text, "2");
  // The price difference, 3652 less the open price of 3650.
  EXPECT_EQ(row[7].text, "2");
  EXPECT_EQ(row[9].text, "0.00%");  // Margin 0
  EXPECT_EQ(row[9].tint, Tint::kNone);
  EXPECT_EQ(row[8].tint, Tint::kStrongRed);
  EXPECT_DOUBLE_EQ(totals.profit, 40);
  EXPECT_DOUBLE_EQ(totals.close_profit, -15);
  EXPECT_EQ(v.closed.rows[0].cells[7].tint, Tint::kStrongGreen);
}

TEST(PositionViewsTest, ProfitFlushUsesTheCopiesItWasGiven) {
  Views v;
  v.positions.OnSnapshot({MakeDetail("1", "SHFE", '0', "20250110")});
  // The flush brings its own copies of the details, and the row must show their -100 instead of
  // the snapshot's value. The id "unknown" has no row and is passed over.
  stFlushPositionDetailPL flush;
  flush.trade_ids = {"1", "unknown"};
  auto copy = MakeDetail("1", "SHFE", '0', "20250110");
  copy->SettlementPrice = 3640;
  copy->PositionProfitByTrade = -100;
  flush.details = {copy};
  // True tells the caller to start the timer. Once FlushProfit has taken the queue, a second flush
  // has nothing to give and returns no sum, which is different from a sum of 0.
  EXPECT_TRUE(v.positions.QueueProfit(flush));
  EXPECT_FALSE(v.positions.QueueProfit(flush));  // the timer already runs
  const auto sum = v.positions.FlushProfit();
  ASSERT_TRUE(sum.has_value());
  EXPECT_DOUBLE_EQ(*sum, -100);
  EXPECT_EQ(v.open.rows[0].cells[8].text, "-100");
  EXPECT_FALSE(v.positions.FlushProfit().has_value());
}

// With no latest price at hand, the price is worked back from the open price and the difference in
// the row: 3650 + 2 = 3652 for a long position and 3650 - 2 = 3648 for a short one.
TEST(PositionViewsTest, SelectionWithoutLatestPriceUsesTheRowTexts) {
  for (auto [direction, expected] : {std::pair{'0', 3652.0}, std::pair{'1', 3648.0}}) {
    Views v;
    v.positions.OnSnapshot({MakeDetail("1", "SHFE", direction, "20250110", 3)});
    v.open.rows[0].cells[7].text = "2";  // the difference the row last showed
    const auto s = v.positions.Select(0);
    ASSERT_TRUE(s && s->price);
    EXPECT_DOUBLE_EQ(*s->price, expected);
    EXPECT_EQ(*s->volume, 3);
    EXPECT_EQ(s->instrument, "rb2505");
  }
}

// SHFE and INE close today's and earlier positions under different flags, so the open date is
// compared with the trading day: 'T' if equal, 'Y' if not. The other exchanges get 'C' whatever
// the date.
TEST(CloseCommandsTest, OffsetByExchangeAndOpenDate) {
  const struct {
    const char* exchange;
    const char* open_date;
    char offset;
  } cases[] = {{"SHFE", "20250110", 'T'}, {"INE", "20250110", 'T'}, {"SHFE", "20250109", 'Y'},
               {"INE", "20250108", 'Y'},  {"DCE", "20250110", 'C'}, {"CZCE", "20250109", 'C'}};
  for (const auto& c : cases) {
    EXPECT_EQ(CloseOffset(*MakeDetail("1", c.exchange, '0', c.open_date)), c.offset)
        << c.exchange << c.open_date;
  }
}

TEST(CloseCommandsTest, CloseAllPricesAndConfirmation) {
  std::map<std::string, std::shared_ptr<const Detail>> details;
  auto quoted = MakeDetail("1", "SHFE", '0', "20250110", 2);
  details["1"] = quoted;
  auto quote = std::make_shared<CThostFtdcDepthMarketDataField>();
  quote->LowerLimitPrice = 0;
  quote->BidPrice1 = 3600;
  quote->LastPrice = 3610;
  auto lookup = [&](const std::string&) -> std::shared_ptr<const CThostFtdcDepthMarketDataField> {
    return quote;
  };
  auto items = BuildCloseItems(details, lookup, nullptr);
  ASSERT_EQ(items.size(), 1u);
  // A long position is closed by selling. The lower limit of 0 is no usable price, so the bid of
  // 3600 is taken, ahead of the last price of 3610.
  EXPECT_DOUBLE_EQ(items[0].price, 3600);
  EXPECT_EQ(items[0].offset, 'T');

  auto settled = MakeDetail("1", "DCE", '1', "20250109");
  settled->SettlementPrice = 3590;
  details["1"] = settled;
  auto none = [](const std::string&) -> std::shared_ptr<const CThostFtdcDepthMarketDataField> {
    return nullptr;
  };
  items = BuildCloseItems(details, none, nullptr);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0].price, 3590);
  // The map shares this object, so the change is seen without storing it again. Without a quote
  // the price falls back from settlement to open price; with both at 0 the position is left out
  // and its instrument is reported in skipped.
  settled->SettlementPrice = 0;
  EXPECT_DOUBLE_EQ(BuildCloseItems(details, none, nullptr)[0].price, 3650);  // then the open price
  settled->OpenPrice = 0;
  std::vector<std::string> skipped;
  EXPECT_TRUE(BuildCloseItems(details, none, &skipped).empty());
  EXPECT_EQ(skipped, std::vector<std::string>{"rb2505"});

  // Nine items are one more than the text lists: eight lines, then a line saying that 1 more
  // follows. The totals still count all nine.
  std::vector<CloseItem> nine(9, CloseItem{"rb2505", true, 'Y', 1, 3600});
  const std::string text = CloseAllConfirmText(nine);
  EXPECT_NE(text.find("将对 9 笔持仓明细发起强制平仓委托，合计 9 手："), std::string::npos);
  EXPECT_NE(text.find("  rb2505  多平昨  1 手 @ 3600.00\n"), std::string::npos);
  EXPECT_NE(text.find("  … 另有 1 笔\n"), std::string::npos);
}

TEST(PriceFollowerTest, OneUpdatePerBurstAndOnlyForQuotedPriceTypes) {
  PriceFollower follower;
  stUpdateSymbolPrice quote;
  quote.last_price = 3650;
  EXPECT_TRUE(follower.OnQuote(quote, false));
  quote.last_price = 3651;
  // No second timer is wanted, yet the newer price replaces the waiting one, so the timer delivers
  // 3651 and not 3650. After that nothing is left until the next quote.
  EXPECT_FALSE(follower.OnQuote(quote, true));
  auto price = follower.OnTimer(6005);
  ASSERT_TRUE(price);
  EXPECT_DOUBLE_EQ(price->last_price, 3651);
  EXPECT_FALSE(follower.OnTimer(6005));
  follower.OnQuote(quote, false);
  EXPECT_FALSE(follower.OnTimer(6007));  // "限价": the input is the user's
}

}  // namespace
}  // namespace quorvel::gateway::ctp
