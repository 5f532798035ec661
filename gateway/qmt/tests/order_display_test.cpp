/*
 * Checks how orders are turned into display text, sorted into filters and compared. Each test
 * feeds small hand-made orders or raw values to the display functions and needs no window or
 * connection.
 */
#include "quorvel/gateway/qmt/order_display.h"

#include <gtest/gtest.h>

namespace quorvel::gateway::qmt {
namespace {

// Leaves the trade fields and the QMT number unset, which the trade row test relies on for its
// fallbacks.
stQmtOrder Order(int order_id, const std::string& status) {
  stQmtOrder o;
  o.strategy_id = 3;
  o.order_id = order_id;
  o.external_id = order_id;
  o.status = status;
  o.buy_sell = 'B';
  o.price = 10.5;
  o.qty = 100;
  return o;
}

// The "T" becomes a space, fractions of a second are dropped and month names become numbers:
// "2026-Dec-16 09:31:05.123456" gives "2026-12-16 09:31:05". An unknown month such as "Foo" leaves
// the text as it was.
TEST(OrderDisplay, TimeNormalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-06T09:30:00.123", "2024-05-06 09:30:00"},
      {"2024-05-06", "2024-05-06"},
      {"2024-May-06 09:30:00", "2024-05-06 09:30:00"},
      {"2026-Dec-16 09:31:05.123456", "2026-12-16 09:31:05"},
      {"2024-Foo-06 09:30:00", "2024-Foo-06 09:30:00"},
      {"09:30:00", "09:30:00"},
      {"  2024-05-06  ", "2024-05-06"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeOrderTime(in), out) << in;
}

// Letters count in either case, and 0 and 1 also mean buy and sell. 256 must give a dash: cut down
// to one byte it would be 0 and read as a buy.
TEST(OrderDisplay, Directions) {
  EXPECT_EQ(DirectionText('b').text, "买");
  EXPECT_EQ(DirectionText('s').text, "卖");
  EXPECT_EQ(DirectionText(0).text, "买");
  EXPECT_EQ(DirectionText(1).colour, DirectionColour::kSell);
  EXPECT_EQ(DirectionText('X').text, "X");
  EXPECT_EQ(DirectionText(256).text, "—");
}

TEST(OrderDisplay, FiltersAndTrades) {
  const std::vector<stQmtOrder> current{Order(1, "Pending"), Order(2, "Submitted")};
  const std::vector<stQmtOrder> recent{Order(3, "Filled"), Order(4, "Failed"), Order(5, "Canceled"),
                                       Order(6, "Rejected"), Order(7, "filled")};
  auto ids = [](const std::vector<stQmtOrder>& list) {
    std::vector<int> out;
    for (const auto& o : list) out.push_back(o.order_id);
    return out;
  };
  EXPECT_EQ(ids(FilterOrders(current, recent, OrderFilter::kAll)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // Pending is whatever is neither filled nor cancelled, so the failed order 4 is in it. So is
  // order 7, because "filled" in lower case does not match "Filled".
  EXPECT_EQ(ids(FilterOrders(current, recent, OrderFilter::kPending)), (std::vector<int>{1, 2, 4, 7}));
  EXPECT_EQ(ids(FilterOrders(current, recent, OrderFilter::kFilled)), (std::vector<int>{3}));
  EXPECT_EQ(ids(FilterOrders(current, recent, OrderFilter::kCanceled)), (std::vector<int>{5, 6}));
  EXPECT_EQ(ids(TradeOrders(current, recent)), (std::vector<int>{3}));
  const auto trade = TradeRowCells(recent[0]);
  EXPECT_EQ(trade[0], "3");        // no QMT number: the order id
  EXPECT_EQ(trade[4], "10.5000");  // no trade price: the order price
  EXPECT_EQ(trade[5], "0");
  EXPECT_EQ(trade[7], "—");
}

TEST(OrderDisplay, ListsCompareIgnoringOrderAndTinyPriceDifferences) {
  std::vector<stQmtOrder> a{Order(1, "Pending"), Order(2, "Pending")};
  std::vector<stQmtOrder> b{a[1], a[0]};
  // b is a reversed, so this changes order 2 by far less than a displayed price step.
  b[0].price += 1e-9;
  EXPECT_TRUE(SameOrderLists(a, b));
  b[1].status_msg = "x";
  EXPECT_FALSE(SameOrderLists(a, b));
  EXPECT_FALSE(SameOrderLists(a, {a[0]}));
}

}  // namespace
}  // namespace quorvel::gateway::qmt
