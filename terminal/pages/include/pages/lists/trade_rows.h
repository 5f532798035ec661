#pragma once
// The rows of the trade lists: orders, closed positions, positions and open
// holds. The order and closed-position builders are shared by the paper and
// live pages, their history tabs and the backtest page; the figures behind
// the tick-driven cells are pure functions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/order_records.h"
#include "net/service_records.h"
#include "pages/theme/page_palette.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
class CLabelUI;
class CListHBoxElementUI;
}  // namespace zov::uikit

namespace quorvel::pages {

inline constexpr int kTradeRowHeight = 30;

// What a trade row looks up about a symbol.
struct SymbolLookups {
  // Decimals of the symbol's prices; below 0 when the instrument map lacks it.
  std::function<int(const std::string& symbol)> price_digits;
  // Display name (UTF-8), "-" when unknown.
  std::function<std::string(const std::string& symbol)> symbol_name;
  // Contract multiplier of the futures reference data; 0 when unknown.
  std::function<int(const std::string& symbol)> contract_multiplier;
};

// The instrument map of start-up and the reference-data store.
SymbolLookups ProcessSymbolLookups();

// The display name of a symbol from the reference data: market symbols,
// then A-shares, each also under "600000.SH" → "sh600000"; "-" when unknown.
std::string LookupSymbolName(const std::string& symbol);

// A universe row as its list shows it: every cell keeps its width (one
// without a width at least kUniverseCellMinWidth), the list scrolls sideways
// while the row is wider, and a text wider than its cell ends in "…" (the
// whole text shows as the cell's tooltip).
inline constexpr int kUniverseCellMinWidth = 70;
void FitUniverseRow(zov::uikit::CListUI& list, zov::uikit::CListHBoxElementUI& row);

// Price text with the symbol's decimals (2 when unknown).
std::string FormatFixedDecimals(const SymbolLookups& lookups, const std::string& symbol, double value);
std::string FormatPrice(double value, int digits);

// ---- orders
// "未成交" … "废单" for statuses 1-6, else empty.
std::string OrderStatusText(int32_t status);
// Filters 0 all, 1 pending, 2 filled, 3 cancelled, 4 others; any other value: all.
bool OrderPassesFilter(int32_t status, int filter);
// volume − traded, at least 0.
int32_t OrderRemainingVolume(const Py_StrategyOrder& order);
// The remaining volume of a cancelled order (status 5), else 0.
int32_t OrderCancelledVolume(const Py_StrategyOrder& order);
// The submit-time text; "--" or empty with a known time: the time as UTC text.
std::string OrderTimeText(const Py_StrategyOrder& order);
// Remark when the order carries one, else the status message.
std::string OrderReasonText(const Py_StrategyOrder& order);
// "开仓", "平仓" or empty.
std::string OpenCloseText(const std::string& openclose);
// Display code and name of an order or closed position.
std::string DisplayCode(const std::string& symbol, const std::string& exchange);
std::string DisplayName(const SymbolLookups& lookups, const std::string& code, const std::string& symbol);

// ---- tick-driven figures
// The record's own multiplier when above 0, else the futures reference's,
// else 1.
int32_t ContractMultiplier(const SymbolLookups& lookups, const std::string& symbol, int32_t own);
// Floating P/L of a position at a price (0 without a position).
double ComputePositionPnl(const T_Position* position, double price, int32_t multiplier);

// The texts and sign of a floating P/L cell and its ratio cell; "--" and
// sign 0 without a price above 1e-6.
struct PnlCells {
  std::string pnl;
  std::string ratio;
  int sign = 0;  // 1 rise, -1 fall, 0 text colour
};
PnlCells PositionPnlCells(const T_Position& position, int32_t multiplier, double last_price);
PnlCells OpenHoldPnlCells(const OpenHoldInfo& hold, int32_t multiplier, double last_price);
uint32_t SignColor(const PagePalette& palette, int sign);

// ---- rows
// One order row of fourteen cells appended to the list (scroll follows);
// a null list builds nothing.
void FillOrderRows(zov::uikit::CListUI* list, const Py_StrategyOrder& order, const SymbolLookups& lookups,
                   const PagePalette& palette);
// One closed-position row of eleven cells.
void FillClosePositionRows(zov::uikit::CListUI* list, const T_Hold& hold, const SymbolLookups& lookups,
                           const PagePalette& palette);

// The cells of a position row that ticks rewrite.
struct PositionRowCells {
  double used_margin = 0;
  zov::uikit::CLabelUI* pnl = nullptr;
  zov::uikit::CLabelUI* ratio = nullptr;
};
zov::uikit::CListHBoxElementUI* BuildPositionRow(const T_Position& position, const SymbolLookups& lookups,
                                                 const PagePalette& palette, PositionRowCells& cells);

struct OpenHoldRowCells {
  zov::uikit::CLabelUI* last = nullptr;
  zov::uikit::CLabelUI* pnl = nullptr;
  zov::uikit::CLabelUI* ratio = nullptr;
};
// `prefix`: "pt." or "lt." of the close button's name.
zov::uikit::CListHBoxElementUI* BuildOpenHoldRow(const OpenHoldInfo& hold, const std::string& prefix,
                                                 const SymbolLookups& lookups, const PagePalette& palette,
                                                 OpenHoldRowCells& cells);

// "YYYY-MM-DD" of the local date of a time (seconds).
std::string LocalDateText(int64_t seconds);

// "3笔"; in English the bare count for "次" and "笔", "5d" for "天".
std::string FormatCountUnitText(int count, std::string_view unit);

// Appends a built row; the list's scroll range grows by one row and the
// position follows to the end.
void AppendTradeRow(zov::uikit::CListUI* list, zov::uikit::CControlUI* row);

}  // namespace quorvel::pages
