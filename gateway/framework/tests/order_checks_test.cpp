// The values every gateway refuses before an order leaves: prices no contract
// trades at, and limits outside the contract's band where one is known.
#include "quorvel/gateway/order_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::gateway {
namespace {

// Zero passes because it marks a market order, and the ceiling is inclusive, so kMaxOrderPrice
// itself passes. NaN needs its own row: every ordered comparison with it is false, so a check made
// only of "below zero or above the maximum" would let it through.
TEST(OrderChecks, APriceNoContractTradesAtIsRefused) {
  struct Row {
    const char* what;
    double price;
    OrderFault fault;
  };
  const Row rows[] = {
      {"market order", 0, OrderFault::kNone},
      {"ordinary price", 3650.5, OrderFault::kNone},
      {"the ceiling itself", kMaxOrderPrice, OrderFault::kNone},
      {"1e308", 1e308, OrderFault::kPrice},
      {"+inf", std::numeric_limits<double>::infinity(), OrderFault::kPrice},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), OrderFault::kPrice},
      {"negative", -1, OrderFault::kPrice},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Symbol, quantity and default limits stay the same in each row, so the price alone decides
    // the fault.
    EXPECT_EQ(CheckOrderValues("rb2505", row.price, 1, OrderLimits{}), row.fault);
  }
}

// Both ends of a known band belong to it: with 3300 to 3700, 3700 passes and 3700.5 does not. An
// empty band, or one built around a zero or infinite reference, lets even 1e9 through.
TEST(OrderChecks, ALimitOutsideTheBandIsRefusedAnUnknownBandRefusesNothing) {
  struct Row {
    const char* what;
    PriceBand band;
    double price;
    bool within;
  };
  const Row rows[] = {
      {"inside the limits", {3300, 3700}, 3500, true},
      {"at limit-up", {3300, 3700}, 3700, true},
      {"above limit-up", {3300, 3700}, 3700.5, false},
      {"below limit-down", {3300, 3700}, 3299, false},
      {"half the reference", BandAround(20000), 10000, true},
      {"three times the reference", BandAround(20000), 60000, false},
      {"no band known", {}, 1e9, true},
      {"no reference price", BandAround(0), 1e9, true},
      {"a broken reference", BandAround(std::numeric_limits<double>::infinity()), 1e9, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(WithinPriceBand(row.price, row.band), row.within);
  }
}

}  // namespace
}  // namespace quorvel::gateway
