// The account snapshot's JSON contract.

#include "pages/escrow/account_snapshot.h"

#include <fmt/format.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "zov/time_text.h"

namespace quorvel::pages {

namespace {

using nlohmann::json;

// Thrown by the field readers below and turned into a failed result in ParseAccountSnapshot. The
// readers use it in place of the JSON library's own exceptions so that the message can name the
// offending key.
struct SnapshotTypeError {
  std::string text;
};

// Missing reads as 0; null or a text fails; true and false are 1 and 0.
double Number(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (!it->is_number()) throw SnapshotTypeError{std::string("\"") + key + "\" 不是数值"};
  return it->get<double>();
}

int64_t Integer(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  // Fractions are cut towards zero: 3.9 becomes 3 and -3.9 becomes -3. As in Number, a missing key
  // is 0, while null or text throws.
  if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
  throw SnapshotTypeError{std::string("\"") + key + "\" 不是整数"};
}

std::string Text(const json& object, const char* key) {
  // A missing key reads as empty text, but a null or a number under that key throws and so fails
  // the whole snapshot.
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_string()) throw SnapshotTypeError{std::string("\"") + key + "\" 不是文本"};
  return it->get<std::string>();
}

const json& ObjectElement(const json& element) {
  // This check is needed because find on a JSON value that is not an object simply reports "not
  // found". Without it, a stray number in an array would become an entry full of zeros and empty
  // texts.
  if (!element.is_object()) throw SnapshotTypeError{"数组元素不是对象"};
  return element;
}

}  // namespace

// The result is all or nothing: one field of the wrong type discards everything read so far. A
// section that is absent or is not an array is skipped without an error.
zov::Result<AccountSnapshot> ParseAccountSnapshot(const std::string& text) {
  try {
    const json root = json::parse(text);
    if (!root.is_object()) return zov::Result<AccountSnapshot>::Fail(1, "根不是对象");
    AccountSnapshot snapshot;
    snapshot.timestamp = Number(root, "timestamp");
    // An absent market, or any text other than "futures", leaves the flag false; a market that is
    // not text fails the parse.
    snapshot.futures = Text(root, "market") == "futures";
    if (auto account = root.find("account");
        account != root.end() && account->is_array() && !account->empty()) {
      // Just the first account is read. Without one, funds is not assigned, which is different
      // from funds that are all zero.
      const json& first = ObjectElement(account->front());
      SnapshotFunds funds;
      funds.balance = Number(first, "m_dBalance");
      funds.available = Number(first, "m_dAvailable");
      funds.instrument_value = Number(first, "m_dInstrumentValue");
      funds.position_profit = Number(first, "m_dPositionProfit");
      funds.frozen_margin = Number(first, "m_dFrozenMargin");
      funds.frozen_cash = Number(first, "m_dFrozenCash");
      funds.init_balance = Number(first, "m_dInitBalance");
      snapshot.funds = funds;
    }
    if (auto positions = root.find("positions"); positions != root.end() && positions->is_array()) {
      // Set before the loop, so an empty array still says that positions were reported, unlike a
      // snapshot that has no positions array.
      snapshot.has_positions = true;
      for (const json& element : *positions) {
        const json& item = ObjectElement(element);
        SnapshotPosition position;
        position.symbol = Text(item, "m_strInstrumentID");
        position.name = Text(item, "m_strInstrumentName");
        position.direction = Text(item, "m_strDirection");
        position.volume = Integer(item, "m_nVolume");
        position.can_use = Integer(item, "m_nCanUseVolume");
        position.last_price = Number(item, "m_dLastPrice");
        position.market_value = Number(item, "m_dMarketValue");
        position.profit = Number(item, "m_dPositionProfit");
        position.profit_rate = Number(item, "m_dProfitRate");
        snapshot.positions.push_back(std::move(position));
      }
    }
    if (auto orders = root.find("orders"); orders != root.end() && orders->is_array()) {
      for (const json& element : *orders) {
        const json& item = ObjectElement(element);
        SnapshotOrder order;
        order.symbol = Text(item, "m_strInstrumentID");
        order.name = Text(item, "m_strInstrumentName");
        // The order's direction is a number, while a position's direction above is text, so the
        // two cannot be compared directly.
        order.direction = Integer(item, "m_nDirection");
        order.side_text = Text(item, "m_strSideText");
        order.limit_price = Number(item, "m_dLimitPrice");
        order.volume_total = Integer(item, "m_nVolumeTotal");
        order.volume_traded = Integer(item, "m_nVolumeTraded");
        order.status = Integer(item, "m_nOrderStatus");
        order.insert_date = Text(item, "m_strInsertDate");
        order.insert_time = Text(item, "m_strInsertTime");
        snapshot.orders.push_back(std::move(order));
      }
    }
    return snapshot;
  } catch (const json::exception& error) {
    return zov::Result<AccountSnapshot>::Fail(1, error.what());
  } catch (const SnapshotTypeError& error) {
    return zov::Result<AccountSnapshot>::Fail(1, error.text);
  }
}

std::string SnapshotOrderStatusText(int64_t status) {
  // The status is a character code, not a digit: 53 is '5' and means fully traded, while a plain 5
  // falls through to "--". The colon is the character that follows '9' in ASCII, code 58.
  switch (status) {
    case '0':
      return "未报";
    case '1':
      return "待报";
    case '2':
    case '3':
      return "已报";
    case '4':
    case '7':
      return "部分成交";
    case '5':
    case '8':
      return "全部成交";
    case '6':
      return "已撤";
    case '9':
      return "废单";
    case ':':
      return "拒单";
    default:
      return "--";
  }
}

std::string FormatOrderInsertTime(const std::string& date, const std::string& time) {
  // Fixed positions are cut out, so a time of "093005" becomes "09:30:05", and characters beyond
  // the sixth are dropped. If either text is too short, both are joined unformatted with a space,
  // and two empty ones give "--".
  if (date.size() >= 8 && time.size() >= 6) {
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " + time.substr(0, 2) +
           ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
  }
  if (!date.empty() || !time.empty()) return date + " " + time;
  return "--";
}

std::string LocalTimeText(double seconds) {
  // The cast drops the fraction of a second.
  return zov::FormatLocalDateTime(static_cast<int64_t>(seconds));
}

}  // namespace quorvel::pages
