// The quick order window's rules as pure functions.

#include "pages/windows/flash_order.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "zov/ascii_text.h"

namespace quorvel::pages {

// Turns a typed stock code into its prefixed form, sizes a quick order from what is available, and
// tells from the status text whether an order can be cancelled. The three functions keep no state
// and do not call each other, so each result depends on the arguments alone.
std::string NormalizeFlashOrderCode(std::string_view code) {
  if (code.empty()) return std::string(code);
  std::string_view text = code;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::string(code);
  auto lower = [](std::string_view part) { return zov::AsciiLower(part); };
  if (text.size() >= 2) {
    const std::string head = lower(text.substr(0, 2));
    if (head == "sh" || head == "sz") return std::string(text);
  }
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < text.size()) {
    const std::string suffix = lower(text.substr(dot + 1));
    // "600519.SH" becomes "sh600519".
    if (suffix.rfind("sh", 0) == 0) return "sh" + std::string(text.substr(0, dot));
    if (suffix.rfind("sz", 0) == 0) return "sz" + std::string(text.substr(0, dot));
  }
  // "000001" becomes "sz000001"; six digits with another first digit come back without a prefix.
  if (text.size() == 6 && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const char first = text.front();
    if (first == '5' || first == '6' || first == '9') return "sh" + std::string(text);
    if (first == '0' || first == '3') return "sz" + std::string(text);
  }
  return std::string(text);
}

FlashOrderAmounts RecalcFlashOrderAmount(int side, double available, int divisor, double price) {
  FlashOrderAmounts result;
  const int n = std::max(divisor, 1);
  if (side == 1) {
    // Here available is a quantity: 1050 with divisor 3 gives 3.5 hundreds, rounded down to 300.
    result.quantity = static_cast<int64_t>(std::floor(available / n / 100)) * 100;
    result.amount = price >= 1e-6 ? static_cast<double>(result.quantity) * price : 0;
    result.percent = available >= 1e-6 && divisor >= 1 ? 100.0 / divisor : 0;
  } else {
    // Here available is money: 10000 with divisor 2 at price 12 gives 400, an amount of 4800 and
    // 48 percent, not 50.
    result.quantity = price >= 1e-6 ? static_cast<int64_t>(std::floor(available / n / price / 100)) * 100 : 0;
    result.amount = static_cast<double>(result.quantity) * price;
    result.percent = available >= 1e-6 ? result.amount / available * 100 : 0;
  }
  return result;
}

bool FlashOrderCancellable(const std::string& status_text) {
  return status_text == "已报" || status_text == "部分成交";
}

}  // namespace quorvel::pages
