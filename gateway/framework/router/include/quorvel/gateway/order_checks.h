#pragma once
// The values of an order every gateway checks before anything leaves for the
// broker: a price that is a number, a quantity within what the broker or the
// contract takes, a symbol of the broker's length without control characters,
// and a price no contract trades at (beyond `kMaxOrderPrice`, or outside the
// contract's price band where one is known).
// Each gateway answers a fault with its own code and text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::gateway {

// Above any price a contract trades at; a fat finger (1e308) would make the account's sums infinite.
inline constexpr double kMaxOrderPrice = 1e9;

struct OrderLimits {
  int64_t max_qty = INT32_MAX;        // the most the broker or the contract takes in one order
  std::size_t max_symbol_bytes = 31;  // the broker's field
  double max_price = kMaxOrderPrice;
};

// The prices a contract may trade at now: the exchange's limit-down and limit-up where the
// broker gives them, else a band around a reference price. Unknown (high 0): no band.
struct PriceBand {
  double low = 0;
  double high = 0;
};

// How far from the reference price an order may be where the broker gives no limits.
inline constexpr double kReferenceBandFraction = 0.5;

inline PriceBand BandAround(double reference, double fraction = kReferenceBandFraction) {
  if (!std::isfinite(reference) || reference <= 0) return {};
  return {reference * (1 - fraction), reference * (1 + fraction)};
}

// True when the band is unknown or holds the price (within a rounding of it).
inline bool WithinPriceBand(double price, const PriceBand& band) {
  if (!(band.high > 0) || !std::isfinite(band.high) || !std::isfinite(band.low)) return true;
  const double slack = band.high * 1e-9;
  return price >= band.low - slack && price <= band.high + slack;
}

enum class OrderFault { kNone, kSymbol, kPrice, kQty };

// A symbol fit to be sent: not empty, not longer than the field, no control
// character, quote or backslash (which no broker's code holds).
inline bool SymbolFits(std::string_view symbol, std::size_t max_bytes) {
  if (symbol.empty() || symbol.size() > max_bytes) return false;
  for (const unsigned char c : symbol) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

// `price` may be 0 (a market order); it is never negative or other than a finite number.
inline OrderFault CheckOrderValues(std::string_view symbol, double price, double qty,
                                   const OrderLimits& limits) {
  if (!SymbolFits(symbol, limits.max_symbol_bytes)) return OrderFault::kSymbol;
  if (!std::isfinite(price) || price < 0 || price > limits.max_price) return OrderFault::kPrice;
  if (!std::isfinite(qty) || qty < 1 || qty > static_cast<double>(limits.max_qty)) return OrderFault::kQty;
  return OrderFault::kNone;
}

}  // namespace quorvel::gateway
