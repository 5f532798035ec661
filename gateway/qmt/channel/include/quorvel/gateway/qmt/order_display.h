#pragma once
// What the QMT window's order and trade lists show: pure rules, testable
// without a display.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/gateway/router_core/qmt_order.h"

namespace quorvel::gateway::qmt {

using router_core::stQmtOrder;

enum class DirectionColour { kNone, kBuy, kSell };
struct DirectionCell {
  std::string text;
  DirectionColour colour = DirectionColour::kNone;
};
// 'B'/'b'/0 "买", 'S'/'s'/1 "卖", another character itself, a zero low byte "—".
DirectionCell DirectionText(int32_t buy_sell);

// "2024-05-06T09:30:00.123" -> "2024-05-06 09:30:00"; "2024-May-06 09:30:00" -> "2024-05-06 09:30:00".
std::string NormalizeOrderTime(const std::string& text);

bool IsFinalStatus(const std::string& status);
// Equal after sorting by (strategy, order, external id): every shown field and the status message.
bool SameOrderLists(const std::vector<stQmtOrder>& a, const std::vector<stQmtOrder>& b);

enum class OrderFilter { kAll, kPending, kFilled, kCanceled };
// Rows of "所有委托单": current orders then recent ones, by the filter.
std::vector<stQmtOrder> FilterOrders(const std::vector<stQmtOrder>& current,
                                     const std::vector<stQmtOrder>& recent, OrderFilter filter);
// Rows of "未成交单".
std::vector<stQmtOrder> PendingOrders(const std::vector<stQmtOrder>& current);
// Rows of the two trade lists: recent filled orders, then current ones.
std::vector<stQmtOrder> TradeOrders(const std::vector<stQmtOrder>& current,
                                    const std::vector<stQmtOrder>& recent);

std::array<std::string, 12> OrderRowCells(const stQmtOrder& order);
std::array<std::string, 8> TradeRowCells(const stQmtOrder& order);

}  // namespace quorvel::gateway::qmt
