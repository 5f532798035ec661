/*
 * Turns router orders into the texts and row lists that the QMT window shows, and tells whether
 * two order lists would look different. The filters select by status through IsFinalStatus or by
 * comparing the status text, and return copies, leaving the caller's lists untouched. The row
 * builders share DirectionText and NormalizeOrderTime, so both tables show a side and a time in
 * the same way. Nothing is kept between calls apart from constant patterns and month names.
 */
#include "quorvel/gateway/qmt/order_display.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <tuple>

#include "quorvel/gateway/qmt/snapshot_mapping.h"
#include "zov/ascii_text.h"

namespace quorvel::gateway::qmt {

// The tests for 0 and 1 look at the whole number, the others at its low byte. So 0 is a buy, while
// 256, whose low byte is also zero, gets past the first two tests and becomes "—". The zero test
// has to stay ahead of the one on `c`.
DirectionCell DirectionText(int32_t buy_sell) {
  const char c = static_cast<char>(buy_sell & 0xFF);
  if (buy_sell == 0 || c == 'B' || c == 'b') return {"买", DirectionColour::kBuy};
  if (buy_sell == 1 || c == 'S' || c == 's') return {"卖", DirectionColour::kSell};
  if (c == 0) return {kMissingText, DirectionColour::kNone};
  return {std::string(1, c), DirectionColour::kNone};
}

std::string NormalizeOrderTime(const std::string& raw) {
  std::string text(zov::Trim(raw, zov::kBlanksAndLineEnds));
  if (text.empty()) return text;
  const auto dot = text.find('.');
  const auto colon = text.rfind(':');
  // Cuts a fraction of a second, and only when the dot follows the last colon. In
  // "09:30:00.123+08:00" the last colon belongs to the offset, so nothing is cut, neither pattern
  // matches and the text comes back as it was.
  if (dot != std::string::npos && colon != std::string::npos && dot > colon) text = text.substr(0, dot);
  static const std::regex kIso(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}):(\d{2}))?$)");
  static const std::regex kNamed(R"(^(\d{4})-([A-Za-z]{3})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})$)");
  // The matches point into `text`, so it must not be changed while they are in use.
  std::smatch m;
  if (std::regex_match(text, m, kIso)) {
    // The time part is optional in this pattern; a bare "2024-05-06" is returned without one.
    if (m[4].matched)
      return fmt::format("{}-{}-{} {}:{}:{}", m[1].str(), m[2].str(), m[3].str(), m[4].str(), m[5].str(),
                         m[6].str());
    return fmt::format("{}-{}-{}", m[1].str(), m[2].str(), m[3].str());
  }
  if (std::regex_match(text, m, kNamed)) {
    static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string month = zov::AsciiLower(m[2].str());
    for (int i = 0; i < 12; ++i) {
      // "May" is found at index 4 and printed as "05". An unknown month name leaves the loop
      // without a result and reaches the fallback below.
      if (month == kMonths[i]) {
        return fmt::format("{}-{:02d}-{} {}:{}:{}", m[1].str(), i + 1, m[3].str(), m[4].str(), m[5].str(),
                           m[6].str());
      }
    }
  }
  // A form that is not recognised is still shown, trimmed, rather than dropped.
  return text;
}

// The comparison is exact, including case. Any other text, the empty one included, counts as still
// pending.
bool IsFinalStatus(const std::string& status) {
  return status == "Filled" || status == "Canceled" || status == "Rejected";
}

namespace {

auto SortKey(const stQmtOrder& o) {
  return std::make_tuple(o.strategy_id, o.order_id, o.external_id);
}

// Prices may differ by up to 1e-8, everything else has to be equal; a NaN price equals nothing,
// not even itself. A field newly shown in a row has to be added here, or a change in it goes
// unnoticed.
bool SameOrder(const stQmtOrder& a, const stQmtOrder& b) {
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-8; };
  return a.strategy_id == b.strategy_id && a.order_id == b.order_id && a.external_id == b.external_id &&
         a.symbol == b.symbol && a.buy_sell == b.buy_sell && close(a.price, b.price) && a.qty == b.qty &&
         a.order_type == b.order_type && a.qmt_order_id == b.qmt_order_id &&
         a.volume_traded == b.volume_traded && a.volume_total == b.volume_total && a.status == b.status &&
         close(a.trade_price, b.trade_price) && a.trade_qty == b.trade_qty &&
         a.create_time == b.create_time && a.status_msg == b.status_msg;
}

}  // namespace

bool SameOrderLists(const std::vector<stQmtOrder>& a, const std::vector<stQmtOrder>& b) {
  // Besides saving the sort, this keeps the index into the second list within bounds.
  if (a.size() != b.size()) return false;
  auto sorted = [](std::vector<stQmtOrder> list) {
    // Works on copies. Being stable, it keeps orders with the same key in their given order, so
    // two lists that differ in the order of such duplicates count as different.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& x, const auto& y) { return SortKey(x) < SortKey(y); });
    return list;
  };
  const auto x = sorted(a), y = sorted(b);
  for (size_t i = 0; i < x.size(); ++i) {
    if (!SameOrder(x[i], y[i])) return false;
  }
  return true;
}

std::vector<stQmtOrder> FilterOrders(const std::vector<stQmtOrder>& current,
                                     const std::vector<stQmtOrder>& recent, OrderFilter filter) {
  std::vector<stQmtOrder> out;
  auto keep = [filter](const stQmtOrder& o) {
    switch (filter) {
      case OrderFilter::kAll:
        return true;
      case OrderFilter::kPending:
        return !IsFinalStatus(o.status);
      case OrderFilter::kFilled:
        return o.status == "Filled";
      case OrderFilter::kCanceled:
        return o.status == "Canceled" || o.status == "Rejected";
    }
    // Reached for a value outside the enumeration, which then filters nothing.
    return true;
  };
  // Duplicates are not removed: an order present in both lists yields two rows.
  for (const auto* list : {&current, &recent}) {
    for (const auto& o : *list) {
      if (keep(o)) out.push_back(o);
    }
  }
  return out;
}

std::vector<stQmtOrder> PendingOrders(const std::vector<stQmtOrder>& current) {
  std::vector<stQmtOrder> out;
  for (const auto& o : current) {
    if (!IsFinalStatus(o.status)) out.push_back(o);
  }
  return out;
}

std::vector<stQmtOrder> TradeOrders(const std::vector<stQmtOrder>& current,
                                    const std::vector<stQmtOrder>& recent) {
  std::vector<stQmtOrder> out;
  for (const auto* list : {&recent, &current}) {
    for (const auto& o : *list) {
      if (o.status == "Filled") out.push_back(o);
    }
  }
  return out;
}

std::array<std::string, 12> OrderRowCells(const stQmtOrder& o) {
  return {std::to_string(o.strategy_id),
          std::to_string(o.order_id),
          std::to_string(o.external_id),
          o.symbol,
          DirectionText(o.buy_sell).text,
          fmt::format("{:.4f}", o.price),
          std::to_string(o.qty),
          std::to_string(o.volume_traded),
          std::to_string(o.volume_total),
          o.status,
          o.qmt_order_id,
          NormalizeOrderTime(o.create_time)};
}

// Falls back where the trade fields are unset: with trade_price 0 and price 10.5 the cell reads
// "10.5000", and with trade_qty 0 and volume_traded 300 it reads "300". An empty qmt_order_id is
// replaced by order_id. The last cell is "—" in every row.
std::array<std::string, 8> TradeRowCells(const stQmtOrder& o) {
  return {o.qmt_order_id.empty() ? std::to_string(o.order_id) : o.qmt_order_id,
          o.symbol,
          DirectionText(o.buy_sell).text,
          o.order_type.empty() ? kMissingText : o.order_type,
          fmt::format("{:.4f}", o.trade_price > 0 ? o.trade_price : o.price),
          std::to_string(o.trade_qty >= 1 ? o.trade_qty : o.volume_traded),
          NormalizeOrderTime(o.create_time),
          kMissingText};
}

}  // namespace quorvel::gateway::qmt
