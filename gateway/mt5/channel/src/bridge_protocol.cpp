/*
 * Turns trading requests into JSON command text for the bridge and reads fields back out of JSON
 * objects without throwing on odd types. The command builders all go through one serializer, so
 * every command comes out as a single line that can be framed by a newline. The readers answer
 * with an empty string or zero when a key is absent or its value cannot be used, so a caller
 * cannot tell a missing field from a real zero. The code holds no state and needs no order of
 * calls.
 */
#include "quorvel/gateway/mt5/bridge_protocol.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvel::gateway::mt5 {
namespace {

// Compact output escapes line breaks inside strings, which keeps one command on one line. Invalid
// UTF-8 is replaced instead of making dump throw.
std::string Dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string BuildOrderCommand(bool buy, const std::string& symbol, double volume, double price,
                              const std::string& order_type, int32_t external_id, double stop_loss,
                              double take_profit) {
  return Dump({{"action", buy ? "buy" : "sell"},
               {"external_id", external_id},
               {"order_type", order_type.empty() ? "market" : order_type},
               {"price", price},
               {"sl", stop_loss},
               {"symbol", symbol},
               {"tp", take_profit},
               {"volume", volume}});
}

std::string BuildCloseCommand(const std::string& ticket, double volume, int32_t external_id) {
  return Dump({{"action", "close"}, {"external_id", external_id}, {"ticket", ticket}, {"volume", volume}});
}

std::string BuildCancelCommand(const std::string& ticket, int32_t external_id) {
  return Dump({{"action", "cancel"}, {"external_id", external_id}, {"ticket", ticket}});
}

std::string BuildSubscribeCommand(const std::vector<std::string>& symbols) {
  return Dump({{"action", "subscribe"}, {"symbols", symbols}});
}

// Rounding absorbs binary error: 0.29 * 100 is slightly below 29 and truncation would give 28.
// NaN, infinity and results outside int32 give 0.
int32_t LotsToHundredths(double lots) {
  const double scaled = std::round(lots * 100.0);  // std::round: halves away from zero
  if (!std::isfinite(scaled) || scaled > std::numeric_limits<int32_t>::max() ||
      scaled < std::numeric_limits<int32_t>::min()) {
    return 0;
  }
  return static_cast<int32_t>(scaled);
}

std::string GetJsonString(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  // A string comes back as is and a number as its JSON text, so 12345 and "12345" read the same.
  // Booleans, null and containers give an empty string.
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

double GetJsonDouble(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0.0;
  auto it = object.find(key);
  if (it == object.end()) return 0.0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE) return 0.0;
    return value;
  }
  return 0.0;
}

int32_t GetJsonInt(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) {
    // Integers wrap while floats and strings out of range give 0: 4294967301 becomes 5 here, but
    // the string "4294967301" becomes 0.
    return static_cast<int32_t>(static_cast<uint32_t>(it->get<int64_t>()));  // modulo 2^32
  }
  if (it->is_number_float()) {
    // Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3.
    const double value = std::trunc(it->get<double>());
    if (!std::isfinite(value) || value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min()) {
      return 0;
    }
    return static_cast<int32_t>(value);
  }
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Only a leading number is required: "12abc" gives 12 and "abc" gives 0.
    if (end == text.c_str() || errno == ERANGE || value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min()) {
      return 0;
    }
    return static_cast<int32_t>(value);
  }
  return 0;
}

}  // namespace quorvel::gateway::mt5
