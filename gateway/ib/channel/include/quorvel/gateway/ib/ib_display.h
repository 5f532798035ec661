#pragma once
// What the IB window shows, as plain texts: account cells, order, trade and
// position rows, the order filters, and when a payload changes nothing.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/gateway/ib/ib_records.h"

namespace quorvel::gateway::ib {

inline constexpr const char* kEmptyCell = "—";

// Account grid: 11 columns; tags of columns 0-6.
const std::array<const char*, 11>& AccountGridLabels();
const std::array<const char*, 7>& AccountGridTags();
// The value of a tag read as a number from its start; 0 when missing or not a number.
double ReadAccountValue(const std::map<std::string, std::string>& values, const std::string& tag);
struct AccountCells {
  std::optional<std::array<std::string, 7>> amounts;  // only when the map has entries
  std::string account, currency, updated;             // columns 8, 9, 10
};
AccountCells AccountFundsCells(const std::string& account, const std::map<std::string, std::string>& values);

enum class OrderFilter { kAll, kPending, kFilled, kCanceled };
bool IsTerminalOrderStatus(const std::string& status);
std::vector<stStrategyOrder> FilterOrders(const std::vector<stStrategyOrder>& orders, OrderFilter filter);
std::vector<stStrategyOrder> TradeOrders(const std::vector<stStrategyOrder>& orders);
std::string SideText(char buy_sell);
std::array<std::string, 12> OrderRowCells(const stStrategyOrder& order);
std::array<std::string, 8> TradeRowCells(const stStrategyOrder& order);
// Rows shown in the position list (|position| >= 1e-8), 6 cells each.
std::vector<std::array<std::string, 6>> PositionListRows(const std::vector<IbPositionRow>& rows);

// Sorted by strategy id, then order id.
void SortOrders(std::vector<stStrategyOrder>& orders);
bool SameOrders(const std::vector<stStrategyOrder>& a, const std::vector<stStrategyOrder>& b);
bool SamePositions(const std::vector<IbPositionRow>& a, const std::vector<IbPositionRow>& b);

}  // namespace quorvel::gateway::ib
