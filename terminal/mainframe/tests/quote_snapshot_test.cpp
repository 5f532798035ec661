// Quote snapshots: price limits by market, the derived figures of a stock,
// the display price of an auction quote, and the message router's one
// handler per number.

#include "mainframe/ticks/quote_snapshot.h"

#include <gtest/gtest.h>

#include "mainframe/dispatch/custom_message_router.h"
#include "mainframe/ticks/tick_board.h"
#include "mainframe/ticks/ui_tick_refresher.h"

namespace quorvel::mainframe {
namespace {

// Each row feeds one previous close through SnapshotFromTick and compares both limits. A limit of
// 0 stands for no limit, which is what the Hong Kong symbol, the futures contract, a zero previous
// close and a code without digits must give.
TEST(QuoteSnapshot, PriceLimitsExistForShanghaiAndShenzhenStocksOnly) {
  struct Row {
    const char* symbol;
    double pre_close;
    double up;
    double down;
  };
  // Exchange rules: ±10 % main boards, ±20 % ChiNext and STAR, to the cent.
  const Row rows[] = {
      {"sh600519", 1500.00, 1650.00, 1350.00},
      {"sz000001", 10.53, 11.58, 9.48},
      {"sz300750", 200.00, 240.00, 160.00},
      {"sh688981", 50.05, 60.06, 40.04},
      {"hk00700", 300.00, 0, 0},
      {"rb2505", 3500.00, 0, 0},
      {"sh600519", 0, 0, 0},
      {"shabc", 10, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    T_TickData tick;
    tick.symbol = row.symbol;
    tick.pre_close = row.pre_close;
    tick.price = static_cast<float>(row.pre_close);
    const MarketQuoteSnapshot snapshot = SnapshotFromTick(tick);
    // The tolerance is far below a cent, so an unrounded limit fails: 10.53 × 1.1 = 11.583 must
    // come out as 11.58, and 10.53 × 0.9 = 9.477 as 9.48.
    EXPECT_NEAR(snapshot.limitUp, row.up, 1e-9);
    EXPECT_NEAR(snapshot.limitDown, row.down, 1e-9);
  }
}

TEST(QuoteSnapshot, DerivedFiguresOfAStock) {
  stStocks stock;
  stock.total_share = 1'256'197'800;
  stock.float_share = 1'256'197'800;
  stock.s_fa_eps_basic = 49.93;
  stock.s_fa_bps = 185.0;
  stock.equity_roe = 30.2;
  T_TickData tick;
  tick.symbol = "sh600519";
  tick.price = 1500;
  tick.pre_close = 1480;
  tick.volume = 25'000;  // lots
  MarketQuoteSnapshot s = SnapshotFromTick(tick);
  ComputeQuoteRowMetrics(stock, tick.symbol, s);
  // The .0 keeps the product in floating point; with two int operands, about 1.88e12 would
  // overflow 32 bits.
  EXPECT_DOUBLE_EQ(s.totalMarketValue, 1'256'197'800.0 * 1500);
  EXPECT_NEAR(s.pe, 1500 / 49.93, 1e-9);
  // 25,000 lots of 100 shares are 2,500,000 shares, about 0.199 percent of the float. The final
  // factor of 100 makes it a percentage, not a fraction.
  EXPECT_NEAR(s.turnoverRate, 25'000.0 * 100 / 1'256'197'800 * 100, 1e-12);
  EXPECT_DOUBLE_EQ(s.netAssetsPerShare, 185.0);
  // The limit follows the previous close, 1480 × 1.1 = 1628; taken from the current price of 1500
  // it would be 1650.
  EXPECT_DOUBLE_EQ(s.limitUp, 1628.0);

  stock.s_fa_eps_basic = 0;  // no earnings: no P/E
  // A fresh snapshot is needed here, since s still holds the P/E of about 30.04 from the first
  // pass.
  MarketQuoteSnapshot no_eps = SnapshotFromTick(tick);
  ComputeQuoteRowMetrics(stock, tick.symbol, no_eps);
  EXPECT_DOUBLE_EQ(no_eps.pe, 0);
}

// A traded price is shown as it is. Without one, equal best bid and ask stand in for it, as in a
// call auction; when the two differ, 0 is shown.
TEST(QuoteSnapshot, DisplayPriceAndChange) {
  struct Row {
    const char* name;
    float price, bid, ask;
    double pre_close;
    double shown, change;
  };
  const Row rows[] = {
      {"traded", 10.8f, 10.7f, 10.9f, 10.0, 10.8f, (10.8f - 10.0) / 10.0 * 100},
      {"call auction", 0, 10.5f, 10.5f, 10.0, 10.5, 5.0},
      {"no quote", 0, 10.5f, 10.6f, 10.0, 0, 0},
      {"no previous close", 10.8f, 10.7f, 10.9f, 0, 10.8f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    T_TickData tick;
    tick.price = row.price;
    tick.bid_price[0] = row.bid;
    tick.ask_price[0] = row.ask;
    EXPECT_NEAR(DisplayPrice(tick), row.shown, 1e-6);
    // Two rows guard against misleading percentages: a shown price of 0 against a close of 10 must
    // give 0, not -100, and a previous close of 0 must give 0 instead of a division by zero.
    EXPECT_NEAR(ChangePercent(DisplayPrice(tick), row.pre_close), row.change, 1e-4);
  }
}

TEST(TickBoard, KeepsTheNewestThirtyAndMarksSymbolsDirtyOnce) {
  TickBoard board;
  // Timestamps 0 to 30 make 31 ticks, one more than the history holds, so the tick stamped 0 drops
  // out and the front becomes 1.
  for (int i = 0; i < 31; ++i) {
    auto tick = std::make_shared<T_TickData>();
    tick->symbol = "sz000001";
    tick->timestamp = i;
    board.Record(tick, nullptr);
  }
  ASSERT_EQ(board.History("sz000001")->size(), 30u);
  EXPECT_EQ(board.History("sz000001")->front()->timestamp, 1);
  EXPECT_EQ(board.Latest("sz000001")->timestamp, 30);
  // TakeDirty hands over the changed symbols and clears them: 31 records of one symbol yield a
  // single entry, and a second call yields none.
  EXPECT_EQ(board.TakeDirty(), (std::vector<std::string>{"sz000001"}));
  EXPECT_TRUE(board.TakeDirty().empty());
  EXPECT_EQ(board.History("sh600519"), nullptr);
  EXPECT_EQ(board.latestTicks().size(), 1u) << "lookups never insert";
}

// A snapshot kept past the close still says when it was quoted.
TEST(TickBoard, TheKeptQuoteCarriesItsTime) {
  TickBoard board;
  auto tick = std::make_shared<T_TickData>();
  tick->symbol = "sz000001";
  tick->timestamp = 1'798'181'997'250;  // ms
  tick->price = 10.83f;
  // Milliseconds are cut to whole seconds, so the trailing 250 is dropped. The snapshot returned
  // by Record and the one kept for Handicap must agree.
  EXPECT_EQ(board.Record(tick, nullptr).time, 1'798'181'997);
  ASSERT_NE(board.Handicap("sz000001"), nullptr);
  EXPECT_EQ(board.Handicap("sz000001")->time, 1'798'181'997);
  tick->timestamp = 0;
  EXPECT_EQ(SnapshotFromTick(*tick).time, 0) << "no time, none shown";
}

TEST(CustomMessageRouter, OneHandlerPerNumberInsideTheRange) {
  CustomMessageRouter router;
  int calls = 0;
  auto handler = MakeMessageHandler(
      [&](zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM) -> zov::uikit::LRESULT {
        ++calls;
        return 42;
      });
  EXPECT_TRUE(router.Register(0x0400 + 120, handler));
  EXPECT_FALSE(router.Register(0x0400 + 120, handler)) << "a second registration";
  // Offsets 100 and 142 lie outside the range the router accepts, while 120 lies inside it.
  EXPECT_FALSE(router.Register(0x0400 + 100, handler));
  EXPECT_FALSE(router.Register(0x0400 + 142, handler));
  bool handled = false;
  // The handler returns 42 but Dispatch answers 0, so a handler's own result does not reach the
  // caller; handled is what reports that the message was taken.
  EXPECT_EQ(router.Dispatch(0x0400 + 120, 0, 0, handled), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(calls, 1);
  handled = false;
  EXPECT_EQ(router.Dispatch(0x0400 + 131, 0, 0, handled), 0);
  EXPECT_TRUE(handled) << "a number without its handler yet is still taken";
  // The flag is reset before each dispatch, because a true left from the previous call would hide
  // whether this one set it.
  handled = false;
  router.Dispatch(0x0400 + 500, 0, 0, handled);
  EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace quorvel::mainframe
