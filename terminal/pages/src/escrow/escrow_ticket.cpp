// The escrow ticket's rules as pure functions.

#include "pages/escrow/escrow_ticket.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "mainframe/chrome/input_dialog.h"

namespace quorvel::pages {

namespace {

bool SixDigits(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(),
                                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string NormalizeEscrowSymbol(std::string_view code) {
  const std::string trimmed(zov::Trim(code, zov::kBlanks));
  const std::string_view text = trimmed;
  if (text.size() >= 2) {
    const std::string head = zov::AsciiLower(text.substr(0, 2));
    if (head == "sh" || head == "sz") return head + std::string(text.substr(2));
  }
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos && dot != 0 && dot + 1 != text.size()) {
    const std::string suffix = zov::AsciiLower(text.substr(dot + 1));
    if (suffix.rfind("sh", 0) == 0) return "sh" + std::string(text.substr(0, dot));
    if (suffix.rfind("sz", 0) == 0) return "sz" + std::string(text.substr(0, dot));
  }
  if (SixDigits(text)) {
    const char first = text.front();
    if (first == '6' || first == '9' || first == '5') return "sh" + std::string(text);
    if (first == '0' || first == '3' || first == '1') return "sz" + std::string(text);
  }
  return std::string(text);
}

std::optional<int64_t> EscrowFractionQuantity(const EscrowTicketState& ticket, double price) {
  if (ticket.fraction <= 0) return std::nullopt;
  int64_t quantity = 0;
  if (ticket.side == 1) {
    quantity = ticket.sellable / ticket.fraction;
  } else {
    if (price <= 0.0001 || ticket.funds <= 0) return std::nullopt;
    quantity = static_cast<int64_t>(ticket.funds / ticket.fraction / price);
  }
  return std::max<int64_t>(0, quantity / 100 * 100);
}

int64_t StepLotQuantity(int64_t quantity, int delta) {
  return std::max<int64_t>(0, quantity / 100 * 100 + (delta > 0 ? 100 : -100));
}

double StepTicketPrice(double price, int delta) {
  return std::max(0.0, price + (delta > 0 ? 0.01 : -0.01));
}

std::optional<TicketRefusal> CheckEscrowOrder(const EscrowTicketState& ticket, const std::string& code,
                                              double price, int64_t quantity) {
  if (ticket.investor_id <= 0) return TicketRefusal{0, "请先选择远程投资人"};
  if (code.empty()) return TicketRefusal{0, "请输入证券代码，或点击持仓"};
  if (!(price > 0) || quantity < 1) return TicketRefusal{0, "请填写有效的价格和股数"};
  if (quantity % 100 != 0) return TicketRefusal{0, "A股委托股数需为 100 的整数倍"};
  if (ticket.side == 1 && ticket.sellable > 0 && NormalizeEscrowSymbol(ticket.symbol) == code &&
      quantity > ticket.sellable) {
    return TicketRefusal{2, fmt::format("超过可卖股数 {}", ticket.sellable)};
  }
  // Cent amounts compared in whole cents: 1000 × 10.01 is 10010.00, not a hair above it.
  if (ticket.side == 0 && ticket.funds > 0 &&
      std::llround(static_cast<double>(quantity) * price * 100) > std::llround((ticket.funds + 0.01) * 100)) {
    return TicketRefusal{2, "可用资金不足"};
  }
  return std::nullopt;
}

std::string EscrowOrderSubmittedText(bool sell, const std::string& code, double price, int64_t quantity,
                                     int order_id, const std::string& message) {
  std::string text = fmt::format("{} {}  {:.2f} × {}", sell ? "卖出" : "买入", code, price, quantity);
  if (order_id > 0) text += fmt::format("\n订单号 {}", order_id);
  if (!message.empty()) text += "\n" + message;
  return text;
}

}  // namespace quorvel::pages
