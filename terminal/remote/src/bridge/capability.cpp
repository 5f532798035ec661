/*
 * Holds the rules of the phone's permission levels and the lenient readers for JSON written by the
 * model. The gate sorts a tool into a class by fixed name lists, compares that class with the
 * level in force, and reads the call's fields through the helpers at the end. The functions keep
 * no state and do not throw on a missing or mistyped field, but return zero or an empty string.
 */
#include "remote/bridge/capability.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quorvel::remote {
namespace {

// Tools listed here run without a question at every level. A name in none of the three lists is
// refused.
constexpr std::array<std::string_view, 17> kReadOnlyRemoteTools = {
    "list_strategies",         "get_terminal_context",   "get_trader_binding",  "get_workspace_info",
    "get_strategy_code",       "get_backtest_results",   "get_trade_details",   "get_strategy_logs",
    "get_strategy_notices",    "get_strategy_positions", "get_strategy_orders", "get_strategy_pnl_overview",
    "get_strategy_closed_pnl", "get_strategy_universe",  "get_universe_quotes", "get_symbol_klines",
    "analyze_indicators"};
constexpr std::array<std::string_view, 9> kDevelopRemoteTools = {
    "modify_strategy_code",     "run_backtest",    "save_strategy_version",
    "restore_strategy_version", "start_strategy",  "stop_strategy",
    "create_strategy",          "delete_strategy", "update_strategy_universe"};
constexpr std::array<std::string_view, 3> kTradeRemoteTools = {"set_order_window", "place_strategy_order",
                                                               "cancel_strategy_order"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::string CapabilityName(CapabilityLevel level) {
  // Switching on the number sends a value outside the enum to the default, "develop".
  switch (static_cast<int32_t>(level)) {
    case 0:
      return "readonly";
    case 2:
      return "trade";
    default:
      return "develop";
  }
}

// Unknown names become Develop, so a caller that must reject them checks the name first, as
// DecideToolGate does.
CapabilityLevel ParseCapability(const std::string& name) {
  if (name == "readonly") return CapabilityLevel::Readonly;
  if (name == "trade") return CapabilityLevel::Trade;
  return CapabilityLevel::Develop;
}

bool HasCapability(CapabilityLevel level, CapabilityLevel required) {
  if (required == CapabilityLevel::Readonly) return true;
  if (required == CapabilityLevel::Trade) return level == CapabilityLevel::Trade;
  return level == CapabilityLevel::Develop || level == CapabilityLevel::Trade;
}

// Values below 1 mean "not given" and take the default, which is not clamped. 45 becomes 60, and
// 3600 stays.
int ClampGrantTtl(int64_t value, int default_value) {
  if (value < 1) return default_value;
  return static_cast<int>(std::clamp<int64_t>(value, 60, 86400));
}

ToolClass ClassifyRemoteTool(const std::string& tool) {
  if (tool == "request_capability") return ToolClass::kCapabilityRequest;
  if (Contains(kReadOnlyRemoteTools, tool)) return ToolClass::kReadOnly;
  if (Contains(kDevelopRemoteTools, tool)) return ToolClass::kDevelop;
  if (Contains(kTradeRemoteTools, tool)) return ToolClass::kTrade;
  return ToolClass::kNone;
}

// These tools are asked about only when the strategy is live; delete_strategy is absent because
// the gate asks about it in any case.
bool NeedsLiveConsent(const std::string& tool) {
  return tool == "start_strategy" || tool == "stop_strategy" || tool == "modify_strategy_code" ||
         tool == "restore_strategy_version" || tool == "update_strategy_universe";
}

// Models sometimes send numbers as strings. strtod reads the leading number, so "12abc" gives 12
// and "abc" gives 0.
double JsonNumberField(const nlohmann::json& object, const std::string& key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0 : value;
  }
  return 0;
}

int64_t TruncateToInteger(double value) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53: every integer below is exact
  if (std::isnan(value)) return 0;
  // Clamped before the cast, since converting a double outside the range of int64_t is undefined.
  // The fraction is cut towards zero: 3.9 gives 3 and -3.9 gives -3.
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

std::string JsonStringField(const nlohmann::json& object, const std::string& key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A number is returned as its JSON text, so a symbol sent as 600000 without quotes still reads
  // as "600000".
  if (it->is_number()) return it->dump();
  return {};
}

std::string SideLabel(const std::string& action) {
  if (action == "buy_open") return "买入开仓";
  if (action == "sell_open") return "卖出开仓";
  if (action == "sell_close") return "卖出平仓";
  if (action == "buy_close") return "买入平仓";
  return action;
}

}  // namespace quorvel::remote
