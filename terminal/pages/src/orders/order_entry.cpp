// Pricing, sizing and steps of the order tickets.

#include "pages/orders/order_entry.h"

#include <algorithm>
#include <cmath>

#include "pages/frame/page_model.h"

namespace quorvel::pages {

// Turns ticks, cash and typed quantities into the prices, sizes and steps that the order tickets
// use. The functions keep no state, and they signal an unusable price or size with 0, which the
// ticket code has to test before it submits. Lot rules hang on the symbol prefix: A-shares count
// in hundreds, the rest in ones.
double QuotePriceForOrder(const T_TickData& tick) {
  const double bid1 = tick.bid_price[0];
  const double ask1 = tick.ask_price[0];
  // Without a last price, equal best quotes stand in for it: 0 with 10.50/10.50 gives 10.50, but
  // 10.50/10.51 gives 0.
  if (tick.price <= 1e-6 && bid1 > 1e-6 && ask1 > 1e-6 && std::abs(bid1 - ask1) < 1e-6) return bid1;
  return tick.price;
}

double DepthPrice(const std::shared_ptr<const T_TickData>& tick, int level) {
  // The lookup only reads the tick.
  return GetDepthLevelPrice(std::const_pointer_cast<T_TickData>(tick), level);
}

double OrderButtonPrice(const std::shared_ptr<const T_TickData>& tick, int order_type, int depth_level,
                        OrderButton button, double limit_price) {
  if (!tick) return 0;
  const bool buys = button == OrderButton::kBuyOpen || button == OrderButton::kCloseShort;
  switch (order_type) {
    case kOrderTypeOpposite:
      return buys ? tick->ask_price[0] : tick->bid_price[0];
    case kOrderTypeLimit:
      return limit_price;
    case kOrderTypeMarket: {
      const double level = DepthPrice(tick, depth_level);
      if (level >= 1e-9) return level;
      const auto& side = buys ? tick->ask_price : tick->bid_price;
      // The fifth level comes first, the best quote only when the fifth is empty.
      return side[4] > 1e-6 ? side[4] : side[0];
    }
    default:
      return tick->price;
  }
}

bool IsAShareSymbol(std::string_view symbol) {
  return symbol.size() >= 2 && (symbol.substr(0, 2) == "sh" || symbol.substr(0, 2) == "sz");
}

int32_t SizeOrderByFraction(double available_cash, int divisor, double price, bool a_share) {
  if (divisor <= 0 || price < 1e-6) return 0;
  const double cash = available_cash / divisor;
  const double raw = std::max(std::trunc(cash / price), 0.0);
  const int32_t lot = a_share ? 100 : 1;
  int32_t quantity = static_cast<int32_t>(std::min(raw, 2e9));
  // 100000 / 3 at 12.50 is 2666 shares, cut to 2600.
  if (a_share) quantity -= quantity % 100;
  // A share of the cash too small for one lot still buys one if the whole cash covers it: 3000 / 4
  // at 12 gives 100.
  if (quantity < lot && cash >= 1) quantity = lot * price <= available_cash + 1e-9 ? lot : 0;
  return quantity;
}

int32_t StepOrderQuantity(int32_t quantity, bool up, bool a_share) {
  int32_t next = quantity;
  if (a_share) {
    next = quantity - quantity % 100 + (up ? 100 : -100);
  } else {
    next = quantity + (up ? 1 : -1);
  }
  return std::max(next, 0);
}

CloseAllDialogSize CloseAllDialogSizeFor(int positions) {
  CloseAllDialogSize size;
  size.rows = std::clamp(positions, 2, 8);
  size.list_height = size.rows * 30 + 28;
  size.window_height = size.rows * 30 + 192;
  return size;
}

}  // namespace quorvel::pages
