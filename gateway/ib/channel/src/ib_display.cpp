/*
 * Turns account values, orders and positions into the text cells of display grids, and filters,
 * sorts and compares the lists behind them. The functions keep no state between calls: rows go in
 * as structs and come out as fixed-size arrays of strings, with kEmptyCell where there is nothing
 * to show. Order filtering rests on IsTerminalOrderStatus, and number cells go through Format. The
 * two comparisons work position by position, so both lists must be in the same order, which
 * SortOrders gives for orders.
 */
#include "quorvel/gateway/ib/ib_display.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvel::gateway::ib {

namespace {
// The format must hold exactly one conversion for a double. snprintf cuts the text at 63
// characters, so a huge value is shortened and cannot overrun the buffer.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}
}  // namespace

// The first seven labels stand in the same order as AccountGridTags, so amount i belongs under
// label i; change both together. The last four have no tag.
const std::array<const char*, 11>& AccountGridLabels() {
  static const std::array<const char*, 11> labels = {"净资产",   "现金",       "总市值",  "可用资金",
                                                     "浮动盈亏", "已实现盈亏", "购买力",  "费用",
                                                     "账户",     "币种",       "更新时间"};
  return labels;
}

const std::array<const char*, 7>& AccountGridTags() {
  static const std::array<const char*, 7> tags = {"NetLiquidation", "TotalCashValue", "GrossPositionValue",
                                                  "AvailableFunds", "UnrealizedPnL",  "RealizedPnL",
                                                  "BuyingPower"};
  return tags;
}

// Gives 0 for a tag that is absent, empty, not a number, out of range or not finite, so a caller
// cannot tell these from a real zero. Text after the number is ignored: "12.5 USD" reads as 12.5.
double ReadAccountValue(const std::map<std::string, std::string>& values, const std::string& tag) {
  const auto found = values.find(tag);
  if (found == values.end() || found->second.empty()) return 0;
  const char* begin = found->second.c_str();
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // make a good value read as 0.
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return 0;
  return value;
}

AccountCells AccountFundsCells(const std::string& account, const std::map<std::string, std::string>& values) {
  AccountCells cells;
  // With no values at all the amounts stay unset; once there are some, a tag missing among them
  // shows as "0.00".
  if (!values.empty()) {
    std::array<std::string, 7> amounts;
    for (size_t i = 0; i < amounts.size(); ++i)
      amounts[i] = Format("%.2f", ReadAccountValue(values, AccountGridTags()[i]));
    cells.amounts = amounts;
  }
  cells.account = account.empty() ? kEmptyCell : account;
  cells.currency = "USD";
  cells.updated = kEmptyCell;
  return cells;
}

// The match is exact and case-sensitive, and both spellings of cancelled are accepted.
bool IsTerminalOrderStatus(const std::string& s) {
  return s == "Filled" || s == "Cancelled" || s == "Canceled" || s == "Rejected" || s == "ApiCancelled";
}

std::vector<stStrategyOrder> FilterOrders(const std::vector<stStrategyOrder>& orders, OrderFilter filter) {
  std::vector<stStrategyOrder> out;
  for (const auto& order : orders) {
    const bool terminal = IsTerminalOrderStatus(order.order_status);
    const bool filled = order.order_status == "Filled";
    // Pending, filled and canceled split the list without overlap: an order kept by kAll falls
    // under exactly one of them. "Rejected" is terminal but not filled, so it comes under
    // kCanceled.
    const bool keep = filter == OrderFilter::kAll || (filter == OrderFilter::kPending && !terminal) ||
                      (filter == OrderFilter::kFilled && filled) ||
                      (filter == OrderFilter::kCanceled && terminal && !filled);
    if (keep) out.push_back(order);
  }
  return out;
}

// Goes by the status alone, not by the traded volume.
std::vector<stStrategyOrder> TradeOrders(const std::vector<stStrategyOrder>& orders) {
  return FilterOrders(orders, OrderFilter::kFilled);
}

std::string SideText(char buy_sell) {
  if (buy_sell == 'B' || buy_sell == 'b') return "买";
  if (buy_sell == 'S' || buy_sell == 's') return "卖";
  return kEmptyCell;
}

std::array<std::string, 12> OrderRowCells(const stStrategyOrder& o) {
  return {std::to_string(o.strategy_id),
          std::to_string(o.order_id),
          o.symbol,
          o.sec_type,
          o.exchange,
          SideText(o.buy_sell),
          Format("%.4f", o.price),
          Format("%.0f", o.qty),
          Format("%.0f", o.volume_traded),
          Format("%.0f", o.volume_total),
          o.order_status,
          o.ib_order_id >= 1 ? std::to_string(o.ib_order_id) : kEmptyCell};
}

// Each fill value falls back to the order's own when it is not positive: with trade_price 0 and
// price 10.5 the cell reads "10.5000". An order without an IB id shows its own order id, where
// OrderRowCells shows an empty cell.
std::array<std::string, 8> TradeRowCells(const stStrategyOrder& o) {
  return {o.ib_order_id >= 1 ? std::to_string(o.ib_order_id) : std::to_string(o.order_id),
          o.symbol,
          SideText(o.buy_sell),
          o.sec_type,
          Format("%.4f", o.trade_price > 0 ? o.trade_price : o.price),
          Format("%.0f", o.trade_qty > 0 ? o.trade_qty : o.volume_traded),
          kEmptyCell,
          kEmptyCell};
}

std::vector<std::array<std::string, 6>> PositionListRows(const std::vector<IbPositionRow>& rows) {
  std::vector<std::array<std::string, 6>> out;
  for (const auto& row : rows) {
    // Position is a floating-point number, so a closed one is recognised by a tolerance; fabs
    // keeps short positions, such as -100, in the list.
    if (std::fabs(row.position) < 1e-8) continue;
    out.push_back({row.symbol, row.sec_type, Format("%.0f", row.position), Format("%.4f", row.avg_cost),
                   Format("%.2f", row.market_value), Format("%.2f", row.unrealized_pnl)});
  }
  return out;
}

// Ids compare as numbers, strategy first: 2/5 comes before 2/10, and both before 10/1.
void SortOrders(std::vector<stStrategyOrder>& orders) {
  std::sort(orders.begin(), orders.end(), [](const stStrategyOrder& a, const stStrategyOrder& b) {
    return a.strategy_id != b.strategy_id ? a.strategy_id < b.strategy_id : a.order_id < b.order_id;
  });
}

// Only the ids, the status and the two volumes count; a change of price alone still compares as
// the same.
bool SameOrders(const std::vector<stStrategyOrder>& a, const std::vector<stStrategyOrder>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].strategy_id != b[i].strategy_id || a[i].order_id != b[i].order_id ||
        a[i].order_status != b[i].order_status || a[i].volume_traded != b[i].volume_traded ||
        a[i].volume_total != b[i].volume_total) {
      return false;
    }
  }
  return true;
}

// Compares symbol and size only, and size exactly, without the tolerance PositionListRows uses;
// cost, market value and profit do not count.
bool SamePositions(const std::vector<IbPositionRow>& a, const std::vector<IbPositionRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].symbol != b[i].symbol || a[i].position != b[i].position) return false;
  }
  return true;
}

}  // namespace quorvel::gateway::ib
