#pragma once
// What the SP window shows, without the window: texts, colours and list
// membership of the funds grid, the position list, the order lists and the
// trade lists, the poller's split of the order book and its change test.
// Everything here is plain data, so it is tested without a display.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_text.h"  // OrderStatusText
#include "quorvel/gateway/sp/strategy_center.h"

namespace quorvel::gateway::sp {

// A text colour; `valid` false means "the control's default".
struct SpColour {
  uint8_t r = 0, g = 0, b = 0;
  bool valid = true;
  bool operator==(const SpColour&) const = default;
};
inline constexpr SpColour kNoColour{0, 0, 0, false};
inline constexpr SpColour kBuyColour{253, 72, 71};          // rise
inline constexpr SpColour kSellColour{54, 186, 90};         // fall
inline constexpr SpColour kPositiveAmount{255, 130, 120};   // strong red of the SP build
inline constexpr SpColour kNegativeAmount{120, 235, 210};   // strong green of the SP build
inline constexpr SpColour kHighlightColour{230, 126, 34};   // accent
inline constexpr SpColour kMutedColour{140, 140, 145};      // #8C8C91
inline constexpr SpColour kSecondaryColour{150, 150, 155};  // #96969B

inline constexpr const char* kDash = "—";

// Order filter choices of the all-orders list.
inline constexpr int kFilterAll = 6012;
inline constexpr int kFilterWorking = 6013;
inline constexpr int kFilterFilled = 6014;
inline constexpr int kFilterCancelled = 6015;

// ---- order status rules
bool OrderIsFilled(const stStrategyOrder& order);
bool OrderStatusIsTerminal(int status);
bool OrderIsWorking(const stStrategyOrder& order);
bool OrderIsCancelledOrRejected(const stStrategyOrder& order);
// The poller's rule: filled, or status 3, 4, 5, 6 or 53.
bool OrderIsFinished(const stStrategyOrder& order);

struct SpOrderLists {
  std::vector<stStrategyOrder> working;
  std::vector<stStrategyOrder> finished;
};
// Keeps the engine's order within each list.
SpOrderLists SplitOrders(const std::vector<stStrategyOrder>& orders);
// Same records by (strategy id, order id), compared on the shown fields.
bool OrderListsEqual(const std::vector<stStrategyOrder>& a, const std::vector<stStrategyOrder>& b);
bool PositionRowsEqual(const std::vector<SpPositionRow>& a, const std::vector<SpPositionRow>& b);

// ---- texts
std::string OrderSideText(int32_t code);
std::string OpenCloseText(int32_t code);
std::string PositionSideText(char side);
std::string FormatFundsAmount(bool valid, double amount);
std::string FormatLastPrice(const SpQuoteSnap* quote);
// Buy codes (0, 'B', 'b') buy colour, sell codes (1, 'S', 's') sell colour, else none.
SpColour SideColour(int32_t code);

// The width a column needs: `width`, or more when one of `texts` measured by
// `measure`, plus `padding`, is wider (a figure is never cut).
int FitColumnWidth(int width, const std::vector<std::string>& texts,
                   const std::function<int(const std::string&)>& measure, int padding);

// ---- funds grid
inline constexpr int kFundsColumns = 11;
extern const std::array<const char*, kFundsColumns> kFundsLabels;
extern const std::array<int, kFundsColumns> kFundsColumnWidths;
struct SpFundsRowView {
  std::array<std::string, kFundsColumns> texts;
  SpColour closed_profit_colour = kNoColour;  // column 3
};
SpFundsRowView BuildFundsRow(const SpAccountFundsSnapshot& funds);

// ---- positions
struct SpPositionValue {
  double market_value = 0;
  double profit = 0;
};
SpPositionValue ValuePosition(const SpPositionRow& row, const SpQuoteSnap* quote);
struct SpPositionRowView {
  std::array<std::string, 8> texts;
  SpColour side_colour = kNoColour;    // column 1
  SpColour profit_colour = kNoColour;  // column 7; none: keep the cell's colour
};
SpPositionRowView BuildPositionRow(const SpPositionRow& row, const SpQuoteSnap* quote);

// ---- orders and trades
struct SpListRowView {
  std::vector<std::string> texts;
  int side_column = -1;
  SpColour side_colour = kNoColour;
};
SpListRowView BuildOrderRow(const stStrategyOrder& order);
SpListRowView BuildTradeRow(const stStrategyOrder& order);

struct SpOrderViews {
  std::vector<stStrategyOrder> all;      // after the filter
  std::vector<stStrategyOrder> working;  // working orders of the working vector
  std::vector<stStrategyOrder> trades;   // rows of both trade lists
};
SpOrderViews BuildOrderViews(const std::vector<stStrategyOrder>& working,
                             const std::vector<stStrategyOrder>& finished, int filter);

}  // namespace quorvel::gateway::sp
