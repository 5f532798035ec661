// The quick order window's rules.

#include "pages/windows/flash_order.h"

#include <gtest/gtest.h>

#include "pages/windows/live_detach_rules.h"

namespace quorvel::pages {
namespace {

// Pins the plain rules behind two secondary windows: code, amount and cancel rules for the quick
// order window, and placement and command names for the detached live window. Each function is
// called with values and judged by its result alone, so no page is opened and the tests can run in
// any order.
TEST(FlashOrderTest, CodesForTheTradingCentre) {
  struct Case {
    const char* code;
    // A suffix or a bare code becomes a prefixed code, but "SH600000 " keeps its capitals and its
    // blank, unlike on the escrow ticket.
    const char* normalised;
  } cases[] = {{"600000", "sh600000"},
               {"000001.SZ", "sz000001"},
               {"600000.shse", "sh600000"},
               {"SH600000 ", "SH600000"},
               {"300750", "sz300750"},
               {"100001", "100001"},
               {"   ", "   "},
               {"", ""},
               {"abc", "abc"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(NormalizeFlashOrderCode(row.code), row.normalised);
  }
}

TEST(FlashOrderTest, QuantityAmountAndShareFromAFraction) {
  // 10000 / 9.87 is 1013.17 shares, cut to 1000. That costs 9870.00, which is 98.70% of the funds.
  const FlashOrderAmounts buy = RecalcFlashOrderAmount(0, 10000, 1, 9.87);
  EXPECT_EQ(buy.quantity, 1000);
  EXPECT_NEAR(buy.amount, 9870.00, 1e-9);
  EXPECT_NEAR(buy.percent, 98.70, 1e-9);
  // 350 / 2 is 175, cut to 100. The percent stays at the half that was asked for, not 100 out of
  // 350.
  const FlashOrderAmounts sell = RecalcFlashOrderAmount(1, 350, 2, 0);
  EXPECT_EQ(sell.quantity, 100);
  EXPECT_DOUBLE_EQ(sell.amount, 0);
  EXPECT_NEAR(sell.percent, 50.00, 1e-9);
  EXPECT_EQ(RecalcFlashOrderAmount(0, 10000, 6, 0).quantity, 0);  // no price yet
}

TEST(FlashOrderTest, OnlyWorkingOrdersCanBeCancelled) {
  EXPECT_TRUE(FlashOrderCancellable("已报"));
  EXPECT_TRUE(FlashOrderCancellable("部分成交"));
  EXPECT_FALSE(FlashOrderCancellable("全部成交"));
  // An order whose cancel is already under way cannot be cancelled again.
  EXPECT_FALSE(FlashOrderCancellable(kFlashOrderCancelling));
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

using zov::uikit::RECT;

TEST(LiveDetachRulesTest, SecondMonitorPlacementOrCentred) {
  EXPECT_FALSE(LiveDetachPlacement({RECT{0, 0, 1920, 1040}}).has_value());
  const auto two = LiveDetachPlacement({RECT{0, 0, 1920, 1040}, RECT{1920, 0, 4480, 1400}});
  ASSERT_TRUE(two.has_value());
  // The window starts 20 pixels inside the second work area: 1920 + 20. The area is 2560 by 1400,
  // so the full 1600 by 960 fits.
  EXPECT_EQ(two->left, 1940);
  EXPECT_EQ(two->top, 20);
  EXPECT_EQ(two->right - two->left, 1600);
  EXPECT_EQ(two->bottom - two->top, 960);
  const auto small = LiveDetachPlacement({RECT{0, 0, 1920, 1040}, RECT{1920, 0, 3200, 720}});
  ASSERT_TRUE(small.has_value());
  // On 1280 by 720 the size shrinks to leave 20 pixels on each side: 1240 by 680.
  EXPECT_EQ(small->right - small->left, 1240);
  EXPECT_EQ(small->bottom - small->top, 680);
  // An 80-pixel-wide area would leave 40 after the margins, so it is treated as if there were no
  // second monitor.
  EXPECT_FALSE(LiveDetachPlacement({RECT{0, 0, 1920, 1040}, RECT{1920, 0, 2000, 720}}).has_value());
}

TEST(LiveDetachRulesTest, CommandsByName) {
  EXPECT_EQ(ParseDetachCommand("save_code").command, DetachCommand::kSaveCode);
  EXPECT_EQ(ParseDetachCommand("start").command, DetachCommand::kStart);
  EXPECT_EQ(ParseDetachCommand("stop").command, DetachCommand::kStop);
  const ParsedDetachCommand news = ParseDetachCommand("lt.news.open:lt.news.card.2");
  // The text after the colon is the argument, here the name of the clicked card.
  EXPECT_EQ(news.command, DetachCommand::kNewsOpen);
  EXPECT_EQ(news.argument, "lt.news.card.2");
  EXPECT_EQ(ParseDetachCommand("lt.unknown").command, DetachCommand::kUnknown);
  EXPECT_TRUE(DetachCommandBorrowsLiveSelection(DetachCommand::kSaveVersion));
  EXPECT_FALSE(DetachCommandBorrowsLiveSelection(DetachCommand::kStart));
}

}  // namespace
}  // namespace quorvel::pages
