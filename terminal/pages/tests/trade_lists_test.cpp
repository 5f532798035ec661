/*
 * Checks how positions, orders and holds become the text, colours and rows of the trade lists. The
 * figures are tested first as plain functions, then the rows built from them. A fixed palette and
 * lookups that know two symbols feed both, so the expected strings can be worked out by hand. Rows
 * go into list controls that belong to no window and are read back cell by cell.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pages/lists/trade_rows.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

PagePalette TestPalette() {
  PagePalette palette;
  palette.TextColor = 0xFF101010;
  palette.RiseColor = 0xFFFF0000;
  palette.FallColor = 0xFF00FF00;
  return palette;
}

// Each lookup also has an answer for a symbol it does not know: -1 digits, "-" as the name, 0 as
// the multiplier. The tests use these to reach the fallbacks, for example sh600000 prices shown
// with two decimals.
SymbolLookups TestLookups() {
  SymbolLookups lookups;
  lookups.price_digits = [](const std::string& symbol) { return symbol == "rb2410" ? 0 : -1; };
  lookups.symbol_name = [](const std::string& symbol) {
    return symbol == "sh600000" ? std::string("浦发银行") : std::string("-");
  };
  lookups.contract_multiplier = [](const std::string& symbol) { return symbol == "rb2410" ? 10 : 0; };
  return lookups;
}

// An index without a row gives an empty vector, so a missing row shows up as a failed comparison
// and not as a crash.
std::vector<std::string> RowTexts(CListUI& list, int index) {
  std::vector<std::string> texts;
  auto* row = dynamic_cast<CContainerUI*>(list.GetItemAt(index));
  for (int i = 0; row != nullptr && i < row->GetCount(); ++i) texts.push_back(row->GetItemAt(i)->GetText());
  return texts;
}

// A long position of 100 at 10.0 with a last price of 10.5 gains 0.5 * 100 = 50, which is 5.00% of
// the margin of 1000. A short one gains the same at 9.5. A last price of 0 means there is no price
// yet and gives dashes, unlike a true zero result.
TEST(TradeRowsTest, PositionPnlCellsFollowTheLastPrice) {
  T_Position position;
  position.buysell = 'B';
  position.volume = 100;
  position.avg_price = 10.0;
  position.used_margin = 1000;
  struct Case {
    char side;
    double last;
    const char* pnl;
    const char* ratio;
    int sign;
  } cases[] = {
      {'B', 10.5, "50", "5.00%", 1}, {'B', 9.5, "-50", "-5.00%", -1}, {'B', 0, "--", "--", 0},
      {'B', 10.0, "0", "0%", 0},     {'S', 9.5, "50", "5.00%", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    position.buysell = c.side;
    const PnlCells cells = PositionPnlCells(position, 1, c.last);
    EXPECT_EQ(cells.pnl, c.pnl);
    EXPECT_EQ(cells.ratio, c.ratio);
    EXPECT_EQ(cells.sign, c.sign);
  }
  const PagePalette palette = TestPalette();
  EXPECT_EQ(SignColor(palette, 1), palette.RiseColor);
  EXPECT_EQ(SignColor(palette, -1), palette.FallColor);
  EXPECT_EQ(SignColor(palette, 0), palette.TextColor);

  OpenHoldInfo hold;
  hold.buysell = 'S';
  hold.open_price = 3500;
  hold.available_volume = 2;
  hold.open_margin = 7000;
  // The lookup supplies the multiplier 10, as the given one is 0. The short hold gains (3500 -
  // 3465) * 2 * 10 = 700, or 10.00% of the 7000 margin.
  const PnlCells hold_cells = OpenHoldPnlCells(hold, ContractMultiplier(TestLookups(), "rb2410", 0), 3465);
  EXPECT_EQ(hold_cells.pnl, "700");
  EXPECT_EQ(hold_cells.ratio, "10.00%");
  // A multiplier unknown to both sources becomes 1, so that profits are not multiplied away to
  // zero.
  EXPECT_EQ(ContractMultiplier(TestLookups(), "sh600000", 0), 1);
  // A multiplier given by the caller goes before the lookup's 10.
  EXPECT_EQ(ContractMultiplier(TestLookups(), "rb2410", 5), 5);
}

TEST(TradeRowsTest, OrderFiguresAndFilters) {
  struct Case {
    // Remaining is quantity less traded, not below 0, so 12 traded of 10 leaves 0. The cancelled
    // volume equals it for status 5 and is 0 for status 2.
    int qty, traded, status, remaining, cancelled;
  } cases[] = {{10, 4, 5, 6, 6}, {10, 4, 2, 6, 0}, {10, 12, 5, 0, 0}};
  for (const Case& c : cases) {
    Py_StrategyOrder order;
    order.qty = c.qty;
    order.traded_qty = c.traded;
    order.status = c.status;
    EXPECT_EQ(OrderRemainingVolume(order), c.remaining);
    EXPECT_EQ(OrderCancelledVolume(order), c.cancelled);
  }
  EXPECT_TRUE(OrderPassesFilter(3, 2));
  EXPECT_FALSE(OrderPassesFilter(4, 2));
  EXPECT_TRUE(OrderPassesFilter(4, 4));
  EXPECT_TRUE(OrderPassesFilter(6, 4));
  EXPECT_FALSE(OrderPassesFilter(5, 4));
  // A filter value with no rule of its own, such as 9, lets the order through.
  EXPECT_TRUE(OrderPassesFilter(1, 9));
  EXPECT_EQ(OrderStatusText(3), "全部成交");
  EXPECT_EQ(OrderStatusText(7), "");

  Py_StrategyOrder timeless;
  timeless.datetime = "--";
  EXPECT_EQ(OrderTimeText(timeless), "--");
  // One day in seconds after the epoch. A set timestamp replaces the "--" text, and the midnight
  // result shows that no local time offset is added.
  timeless.timestamp = 86400;
  EXPECT_EQ(OrderTimeText(timeless), "1970-01-02 00:00:00");
}

TEST(TradeRowsTest, OrderAndCloseRowsHaveTheirCells) {
  CListUI list;
  Py_StrategyOrder order;
  order.orderid = 7;
  order.symbol = "600000";
  order.openclose = "O";
  order.buysell = 1;
  order.status = 5;
  order.price = 10.123;
  order.qty = 10;
  order.traded_qty = 4;
  order.datetime = "2026-03-03 09:30:00";
  order.status_msg = "用户撤单";
  // The bare code gains its sh prefix before the name lookup, without which the name would be "-".
  // The price 10.123 is cut to two decimals.
  FillOrderRows(&list, order, TestLookups(), TestPalette());
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(RowTexts(list, 0),
            (std::vector<std::string>{"7", "sh600000", "浦发银行", "开仓", "卖", "已撤单", "10.12", "--",
                                      "10", "4", "6", "6", "2026-03-03 09:30:00", "用户撤单"}));

  T_Hold hold;
  hold.order_id = 9;
  hold.symbol = "rb2410";
  hold.buysell = 'S';
  hold.open_price = 3500;
  hold.close_price = 3480;
  hold.profit = 200;
  hold.commission = 1.5;
  hold.open_volume = 1;
  // Goes into the same list, so it must be appended after the order row. Its prices have no
  // decimals because the lookup gives rb2410 0 digits, while the commission keeps two.
  FillClosePositionRows(&list, hold, TestLookups(), TestPalette());
  ASSERT_EQ(list.GetCount(), 2);
  const auto texts = RowTexts(list, 1);
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[1], "rb2410");
  EXPECT_EQ(texts[3], "空");
  EXPECT_EQ(texts[4], "3500");
  EXPECT_EQ(texts[6], "200");
  EXPECT_EQ(texts[7], "1.50");
  auto* row = dynamic_cast<CContainerUI*>(list.GetItemAt(1));
  EXPECT_EQ(row->GetFixedHeight(), kTradeRowHeight);

  FillOrderRows(nullptr, order, TestLookups(), TestPalette());  // nothing to append to
}

TEST(TradeRowsTest, OpenHoldRowNamesItsCloseButtonByPage) {
  OpenHoldInfo hold;
  hold.order_id = 57;
  hold.symbol = "sh600000";
  hold.buysell = 'B';
  hold.open_price = 10;
  hold.available_volume = 100;
  OpenHoldRowCells cells;
  // The row is not put into a list here, so the test owns it and must free it. The cells argument
  // is filled by the call.
  std::unique_ptr<CListHBoxElementUI> row(BuildOpenHoldRow(hold, "pt.", TestLookups(), TestPalette(), cells));
  ASSERT_EQ(row->GetCount(), 11);
  // The name carries the page prefix and the order id, which is enough to tell which hold a click
  // on the button is meant for.
  EXPECT_EQ(row->GetItemAt(10)->GetName(), "pt.openhold.close.57");
  EXPECT_EQ(row->GetItemAt(4)->GetText(), "10.00");
  EXPECT_EQ(cells.last->GetText(), "--");
}

}  // namespace
}  // namespace quorvel::pages
