#include "quorvel/gateway/mt5/snapshot_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quorvel/gateway/mt5/bridge_protocol.h"
#include "zov/ascii_text.h"

namespace quorvel::gateway::mt5 {
namespace {

using nlohmann::json;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}
bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A fallback key is read when the first gives empty text.
std::string TextOr(const json& object, const char* key, const char* fallback) {
  std::string value = GetJsonString(object, key);
  return value.empty() ? GetJsonString(object, fallback) : value;
}

// ...or a number not above zero.
double PositiveOr(const json& object, const char* key, const char* fallback) {
  const double value = GetJsonDouble(object, key);
  return value > 0 ? value : GetJsonDouble(object, fallback);
}

PositionRow ReadPosition(const json& item) {
  PositionRow row;
  row.ticket = TextOr(item, "ticket", "entrust_no");
  row.symbol = TextOr(item, "symbol", "zqdm");
  row.direction = TextOr(item, "direction", "type");
  row.volume = PositiveOr(item, "volume", "zqsl");
  row.priceOpen = PositiveOr(item, "price_open", "cbjg");
  row.priceCurrent = PositiveOr(item, "price_current", "zxjg");
  row.sl = GetJsonDouble(item, "sl");
  row.tp = GetJsonDouble(item, "tp");
  row.profit = GetJsonDouble(item, "profit");
  if (row.profit == 0) row.profit = GetJsonDouble(item, "ljbk");
  row.swap = GetJsonDouble(item, "swap");
  return row;
}

OrderRow ReadOrder(const json& item) {
  OrderRow row;
  row.ticket = TextOr(item, "ticket", "entrust_no");
  row.symbol = TextOr(item, "symbol", "zqdm");
  row.type = GetJsonString(item, "type");
  row.direction = GetJsonString(item, "direction");
  row.status = GetJsonString(item, "status");
  row.time = GetJsonString(item, "time");
  row.volume = GetJsonDouble(item, "volume");
  row.price = GetJsonDouble(item, "price");
  row.sl = GetJsonDouble(item, "sl");
  row.tp = GetJsonDouble(item, "tp");
  return row;
}

DealRow ReadDeal(const json& item) {
  DealRow row;
  row.ticket = GetJsonString(item, "ticket");
  row.symbol = GetJsonString(item, "symbol");
  row.direction = GetJsonString(item, "direction");
  row.time = GetJsonString(item, "time");
  row.volume = GetJsonDouble(item, "volume");
  row.price = GetJsonDouble(item, "price");
  row.profit = GetJsonDouble(item, "profit");
  return row;
}

const json* ArrayMember(const json& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it != doc.end() && it->is_array() ? &*it : nullptr;
}

// A boolean member; anything else (null, another type) names nothing.
std::optional<bool> BoolMember(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

bool IsBuyLike(const std::string& d) {
  return StartsWith(d, "buy") || Contains(d, "买");
}
bool IsSellLike(const std::string& d) {
  return StartsWith(d, "sell") || Contains(d, "卖");
}

std::string DirectionLabel(const std::string& direction) {
  if (IsBuyLike(direction)) return "买入";
  if (IsSellLike(direction)) return "卖出";
  return direction;
}

std::string OrderTypeLabel(const std::string& type) {
  const std::string lower = zov::AsciiLower(type);
  if (lower.empty() || lower == "buy" || lower == "sell" || lower == "market" || lower == "0" ||
      lower == "1") {
    return "市价";
  }
  if (Contains(lower, "stop_limit")) return "止损限价";
  if (Contains(lower, "stop")) return "止损";
  if (Contains(lower, "limit")) return "限价";
  return type;
}

bool IsTradeDisabledError(const std::string& text) {
  return Contains(text, "10027") || Contains(text, "AutoTrading") || Contains(text, "trade_allowed") ||
         Contains(text, "Algo Trading");
}

std::string PositionsSignature(const std::vector<PositionRow>& positions) {
  std::ostringstream out;
  for (const auto& p : positions) {
    out << p.ticket << '|' << p.symbol << '|' << p.direction << '|' << p.volume << '|' << p.priceOpen << '|'
        << p.sl << '|' << p.tp << ';';
  }
  return out.str();
}

bool IsPendingStatus(const std::string& status) {
  return status.empty() || status == "Pending" || status == "Partial";
}

bool OrderPassesFilter(int filter_id, const std::string& status) {
  switch (filter_id) {
    case kFilterPending:
      return IsPendingStatus(status);
    case kFilterFilled:
      return status == "Filled";
    case kFilterFinished:
      return status == "Canceled" || status == "Rejected" || status == "Expired";
    default:
      return true;
  }
}

std::vector<std::string> PositionCells(const PositionRow& p) {
  return {p.ticket,
          p.symbol,
          DirectionLabel(p.direction),
          FormatFixed(p.volume, 2),
          FormatFixed(p.priceOpen, 5),
          FormatFixed(p.priceCurrent, 5),
          FormatFixed(p.sl, 5),
          FormatFixed(p.tp, 5),
          FormatFixed(p.profit, 2),
          FormatFixed(p.swap, 2)};
}

std::vector<std::string> OrderCells(const OrderRow& o) {
  return {o.ticket,
          o.symbol,
          OrderTypeLabel(o.type),
          DirectionLabel(o.direction),
          FormatFixed(o.volume, 2),
          FormatFixed(o.price, 5),
          FormatFixed(o.sl, 5),
          FormatFixed(o.tp, 5),
          o.status.empty() ? std::string("Pending") : o.status,
          o.time};
}

std::vector<std::string> DealCells(const DealRow& d) {
  return {d.ticket,
          d.symbol,
          DirectionLabel(d.direction),
          FormatFixed(d.volume, 2),
          FormatFixed(d.price, 5),
          FormatFixed(d.profit, 2),
          d.time};
}

std::string BuildTitle(int32_t investor_id, const std::string& account_cell) {
  std::string title = "MT5外汇交易网关";
  if (investor_id > 0) title += "  [" + std::to_string(investor_id) + "]";
  if (!account_cell.empty() && account_cell != "-") title += "  " + account_cell;
  return title;
}

const std::vector<std::string>& AccountCaptions() {
  static const std::vector<std::string> kCaptions = {
      "余额", "净值", "保证金", "可用保证金", "保证金水平%", "浮动盈亏", "币种", "账号", "服务器"};
  return kCaptions;
}

const std::vector<int>& AccountColumnWidths() {
  static const std::vector<int> kWidths = {100, 100, 90, 100, 110, 100, 70, 90, 220};
  return kWidths;
}

BridgeStatusView ApplyBridgeStatus(int32_t state, const std::string& detail, bool& trade_allowed) {
  if (Contains(detail, "trade_allowed=False") || Contains(detail, "trade_allowed=false")) {
    trade_allowed = false;
  } else if (state == 2 && Contains(detail, "trade_allowed=True")) {
    trade_allowed = true;
  } else if (IsTradeDisabledError(detail)) {
    trade_allowed = false;
  }
  BridgeStatusView view;
  switch (state) {
    case 1:
      view.bridge_text = "连接中";
      view.bridge_tone = StatusTone::kConnected;
      break;
    case 2:
      view.bridge_text = ConnectedLabel(trade_allowed);
      view.bridge_tone = trade_allowed ? StatusTone::kConnected : StatusTone::kIdle;
      break;
    case 3:
      view.bridge_text = IsTradeDisabledError(detail) ? "算法交易未开启" : "错误";
      break;
    default:
      view.bridge_text = "未连接";
      break;
  }
  view.quote_text = state == 2 ? "MT5 Tick" : "未连接";
  view.quote_tone = state == 2 ? StatusTone::kConnected : StatusTone::kIdle;
  return view;
}

std::string ConnectedLabel(bool trade_allowed) {
  return trade_allowed ? "已连接" : "已连接(算法交易关闭)";
}

SnapshotChanges Mt5SnapshotModel::Apply(const std::string& text, int filter_id) {
  SnapshotChanges changes;
  last_json_ = text;
  try {
    const json doc = json::parse(text);
    if (const json* account = ArrayMember(doc, "account"); account != nullptr && !account->empty()) {
      const json& a = account->front();
      if (auto allowed = BoolMember(a, "trade_allowed")) changes.trade_allowed = allowed;
      changes.account = true;
      changes.account_cells = {FormatFixed(GetJsonDouble(a, "balance"), 2),
                               FormatFixed(GetJsonDouble(a, "equity"), 2),
                               FormatFixed(GetJsonDouble(a, "margin"), 2),
                               FormatFixed(GetJsonDouble(a, "free_margin"), 2),
                               FormatFixed(GetJsonDouble(a, "margin_level"), 1),
                               FormatFixed(GetJsonDouble(a, "profit"), 2),
                               GetJsonString(a, "currency"),
                               GetJsonString(a, "account_id"),
                               GetJsonString(a, "server")};
    }
    if (auto allowed = BoolMember(doc, "trade_allowed")) changes.trade_allowed = allowed;

    std::vector<PositionRow> positions;
    if (const json* items = ArrayMember(doc, "positions")) {
      positions.reserve(items->size());
      for (const auto& item : *items) positions.push_back(ReadPosition(item));
    }
    std::string signature = PositionsSignature(positions);
    changes.positions_structure = signature != positions_signature_;
    positions_ = std::move(positions);
    positions_signature_ = std::move(signature);

    std::vector<OrderRow> orders;
    std::ostringstream order_sig;
    if (const json* items = ArrayMember(doc, "orders")) {
      orders.reserve(items->size());
      for (const auto& item : *items) {
        orders.push_back(ReadOrder(item));
        const auto& o = orders.back();
        order_sig << o.ticket << '|' << o.status << '|' << o.volume << '|' << o.price << '|' << o.time << ';';
      }
    }
    if (order_sig.str() != orders_signature_ || filter_id != order_filter_shown_) {
      orders_ = std::move(orders);
      orders_signature_ = order_sig.str();
      order_filter_shown_ = filter_id;
      changes.orders = true;
    }

    std::vector<DealRow> deals;
    std::ostringstream deal_sig;
    if (const json* items = ArrayMember(doc, "deals")) {
      deals.reserve(items->size());
      for (const auto& item : *items) {
        deals.push_back(ReadDeal(item));
        const auto& d = deals.back();
        deal_sig << d.ticket << '|' << d.profit << '|' << d.time << ';';
      }
    }
    if (deal_sig.str() != deals_signature_) {
      deals_ = std::move(deals);
      deals_signature_ = deal_sig.str();
      changes.deals = true;
    }
  } catch (const std::exception& error) {
    changes.error = error.what();
  }
  return changes;
}

void TickTable::Store(const TickEntry& tick) {
  std::lock_guard lock(mutex_);
  ticks_[tick.symbol] = tick;
}

std::optional<TickEntry> TickTable::Find(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  auto it = ticks_.find(symbol);
  if (it == ticks_.end()) return std::nullopt;
  return it->second;
}

bool RepricePositions(std::vector<PositionRow>& positions, const TickEntry& tick) {
  if (!tick.hasBid || !tick.hasAsk) return false;
  bool moved = false;
  for (auto& p : positions) {
    if (p.symbol != tick.symbol) continue;
    const bool long_side = Contains(p.direction, "买") || p.direction == "buy";
    const double price = long_side ? tick.bid : tick.ask;
    if (std::fabs(price - p.priceCurrent) > 1e-9) {
      p.priceCurrent = price;
      moved = true;
    }
  }
  return moved;
}

double LookupOrderPrice(const TickTable& ticks, const std::string& symbol, bool buy, double fallback) {
  const auto tick = ticks.Find(symbol);
  if (!tick) return fallback;
  if (buy) return tick->hasAsk ? tick->ask : tick->last;
  return tick->hasBid ? tick->bid : tick->last;
}

bool BuildManualOrder(int volume_input, int price_choice, double price_input, ManualOrder& order) {
  if (volume_input <= 0) return false;
  order.volume = volume_input / 100.0;
  // Only "限价" rests at a price; "最新价", "对手价" and "市价" trade at the market.
  if (price_choice == 2) {
    order.order_type = "limit";
    order.price = price_input;
  } else {
    order.order_type = "market";
    order.price = 0;
  }
  return true;
}

std::string CloseAllConfirmText(const std::vector<PositionRow>& positions) {
  std::string list;
  double total = 0;
  char line[512];
  for (size_t i = 0; i < positions.size(); ++i) {
    const auto& p = positions[i];
    total += p.volume;
    if (i >= 8) continue;
    std::snprintf(line, sizeof line, "  %s  %s  %.2f手  ticket=%s\n", p.symbol.c_str(),
                  DirectionLabel(p.direction).c_str(), p.volume, p.ticket.c_str());
    list += line;
  }
  if (positions.size() > 8) {
    std::snprintf(line, sizeof line, "  … 另有 %zu 笔\n", positions.size() - 8);
    list += line;
  }
  std::snprintf(line, sizeof line, "将对 %zu 笔持仓发起市价平仓，合计约 %.2f 手：\n\n", positions.size(),
                total);
  return line + list + "\n是否确认一键全平？";
}

}  // namespace quorvel::gateway::mt5
