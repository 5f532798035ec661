#pragma once
// The trade-escrow page's stock order ticket: codes written as the trading
// centre expects them, quantities in whole lots of 100 shares, and the checks
// an order passes before it is sent for the selected investor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::pages {

// The ticket's part of the escrow page's state.
struct EscrowTicketState {
  int32_t investor_id = 0;  // the investor orders go to; 0: none selected
  int side = 0;             // 0 buy, 1 sell
  int fraction = 6;         // one n-th of what is available, 1 to 6
  std::string symbol;       // the position row last picked
  int64_t sellable = 0;     // of that symbol, from the last snapshot
  double funds = 0;         // available funds of the last snapshot
};

// "SH600000 " → "sh600000", "600000.SH" → "sh600000", "000001.SZ" →
// "sz000001", "300750" → "sz300750"; other texts come back trimmed.
std::string NormalizeEscrowSymbol(std::string_view code);

// The quantity one n-th of the sellable shares (sell) or of the funds at the
// price (buy) buys, in whole lots; none when a buy has no price or no funds.
std::optional<int64_t> EscrowFractionQuantity(const EscrowTicketState& ticket, double price);
// The quantity's lots stepped by one (delta +1 or -1), never below 0.
int64_t StepLotQuantity(int64_t quantity, int delta);
// The price stepped by 0.01, never below 0.
double StepTicketPrice(double price, int delta);

// Why an order may not be sent: a toast kind (0 notice, 2 failure) and text.
struct TicketRefusal {
  int kind = 0;
  std::string text;
};
// Checks of a submission with the trimmed, normalised code; none when it may go.
std::optional<TicketRefusal> CheckEscrowOrder(const EscrowTicketState& ticket, const std::string& code,
                                              double price, int64_t quantity);
// The success toast's text.
std::string EscrowOrderSubmittedText(bool sell, const std::string& code, double price, int64_t quantity,
                                     int order_id, const std::string& message);

}  // namespace quorvel::pages
