/*
 * Small helpers for prices, dates, GBK text and exchange rules, without any state of their own.
 */
#include "quorvel/gateway/ctp/core/price_functions.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "zov/ascii_text.h"

namespace quorvel::gateway::ctp {

// Multiplies by ten until the value is whole: 0.05 becomes 0.5, then 5, so 2 decimals; 10 gives 0.
int TickDecimals(double tick) {
  if (tick <= 0) return 0;
  int decimals = 0;
  double value = tick;
  while (decimals < 10 && std::abs(value - std::round(value)) > 0.00000001) {
    value *= 10;
    ++decimals;
  }
  return decimals;
}

double RoundToTick(double price, double tick) {
  if (tick <= 0) return price;
  const double n = std::round(price / tick);
  // Printing and reading back drops the binary residue: 63 ticks of 0.05 come out as 3.15, not
  // 3.1500000000000004.
  return std::strtod(fmt::format("{:.{}f}", n * tick, TickDecimals(tick)).c_str(), nullptr);
}

std::string FormatPrice(double price, double tick) {
  return fmt::format("{:.{}f}", price, TickDecimals(tick));
}

std::string NormalizeDate(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.size() == 8 ? digits : std::string();
}

std::string CutGbk(const std::string& gbk, size_t max_bytes) {
  size_t at = 0;
  while (at < gbk.size()) {
    // In GBK a lead byte from 0x81 up starts a two-byte character, which is kept whole or left
    // out.
    const size_t width = static_cast<unsigned char>(gbk[at]) >= 0x81 ? 2 : 1;
    if (at + width > max_bytes) break;
    at += width;
  }
  return gbk.substr(0, at);
}

std::string Trim(const std::string& text) {
  return std::string(zov::Trim(text, zov::kBlanksAndLineEnds));
}

bool ClosesByOpenDay(const std::string& exchange) {
  return exchange == "SHFE" || exchange == "INE";
}

}  // namespace quorvel::gateway::ctp
