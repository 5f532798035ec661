#pragma once
// The quick order window's rules: codes for the trading centre, the ticket's
// quantity, amount and position share from a fraction of what is available,
// and which quick orders may be cancelled.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::pages {

// "600000" → "sh600000", "000001.SZ" → "sz000001"; a code that already
// starts with "sh" or "sz" (any case) comes back trimmed.
std::string NormalizeFlashOrderCode(std::string_view code);

struct FlashOrderAmounts {
  int64_t quantity = 0;  // whole lots of 100
  double amount = 0;
  double percent = 0;
};
// Side 0 buy (available: cash), 1 sell (available: sellable shares); one
// `divisor`-th of it at `price`.
FlashOrderAmounts RecalcFlashOrderAmount(int side, double available, int divisor, double price);

// The statuses a quick order can be cancelled in: "已报" and "部分成交".
bool FlashOrderCancellable(const std::string& status_text);
inline constexpr const char* kFlashOrderNotCancellable = "仅支持撤销状态为「已报」或「部分成交」的委托";
// Shown after the centre took a cancel, until its order list reports the order.
inline constexpr const char* kFlashOrderCancelling = "撤单中";

}  // namespace quorvel::pages
