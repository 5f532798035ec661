// What the IB window shows, without a display: account cells, rows, filters, comparisons.
#include "quorvel/gateway/ib/ib_display.h"

#include <gtest/gtest.h>

namespace quorvel::gateway::ib {
namespace {

// Feeds hand-built account maps, orders and positions straight to the display helpers and compares
// the text cells they return, so no bus, database or IB link takes part. The order cases share one
// builder that derives traded and remaining quantity from the status. Account cells are looked up
// by tag, while order and position rows are checked by column index. No state passes between the
// tests.
TEST(IbDisplay, AccountValues) {
  // The number is read from the front of the text: a currency suffix or a leading space does no
  // harm, while text without a number, an empty value and an absent tag (AvailableFunds) all show
  // 0.00.
  const std::map<std::string, std::string> values = {{"NetLiquidation", "12.5USD"},
                                                     {"TotalCashValue", "abc"},
                                                     {"GrossPositionValue", " 7"},
                                                     {"BuyingPower", ""}};
  const std::pair<const char*, const char*> cases[] = {
      {"NetLiquidation", "12.50"}, {"TotalCashValue", "0.00"}, {"GrossPositionValue", "7.00"},
      {"AvailableFunds", "0.00"},  {"BuyingPower", "0.00"},
  };
  const auto cells = AccountFundsCells("DU123", values);
  ASSERT_TRUE(cells.amounts.has_value());
  for (const auto& [tag, text] : cases) {
    // The column comes from the grid's own tag list, so a new column order keeps these cases
    // valid; a tag must be in that list, or the index would be one past its end.
    const auto& tags = AccountGridTags();
    const auto column = std::find(tags.begin(), tags.end(), std::string(tag)) - tags.begin();
    EXPECT_EQ((*cells.amounts)[column], text) << tag;
  }
  EXPECT_EQ(cells.account, "DU123");
  EXPECT_EQ(cells.currency, "USD");
  // An empty map leaves columns 0-6 alone; 8-10 are still written.
  const auto empty = AccountFundsCells("", {});
  EXPECT_FALSE(empty.amounts.has_value());
  EXPECT_EQ(empty.account, "—");
  EXPECT_EQ(empty.updated, "—");
  // 1e999 is beyond a double's range and reads as 0, not as infinity.
  EXPECT_EQ(ReadAccountValue({{"x", "1e999"}}, "x"), 0);
}

// Only the exact text "Filled" gives 100 traded and 0 left; any other status, "filled" included,
// gives 0 traded and 100 left.
stStrategyOrder Order(int id, const std::string& status, int ib_id = 0, char side = 'B') {
  stStrategyOrder o;
  o.strategy_id = 3;
  o.order_id = id;
  o.symbol = "AAPL";
  o.sec_type = "STK";
  o.exchange = "SMART";
  o.buy_sell = side;
  o.price = 10.5;
  o.qty = 100;
  o.volume_traded = status == "Filled" ? 100 : 0;
  o.volume_total = status == "Filled" ? 0 : 100;
  o.order_status = status;
  o.ib_order_id = ib_id;
  return o;
}

TEST(IbDisplay, OrderRowsAndFilters) {
  const std::vector<stStrategyOrder> orders = {Order(1, "Submitted"), Order(2, "Filled", 7),
                                               Order(3, "filled"), Order(4, "Cancelled"),
                                               Order(5, "Rejected")};
  struct Case {
    OrderFilter filter;
    std::vector<int> ids;
  };
  // Status matching is case-sensitive: order 3, "filled", lands among the pending ones, and a
  // rejected order is listed with the cancelled.
  const Case cases[] = {{OrderFilter::kAll, {1, 2, 3, 4, 5}},
                        {OrderFilter::kPending, {1, 3}},
                        {OrderFilter::kFilled, {2}},
                        {OrderFilter::kCanceled, {4, 5}}};
  for (const auto& c : cases) {
    std::vector<int> ids;
    for (const auto& o : FilterOrders(orders, c.filter)) ids.push_back(o.order_id);
    EXPECT_EQ(ids, c.ids);
  }
  ASSERT_EQ(TradeOrders(orders).size(), 1u);  // "filled" in lower case is no trade

  const auto row = OrderRowCells(Order(1, "Submitted"));
  EXPECT_EQ(row[5], "买");
  EXPECT_EQ(row[6], "10.5000");
  EXPECT_EQ(row[7], "100");
  EXPECT_EQ(row[11], "—");  // IB id 0
  EXPECT_EQ(OrderRowCells(Order(2, "Filled", 7))[11], "7");
  EXPECT_EQ(TradeRowCells(Order(9, "Filled"))[0], "9");  // without an IB id the order id
  EXPECT_EQ(TradeRowCells(Order(9, "Filled", 7))[0], "7");
  EXPECT_EQ(SideText('b'), "买");
  EXPECT_EQ(SideText('s'), "卖");
  EXPECT_EQ(SideText('X'), "—");
}

TEST(IbDisplay, PositionsAndComparisons) {
  std::vector<IbPositionRow> rows(3);
  // A holding of 1e-9 counts as zero and is dropped like the flat EUR row; a short one of -5
  // stays.
  rows[0] = {"AAPL", "STK", 1e-9, 1};
  rows[1] = {"MSFT", "STK", -5, 300.25};
  rows[2] = {"EUR", "CASH", 0, 1};
  const auto shown = PositionListRows(rows);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0][0], "MSFT");
  EXPECT_EQ(shown[0][2], "-5");
  EXPECT_EQ(shown[0][3], "300.2500");
  EXPECT_EQ(shown[0][4], "0.00");

  auto a = std::vector<stStrategyOrder>{Order(1, "Submitted")};
  auto b = a;
  b[0].price = 99;  // not compared
  EXPECT_TRUE(SameOrders(a, b));
  b[0].volume_traded = 1;
  EXPECT_FALSE(SameOrders(a, b));
  // Strategy goes before order id: order 2 of strategy 1 comes ahead of order 1 of strategy 3.
  std::vector<stStrategyOrder> unsorted = {Order(2, ""), Order(1, "")};
  unsorted[0].strategy_id = 1;
  SortOrders(unsorted);
  EXPECT_EQ(unsorted[0].strategy_id, 1);
}

}  // namespace
}  // namespace quorvel::gateway::ib
