#pragma once
// The paper and live order tickets' rules as pure functions: the price an
// order button uses, sizing by a fraction of the strategy's cash, quantity
// steps, and the close-all dialog's size.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/market_records.h"

namespace quorvel::pages {

// Order types of the tickets.
inline constexpr int kOrderTypeLast = 0;
inline constexpr int kOrderTypeOpposite = 1;
inline constexpr int kOrderTypeLimit = 2;
inline constexpr int kOrderTypeMarket = 3;

enum class OrderButton { kBuyOpen, kSellOpen, kCloseLong, kCloseShort };

// The last price; before the first trade the call-auction price (bid 1 ==
// ask 1).
double QuotePriceForOrder(const T_TickData& tick);
// The price the button sends with; `limit_price` is the price edit's value.
double OrderButtonPrice(const std::shared_ptr<const T_TickData>& tick, int order_type, int depth_level,
                        OrderButton button, double limit_price);
// The order-book level's price of a tick (0 without one).
double DepthPrice(const std::shared_ptr<const T_TickData>& tick, int level);
// "sh"/"sz" codes trade in lots of 100.
bool IsAShareSymbol(std::string_view symbol);
// The quantity for a fraction 1/`divisor` of the available cash at the
// price; the minimum lot only when the whole available cash pays for it.
int32_t SizeOrderByFraction(double available_cash, int divisor, double price, bool a_share);
// One lot up (or down) from the quantity, never below 0.
int32_t StepOrderQuantity(int32_t quantity, bool up, bool a_share);

// The close-all dialog: list rows shown (2..8), list height and window height.
struct CloseAllDialogSize {
  int rows = 2;
  int list_height = 88;
  int window_height = 252;
};
CloseAllDialogSize CloseAllDialogSizeFor(int positions);

}  // namespace quorvel::pages
