/*
 * Names the numbered settings and parses their stored text. Both integer parsers share one scanner
 * and differ only in how they answer missing digits or overflow. The strategy functions read and
 * rewrite maps of the form "1:a;2:b" without building a container, and both find their entry
 * through the same search.
 */
#include <app/setting_keys.h>

#include <cctype>
#include <limits>

namespace quorvel::app {
namespace {

// The position in the table is the setting key, so an unused key needs its empty string to keep
// later names in place. A missing entry at the end would be a null pointer.
constexpr const char* kRemarks[kLastSettingKey + 1] = {
    "",
    "login_id",
    "password",
    "auto_login",
    "server_address",
    "login_account_list",
    "run_type",
    "top_menu",
    "zndp_menu",
    "skin_style",
    "livetrading_ktypes",
    "livetrading_split_layout",
    "livetrading_stgylog_visible",
    "livetrading_strategy_id",
    "livetrading_indicators",
    "livetrading_clock_mode",
    "livetrading_order_markers",
    "stockselection_universe_visible",
    "stockselection_handicap_visible",
    "livetrading_mai_params",
    "stockselection_tts_enable",
    "stockselection_tts_speed",
    "watchlist_boards",
    "stockselection_stgylog_visible",
    "market_server_address",
    "update_pending_version",
    "livetrading_openclose_link",
    "backtest_stgylog_visible",
    "python_executable",
    "python_home",
    "backtest_mode",
    "backtest_ticks_per_sec",
    "ticks_server",
    "datacenter_server",
    "backtest_live_tick_replay",
    "chart_ma_params",
    "chart_sub_indicator_params",
    "",  // 37: never used
    "quote_color_style",
    "livetrading_universe_auto_sort",
    "screen_layout_mode",
    "ui_language",
    "last_viewed_symbol",
    "plaintext_servers",
};

struct Digits {
  bool negative = false;
  bool any = false;
  bool overflow = false;
  int64_t value = 0;
};

Digits ScanDigits(std::string_view text) {
  Digits out;
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out.negative = text[pos++] == '-';
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    out.any = true;
    // Stops accumulating once the value exceeds 2^32, so the largest possible result, 42949672969,
    // fits easily in 64 bits however many digits follow.
    if (out.value <= int64_t{1} << 32)
      out.value = out.value * 10 + (text[pos] - '0');
    else
      out.overflow = true;
  }
  if (out.negative) out.value = -out.value;
  if (out.value > std::numeric_limits<int32_t>::max() || out.value < std::numeric_limits<int32_t>::min()) {
    out.overflow = true;
  }
  return out;
}

// Position of the entry of `id` in the map (at the start or after ';').
size_t FindEntry(std::string_view map_text, const std::string& id_colon) {
  // Only the start and the places after ';' are tried, so looking for "1:" in "11:a;1:b" skips
  // position 0 and finds position 5. After a trailing ';' the position equals the length, which
  // substr still accepts.
  size_t pos = 0;
  while (pos <= map_text.size()) {
    if (map_text.substr(pos, id_colon.size()) == id_colon) return pos;
    size_t next = map_text.find(';', pos);
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return std::string_view::npos;
}

}  // namespace

const char* SettingRemark(int key) {
  if (key < kFirstSettingKey || key > kLastSettingKey) return "";
  return kRemarks[key];
}

// Text without digits gives 0 and overflow is clamped: "2147483648" becomes 2147483647.
int32_t ParseLenientInt(std::string_view text) {
  Digits digits = ScanDigits(text);
  if (!digits.any) return 0;
  if (digits.overflow) {
    return digits.negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(digits.value);
}

// Refuses missing digits and overflow. Text after the digits is ignored, as in the lenient form,
// so "12x" gives 12.
std::optional<int32_t> ParseStrictInt(std::string_view text) {
  Digits digits = ScanDigits(text);
  if (!digits.any || digits.overflow) return std::nullopt;
  return static_cast<int32_t>(digits.value);
}

// An entry with nothing after its colon gives an empty string, not nullopt.
std::optional<std::string> GetStrategyMapValue(std::string_view map_text, int64_t strategy_id) {
  std::string id_colon = std::to_string(strategy_id) + ":";
  size_t pos = FindEntry(map_text, id_colon);
  if (pos == std::string_view::npos) return std::nullopt;
  size_t start = pos + id_colon.size();
  size_t end = map_text.find(';', start);
  return std::string(
      map_text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Replaces the entry in place or appends it: setting 1 to c in "1:a;2:b" gives "1:c;2:b". The
// value must not contain ';', which ends an entry.
std::string SetStrategyMapValue(std::string_view map_text, int64_t strategy_id, std::string_view value) {
  std::string id_colon = std::to_string(strategy_id) + ":";
  std::string entry = id_colon + std::string(value);
  size_t pos = FindEntry(map_text, id_colon);
  if (pos == std::string_view::npos) {
    std::string out(map_text);
    if (!out.empty()) out += ';';
    return out + entry;
  }
  size_t end = map_text.find(';', pos);
  std::string out(map_text.substr(0, pos));
  out += entry;
  if (end != std::string_view::npos) out += map_text.substr(end);
  return out;
}

}  // namespace quorvel::app
