#pragma once
// The values of an order every gateway checks before anything leaves for the
// broker: a price that is a number, a quantity within what the broker or the
// contract takes, a symbol of the broker's length without control characters.
// Each gateway answers a fault with its own code and text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::gateway {

struct OrderLimits {
  int64_t max_qty = INT32_MAX;        // the most the broker or the contract takes in one order
  std::size_t max_symbol_bytes = 31;  // the broker's field
};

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
  if (!std::isfinite(price) || price < 0) return OrderFault::kPrice;
  if (!std::isfinite(qty) || qty < 1 || qty > static_cast<double>(limits.max_qty)) return OrderFault::kQty;
  return OrderFault::kNone;
}

}  // namespace quorvel::gateway
