/*
 * Builds the JSON lines that ask for an order or a cancel, maps status texts to codes, and
 * maintains the order track, one JSON object whose member names are external ids. The track grows
 * in two ways: MergeOrderTrackEntry parses the whole document and updates an entry inside it,
 * while AppendOrderTrackEntry splices a new member into the text without parsing. Both fill the
 * member through TrackEntry. The functions hold no state, so reading and storing the document is
 * left to the caller.
 */
#include "quorvel/gateway/router_core/trade_signal.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "quorvel/gateway/router_core/stock_code.h"
#include "zov/time_text.h"

namespace quorvel::gateway::router_core {

// Only 'B' and 'b' give "buy"; other values give "sell". Likewise only "MKT" and "market" give a
// market order, so an empty type ends as "limit". An open_close of 0 is sent as "O".
std::string BuildOrderSignal(const stQmtOrder& order) {
  const std::string type = order.order_type.empty() ? "LMT" : order.order_type;
  const char open_close = order.open_close == 0 ? 'O' : static_cast<char>(order.open_close);
  nlohmann::json signal = {
      {"action", (order.buy_sell == 'B' || order.buy_sell == 'b') ? "buy" : "sell"},
      {"external_id", order.external_id},
      {"open_close", std::string(1, open_close)},
      {"order_type", (type == "MKT" || type == "market") ? "market" : "limit"},
      {"price", order.price},
      {"quantity", order.qty},
      {"remark",
       "strategy_id=" + std::to_string(order.strategy_id) + ", order_id=" + std::to_string(order.order_id)},
      {"symbol", NormalizeSignalSymbol(order.symbol)},
  };
  // The replace handler puts U+FFFD where bytes are not valid UTF-8; the default handler would
  // throw. Members come out sorted by name, which exact comparisons of this text rely on.
  return signal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string BuildCancelSignal(int32_t external_id, const std::string& qmt_order_id) {
  nlohmann::json signal = {{"action", "cancel"}, {"external_id", external_id}};
  if (!qmt_order_id.empty()) signal["qmt_order_id"] = qmt_order_id;
  return signal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A text not listed gives 0, for example "CancelFailed".
int32_t OrderStatusCode(const std::string& status) {
  if (status == "Submitted" || status == "Queued" || status == "Pending") return 1;
  if (status == "Partial") return 2;
  if (status == "Filled") return 3;
  if (status == "Canceling") return 4;
  if (status == "Canceled") return 5;
  if (status == "Rejected" || status == "Failed") return 6;
  return 0;
}

// These are the texts that OrderStatusCode maps to 3, 5 and 6, so the two lists must change
// together.
bool IsFinishingStatus(const std::string& status) {
  return status == "Filled" || status == "Canceled" || status == "Rejected" || status == "Failed";
}

std::string FormatCreateTime(std::chrono::system_clock::time_point when) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1'000'000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // The exchange's clock, as every shown time: the order lists show this text.
  std::string out = zov::FormatLocalTime(static_cast<int64_t>(seconds), "%Y-%b-%d %H:%M:%S");
  // Whole seconds get no fraction. The padding keeps leading zeros: 42 microseconds read
  // ".000042", not ".42".
  if (micros != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof(fraction), ".%06lld",
                  static_cast<long long>(micros < 0 ? micros + 1'000'000 : micros));
    out += fraction;
  }
  return out;
}

// The text after the last colon picks the key: "qmt:reports:8881" gives "ruze:order_track:8881".
// With no colon, or nothing after it, the key has no suffix.
std::string MakeOrderTrackKey(const std::string& report_channel) {
  const size_t colon = report_channel.rfind(':');
  if (colon == std::string::npos || colon + 1 == report_channel.size()) return "ruze:order_track";
  return "ruze:order_track:" + report_channel.substr(colon + 1);
}

namespace {

// Writes over an earlier entry, so members not named here survive. An empty qmt_order_id or status
// leaves the stored value alone.
nlohmann::json TrackEntry(nlohmann::json entry, const stQmtOrder& order) {
  if (!entry.is_object()) entry = nlohmann::json::object();
  entry["strategy_id"] = order.strategy_id;
  entry["order_id"] = order.order_id;
  entry["symbol"] = order.symbol;
  entry["quantity"] = order.qty;
  entry["price"] = order.price;
  entry["direction"] = (order.buy_sell == 'B' || order.buy_sell == 'b') ? "买入" : "卖出";
  if (!order.qmt_order_id.empty()) entry["wtbh"] = order.qmt_order_id;
  if (!order.status.empty()) entry["last_published_status"] = order.status;
  return entry;
}

std::string Dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

zov::Result<std::string> MergeOrderTrackEntry(const std::string& stored, const stQmtOrder& order) {
  nlohmann::json track = nlohmann::json::object();
  if (!stored.empty()) {
    // With exceptions off, bad text yields a discarded value. Failing on it, instead of starting a
    // new object, leaves the caller free to keep what was stored.
    track = nlohmann::json::parse(stored, nullptr, false);
    if (track.is_discarded() || !track.is_object()) {
      return zov::Result<std::string>::Fail(1, "stored order track is not a JSON object");
    }
  }
  const std::string name = std::to_string(order.external_id);
  nlohmann::json entry = track.contains(name) ? track[name] : nlohmann::json::object();
  track[name] = TrackEntry(std::move(entry), order);
  return Dump(track);
}

// Expects compact text, as Dump writes it, and checks only the outer braces. An id already present
// gives nullopt, because a second member of the same name would make the document ambiguous.
std::optional<std::string> AppendOrderTrackEntry(const std::string& document, const stQmtOrder& order) {
  if (document.size() < 2 || document.front() != '{' || document.back() != '}') return std::nullopt;
  const std::string key = "\"" + std::to_string(order.external_id) + "\":";
  // A member name follows "{" or ","; inside a value the quote would be escaped.
  if (document.find("{" + key) != std::string::npos || document.find("," + key) != std::string::npos)
    return std::nullopt;
  std::string out = document.substr(0, document.size() - 1);
  // "{}" has size 2 and takes no comma; {"1":{...}} does, and becomes {"1":{...},"2":{...}} for
  // external id 2.
  if (document.size() > 2) out += ',';
  out += key;
  out += Dump(TrackEntry(nlohmann::json::object(), order));
  out += '}';
  return out;
}

}  // namespace quorvel::gateway::router_core
