// What the MT5 window shows, without a display: snapshot rows and their
// change detection, label rules, bridge states, manual-order decisions.

#include "quorvel/gateway/mt5/snapshot_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::gateway::mt5 {
namespace {

// Builds a full snapshot message around a fixed account. The arguments are pasted in as raw JSON,
// so each must be a complete array, brackets included.
std::string Snapshot(const std::string& positions, const std::string& orders = "[]",
                     const std::string& deals = "[]") {
  return R"({"type":"snapshot","account":[{"balance":100.5,"equity":101,"margin":2,"free_margin":99,)"
         R"("margin_level":98.76,"profit":-0.5,"currency":"USD","account_id":"9001","server":"Demo"}],)"
         R"("positions":)" +
         positions + R"(,"orders":)" + orders + R"(,"deals":)" + deals + "}";
}

const char* kOnePosition =
    R"([{"ticket":"11","symbol":"EURUSD","direction":"buy","volume":1,"price_open":1.1,"price_current":1.5,"profit":3}])";

// The position leaves its main keys unusable to force the fallbacks: an empty ticket gives way to
// entrust_no 88, and an open price of -1 to cbjg 1.1. The ljbk value 12.5 appears in cell 8 as
// 12.50.
TEST(SnapshotModelTest, AccountRowAndFallbackKeys) {
  Mt5SnapshotModel model;
  const auto changes = model.Apply(
      Snapshot(
          R"([{"ticket":"","entrust_no":88,"symbol":"EURUSD","direction":"sell","volume":0.1,)"
          R"("price_open":-1,"cbjg":1.1,"profit":0,"ljbk":12.5}])",
          "[]",
          R"([{"ticket":"d1","symbol":"EURUSD","direction":"buy","volume":0.1,"price":1.5,"profit":0}])"),
      kFilterAll);
  ASSERT_TRUE(changes.error.empty()) << changes.error;
  ASSERT_TRUE(changes.account);
  EXPECT_EQ(changes.account_cells[0], "100.50");
  // The margin level is rounded to one decimal, 98.76 to 98.8, while the balance keeps two.
  EXPECT_EQ(changes.account_cells[4], "98.8");
  EXPECT_EQ(changes.account_cells[7], "9001");
  const auto cells = PositionCells(model.positions().at(0));
  EXPECT_EQ(cells[0], "88");
  EXPECT_EQ(cells[2], "卖出");
  EXPECT_EQ(cells[4], "1.10000");
  EXPECT_EQ(cells[8], "12.50");
  const auto deal = DealCells(model.deals().at(0));
  EXPECT_EQ(deal[3], "0.10");
  EXPECT_EQ(deal[4], "1.50000");
}

// An account that is not an array leaves the account flag unset, and text that cannot be parsed
// comes back in the error field instead of as an exception.
TEST(SnapshotModelTest, AccountObjectInsteadOfArrayIsIgnoredAndBadJsonReported) {
  Mt5SnapshotModel model;
  auto changes = model.Apply(R"({"account":{"balance":1},"positions":[]})", kFilterAll);
  EXPECT_FALSE(changes.account);
  changes = model.Apply("{not json", kFilterAll);
  EXPECT_FALSE(changes.error.empty());
}

// One model receives every snapshot in turn, because each change flag is relative to what the
// previous Apply stored. The order of the calls therefore matters.
TEST(SnapshotModelTest, IdenticalSnapshotsChangeNothingAndPricesOnlyRewriteCells) {
  Mt5SnapshotModel model;
  const std::string orders = R"([{"ticket":"5","status":"Pending","volume":1,"price":1.2}])";
  auto first = model.Apply(Snapshot(kOnePosition, orders), kFilterAll);
  EXPECT_TRUE(first.positions_structure);
  EXPECT_TRUE(first.orders);
  auto again = model.Apply(Snapshot(kOnePosition, orders), kFilterAll);
  EXPECT_FALSE(again.positions_structure);
  EXPECT_FALSE(again.orders);
  EXPECT_FALSE(again.deals);

  const char* moved =
      R"([{"ticket":"11","symbol":"EURUSD","direction":"buy","volume":1,"price_open":1.1,"price_current":1.6,"profit":9}])";
  auto price_only = model.Apply(Snapshot(moved, orders), kFilterAll);
  EXPECT_FALSE(price_only.positions_structure) << "a moving price never forces a rebuild";
  // The stored row still takes the new price even though no structural change was reported.
  EXPECT_EQ(PositionCells(model.positions()[0])[5], "1.60000");

  // size() - 1 is the index of the closing bracket, so the second position lands inside the array.
  const std::string two =
      std::string(kOnePosition)
          .insert(std::string(kOnePosition).size() - 1, R"(,{"ticket":"12","symbol":"XAUUSD","volume":1})");
  EXPECT_TRUE(model.Apply(Snapshot(two, orders), kFilterAll).positions_structure);

  // A changed filter refills the orders once.
  EXPECT_TRUE(model.Apply(Snapshot(two, orders), kFilterFilled).orders);
  // The new filter has been remembered by now, so the same snapshot and filter no longer count as
  // a change.
  EXPECT_FALSE(model.Apply(Snapshot(two, orders), kFilterFilled).orders);
}

// An empty status counts as pending. Finished covers Canceled, Rejected and Expired but not
// Filled, and matching is case-sensitive: lower-case "canceled" shows up only under the all
// filter.
TEST(SnapshotModelTest, OrderFilterTable) {
  struct Case {
    std::string status;
    bool all, pending, filled, finished;
  };
  const Case cases[] = {
      {"", true, true, false, false},         {"Pending", true, true, false, false},
      {"Partial", true, true, false, false},  {"Filled", true, false, true, false},
      {"Canceled", true, false, false, true}, {"Rejected", true, false, false, true},
      {"Expired", true, false, false, true},  {"canceled", true, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderPassesFilter(kFilterAll, c.status), c.all) << c.status;
    EXPECT_EQ(OrderPassesFilter(kFilterPending, c.status), c.pending) << c.status;
    EXPECT_EQ(OrderPassesFilter(kFilterFilled, c.status), c.filled) << c.status;
    EXPECT_EQ(OrderPassesFilter(kFilterFinished, c.status), c.finished) << c.status;
  }
  OrderRow empty_status;
  EXPECT_EQ(OrderCells(empty_status)[8], "Pending");
}

// Order types match in either case, and unknown ones are shown unchanged. Directions are stricter:
// "buy_x" passes as a buy, but upper-case "BUY" is returned as it came.
TEST(SnapshotModelTest, LabelRules) {
  const std::pair<std::string, std::string> types[] = {
      {"", "市价"},       {"BUY", "市价"},       {"market", "市价"},    {"0", "市价"},
      {"1", "市价"},      {"buy_limit", "限价"}, {"SELL_STOP", "止损"}, {"buy_stop_limit", "止损限价"},
      {"Other", "Other"},
  };
  for (const auto& [text, label] : types) EXPECT_EQ(OrderTypeLabel(text), label) << text;
  const std::pair<std::string, std::string> directions[] = {
      {"buy", "买入"}, {"buy_x", "买入"}, {"买", "买入"}, {"sell", "卖出"}, {"卖出", "卖出"}, {"BUY", "BUY"},
  };
  for (const auto& [text, label] : directions) EXPECT_EQ(DirectionLabel(text), label) << text;
  for (const char* text : {"retcode=10027", "AutoTrading off", "trade_allowed", "Algo Trading"}) {
    EXPECT_TRUE(IsTradeDisabledError(text)) << text;
  }
  // Neither a neighbouring code nor the lower-case spelling may match, or other errors would be
  // reported as disabled trading.
  EXPECT_FALSE(IsTradeDisabledError("10026 autotrading"));
  EXPECT_EQ(BuildTitle(7, "123"), "MT5外汇交易网关  [7]  123");
  // A "-" or empty account adds nothing to the title, and a negative investor id drops the
  // bracketed part.
  EXPECT_EQ(BuildTitle(7, "-"), "MT5外汇交易网关  [7]");
  EXPECT_EQ(BuildTitle(-1, ""), "MT5外汇交易网关");
}

// The allowed flag is passed by reference and carries over between calls. State 2 sets it from
// trade_allowed in the detail, state 3 clears it only for an error about disabled trading, so
// "boom" leaves it true. The quote text reads MT5 Tick only in state 2, whether or not trading is
// allowed.
TEST(SnapshotModelTest, BridgeStatusRules) {
  struct Case {
    int state;
    std::string detail;
    bool allowed_before;
    std::string label;
    bool connected;
    bool allowed_after;
    std::string quote;
  };
  const Case cases[] = {
      {1, "connecting", true, "连接中", true, true, "未连接"},
      {2, "login=1 trade_allowed=True", false, "已连接", true, true, "MT5 Tick"},
      {2, "login=1 trade_allowed=False", true, "已连接(算法交易关闭)", false, false, "MT5 Tick"},
      {2, "", false, "已连接(算法交易关闭)", false, false, "MT5 Tick"},
      {3, "retcode=10027", true, "算法交易未开启", false, false, "未连接"},
      {3, "boom", true, "错误", false, true, "未连接"},
      {0, "", true, "未连接", false, true, "未连接"},
  };
  for (const auto& c : cases) {
    bool allowed = c.allowed_before;
    const auto view = ApplyBridgeStatus(c.state, c.detail, allowed);
    EXPECT_EQ(view.bridge_text, c.label) << c.state << " " << c.detail;
    EXPECT_EQ(view.bridge_tone == StatusTone::kConnected, c.connected) << c.detail;
    EXPECT_EQ(allowed, c.allowed_after) << c.detail;
    EXPECT_EQ(view.quote_text, c.quote);
  }
}

// The volume is in hundredths of a lot, so 10 becomes 0.1 and 100 becomes 1.0. Only choice 2 sends
// a limit order with the typed price; the others go out as market orders with price 0. A volume of
// 0 is refused.
TEST(SnapshotModelTest, ManualOrderChoices) {
  struct Case {
    int volume, choice;
    double price;
    bool ok;
    std::string type;
    double sent_price, lots;
  };
  const Case cases[] = {
      {100, 0, 1.2, true, "market", 0, 1.0},
      {100, 1, 1.2, true, "market", 0, 1.0},
      {10, 2, 1.2345, true, "limit", 1.2345, 0.1},
      {100, 3, 1.2345, true, "market", 0, 1.0},
      {0, 0, 0, false, "", 0, 0},
  };
  for (const auto& c : cases) {
    ManualOrder order;
    ASSERT_EQ(BuildManualOrder(c.volume, c.choice, c.price, order), c.ok) << c.volume;
    // A refused order has no result to compare, and the remaining columns of that row are only
    // filler.
    if (!c.ok) continue;
    EXPECT_EQ(order.order_type, c.type) << c.choice;
    EXPECT_DOUBLE_EQ(order.price, c.sent_price) << c.choice;
    EXPECT_DOUBLE_EQ(order.volume, c.lots);
  }
}

TEST(SnapshotModelTest, TicksRepriceAndOrderPrices) {
  std::vector<PositionRow> positions(2);
  positions[0] = {"1", "EURUSD", "buy", 1, 1.1, 1.2};
  positions[1] = {"2", "EURUSD", "sell", 1, 1.1, 1.2};
  EXPECT_FALSE(RepricePositions(positions, {"EURUSD", 1.3, 0, 0, true, false, false})) << "needs bid and ask";
  // A buy position is valued at the bid, 1.3, and a sell at the ask, 1.31, the prices at which
  // each could be closed.
  EXPECT_TRUE(RepricePositions(positions, {"EURUSD", 1.3, 1.31, 0, true, true, false}));
  EXPECT_DOUBLE_EQ(positions[0].priceCurrent, 1.3);
  EXPECT_DOUBLE_EQ(positions[1].priceCurrent, 1.31);
  // A move of 5e-10 is too small to count as a change, so it does not report a repricing.
  EXPECT_FALSE(RepricePositions(positions, {"EURUSD", 1.3 + 5e-10, 1.31, 0, true, true, false}));

  TickTable ticks;
  // No tick is stored yet, so the price passed in is returned.
  EXPECT_DOUBLE_EQ(LookupOrderPrice(ticks, "EURUSD", true, 9.5), 9.5);
  // This tick has no bid. A buy uses the ask, 1.4, and a sell has to fall back to the third price,
  // 1.35.
  ticks.Store({"EURUSD", 0, 1.4, 1.35, false, true, true});
  EXPECT_DOUBLE_EQ(LookupOrderPrice(ticks, "EURUSD", true, 0), 1.4);
  EXPECT_DOUBLE_EQ(LookupOrderPrice(ticks, "EURUSD", false, 0), 1.35);
}

// Eleven positions of 0.1 lots add up to 1.10. Tickets 0 to 7 fill the eight listed lines, leaving
// 11 - 8 = 3 for the closing count.
TEST(SnapshotModelTest, CloseAllTextListsEightAndCountsTheRest) {
  std::vector<PositionRow> positions(11);
  for (int i = 0; i < 11; ++i) positions[i] = {std::to_string(i), "EURUSD", "buy", 0.1};
  const std::string text = CloseAllConfirmText(positions);
  EXPECT_NE(text.find("将对 11 笔持仓发起市价平仓，合计约 1.10 手"), std::string::npos) << text;
  EXPECT_NE(text.find("ticket=7\n"), std::string::npos);
  EXPECT_EQ(text.find("ticket=8\n"), std::string::npos);
  EXPECT_NE(text.find("… 另有 3 笔"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::gateway::mt5
