// The quick order window's rules.

#include <gtest/gtest.h>

#include "pages/windows/flash_order.h"

namespace quorvel::pages {
namespace {

TEST(FlashOrderTest, CodesForTheTradingCentre) {
  struct Case {
    const char* code;
    const char* normalised;
  } cases[] = {{"600000", "sh600000"}, {"000001.SZ", "sz000001"}, {"600000.shse", "sh600000"},
               {"SH600000 ", "SH600000"}, {"300750", "sz300750"}, {"100001", "100001"},
               {"   ", "   "},           {"", ""},               {"abc", "abc"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(NormalizeFlashOrderCode(row.code), row.normalised);
  }
}

TEST(FlashOrderTest, QuantityAmountAndShareFromAFraction) {
  const FlashOrderAmounts buy = RecalcFlashOrderAmount(0, 10000, 1, 9.87);
  EXPECT_EQ(buy.quantity, 1000);
  EXPECT_NEAR(buy.amount, 9870.00, 1e-9);
  EXPECT_NEAR(buy.percent, 98.70, 1e-9);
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
  EXPECT_FALSE(FlashOrderCancellable(kFlashOrderCancelling));
}

}  // namespace
}  // namespace quorvel::pages
