/*
 * Turns loosely typed JSON tool arguments into typed C++ values, and supplies the labels, dates,
 * RSI and text cuts that go with them. The keyed readers fetch their value through ValueOf, so a
 * missing key, a JSON null and an input that is not an object end the same way: in the caller's
 * default, an empty list or, for the order type, LMT. A value of an unusable type is handled
 * likewise instead of throwing. Nothing here keeps state between calls.
 */
#include "agent/core/tool_inputs.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "zov/ascii_text.h"
#include "zov/time_text.h"

namespace quorvel::agent {
namespace {

// The returned pointer refers into input, so input must outlive its use.
const nlohmann::json* ValueOf(const nlohmann::json& input, const std::string& key) {
  if (!input.is_object()) return nullptr;
  auto it = input.find(key);
  if (it == input.end() || it->is_null()) return nullptr;
  return &*it;
}

// Leading blanks, a sign and decimal digits, as strtol reads them; nullopt
// when no digit follows or the number is out of the 32-bit range.
std::optional<int32_t> ParseLeadingInt(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number. Text after the digits is ignored: "12abc" gives 12, "abc"
  // leaves end at begin and gives nullopt.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return std::nullopt;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

bool IsUtf8Continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

// Floats and booleans give default_id; ReadIntInput, by contrast, truncates floats.
int32_t ReadToolStrategyId(const nlohmann::json& input, int32_t default_id) {
  const nlohmann::json* v = ValueOf(input, "strategy_id");
  if (!v) return default_id;
  if (v->is_number_integer()) {
    const long long n =
        v->is_number_unsigned() ? static_cast<long long>(v->get<unsigned long long>()) : v->get<long long>();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return default_id;
    return static_cast<int32_t>(n);
  }
  if (v->is_string()) return ParseLeadingInt(v->get<std::string>()).value_or(default_id);
  return default_id;
}

// Numbers count as true when nonzero, but only integers; a float such as 1.0 gives the default.
// The strings must match exactly, so "TRUE" also gives the default.
bool ReadBoolInput(const nlohmann::json& input, const std::string& key, bool default_value) {
  const nlohmann::json* v = ValueOf(input, key);
  if (!v) return default_value;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_unsigned()) return v->get<unsigned long long>() != 0;
  if (v->is_number_integer()) return v->get<long long>() != 0;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    if (s == "1" || s == "true" || s == "True" || s == "yes") return true;
    if (s == "0" || s == "false" || s == "False" || s == "no") return false;
  }
  return default_value;
}

int32_t ReadIntInput(const nlohmann::json& input, const std::string& key, int32_t default_value) {
  const nlohmann::json* v = ValueOf(input, key);
  if (!v) return default_value;
  if (v->is_number_unsigned()) return static_cast<int32_t>(v->get<unsigned long long>());
  if (v->is_number_integer()) return static_cast<int32_t>(v->get<long long>());
  if (v->is_number_float()) {
    // Floats are cut toward zero and then clamped, since casting a double outside the int32 range
    // is undefined: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d)) return default_value;
    if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
  }
  if (v->is_string()) return ParseLeadingInt(v->get<std::string>()).value_or(default_value);
  return default_value;
}

// Numeric strings are not parsed here, unlike in ReadIntInput: "1.5" gives the default.
double ReadDoubleInput(const nlohmann::json& input, const std::string& key, double default_value) {
  const nlohmann::json* v = ValueOf(input, key);
  if (!v || !v->is_number()) return default_value;
  return v->get<double>();
}

// Empty strings and elements that are not strings are skipped; the rest keep their order and
// duplicates.
std::vector<std::string> ReadStringListInput(const nlohmann::json& input, const std::string& key) {
  std::vector<std::string> out;
  const nlohmann::json* v = ValueOf(input, key);
  if (!v || !v->is_array()) return out;
  for (const auto& element : *v) {
    if (element.is_string() && !element.get_ref<const std::string&>().empty())
      out.push_back(element.get<std::string>());
  }
  return out;
}

// An empty string that is present is returned as it is; the default stands in only for a missing
// value or one of another type.
std::string ReadTextInput(const nlohmann::json& input, const std::string& key,
                          const std::string& default_value) {
  const nlohmann::json* v = ValueOf(input, key);
  if (!v || !v->is_string()) return default_value;
  return v->get<std::string>();
}

// Whitespace is dropped anywhere in the text, so " m kt" still becomes MKT. Whatever is not a
// market order, absent input included, becomes LMT.
std::string ReadOrderTypeInput(const nlohmann::json& input) {
  std::string type;
  for (char c : ReadTextInput(input, "order_type")) {
    if (!std::isspace(static_cast<unsigned char>(c))) type += c;
  }
  return zov::EqualsIgnoreCase(type, "MKT") || zov::EqualsIgnoreCase(type, "MARKET") ? "MKT" : "LMT";
}

// Accepts both the numeric codes 0 and 1 and the character codes of the letters, for example 66
// for 'B' or 115 for 's'. Other codes come back as decimal text.
std::string SideLabel(int32_t code) {
  if (code == 0 || code == 'B' || code == 'b') return "买/多";
  if (code == 1 || code == 'S' || code == 's') return "卖/空";
  return std::to_string(code);
}

std::string TradingStyleLabel(const std::string& style) {
  if (style == "dip") return "低吸高抛";
  if (style == "trend") return "跟随趋势";
  if (style == "mixed" || style.empty()) return "综合";
  return style;
}

std::string NormalizeKlinePeriod(const std::string& period) {
  static const std::array<const char*, 6> kPeriods = {"1m", "5m", "15m", "30m", "60m", "1d"};
  for (const char* p : kPeriods) {
    if (period == p) return period;
  }
  return "1d";
}

// Plain case-sensitive substring search: "Error:" also matches inside "OSError:", while "ERROR:"
// matches nothing.
bool ContainsErrorMarker(std::string_view line) {
  static const std::array<std::string_view, 18> kMarkers = {"Traceback",
                                                            "Error:",
                                                            "Exception",
                                                            "SyntaxError",
                                                            "NameError",
                                                            "TypeError",
                                                            "AttributeError",
                                                            "KeyError",
                                                            "IndexError",
                                                            "ValueError",
                                                            "ImportError",
                                                            "RuntimeError",
                                                            "IndentationError",
                                                            "ZeroDivisionError",
                                                            "failed",
                                                            "失败",
                                                            "错误",
                                                            "异常"};
  for (std::string_view marker : kMarkers) {
    if (line.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// Averages the first n differences, then smooths each later one in with weight 1/n. For closes 10,
// 12, 11, 13 and n = 2, the start is gain 1 and loss 0.5; the last step makes them 1.5 and 0.25,
// so the ratio is 6 and the result about 85.7.
double ComputeRsi(const std::vector<double>& closes, int n) {
  // n differences need n + 1 closes; with fewer, the neutral middle value is returned.
  if (n <= 0 || closes.size() < static_cast<std::size_t>(n) + 1) return 50;
  double gain = 0;
  double loss = 0;
  for (int i = 1; i <= n; ++i) {
    const double d = closes[i] - closes[i - 1];
    if (d > 0) gain += d;
    if (d < 0) loss -= d;
  }
  gain /= n;
  loss /= n;
  for (std::size_t i = static_cast<std::size_t>(n) + 1; i < closes.size(); ++i) {
    const double d = closes[i] - closes[i - 1];
    gain = (gain * (n - 1) + std::max(d, 0.0)) / n;
    loss = (loss * (n - 1) + std::max(-d, 0.0)) / n;
  }
  // With practically no loss the ratio below would divide by zero or blow up, so the upper end of
  // the scale is returned directly.
  if (loss < 1e-12) return 100;
  return 100 - 100 / (1 + gain / loss);
}

// Returns a byte count of at most limit. "买/多" takes 3 + 1 + 3 bytes; with limit 5, byte 5 lies
// inside the last character, so the cut moves back to 4 and keeps "买/".
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  // Step back over continuation bytes so the cut never splits a character.
  while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

// limit covers only the kept text; the 15-byte suffix comes on top of it.
std::string TruncateText(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, Utf8PrefixLength(text, limit)) + "... (truncated)";
}

std::string DateDaysAgo(int days, int64_t now_seconds) {
  int64_t t = now_seconds;
  // Zero and negative day counts both mean today, so the result never lies after now_seconds.
  if (days > 0) t -= static_cast<int64_t>(days) * 86400;
  // The exchange's calendar, which has no daylight saving: a day is 86400 s.
  const std::string text = zov::FormatLocalTime(t, "%Y%m%d");
  // A time that cannot be formatted yields a fixed valid date, so callers still get eight digits.
  return text == zov::kNoTimeText ? "20200101" : text;
}

std::string DateDaysAgo(int days) {
  return DateDaysAgo(days, static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace quorvel::agent
