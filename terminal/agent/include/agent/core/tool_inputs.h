#pragma once
// Readers of host-tool inputs, labels and small text functions. Pure: a
// missing key, a null or a value of a kind a reader does not accept gives
// its default; nothing raises.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::agent {

int32_t ReadToolStrategyId(const nlohmann::json& input, int32_t default_id);
bool ReadBoolInput(const nlohmann::json& input, const std::string& key, bool default_value);
int32_t ReadIntInput(const nlohmann::json& input, const std::string& key, int32_t default_value);
double ReadDoubleInput(const nlohmann::json& input, const std::string& key, double default_value);
std::vector<std::string> ReadStringListInput(const nlohmann::json& input, const std::string& key);
// The value when it is a text, else the default.
std::string ReadTextInput(const nlohmann::json& input, const std::string& key,
                          const std::string& default_value = {});

// "MKT" for a market order ("mkt", "Mkt", " market " alike), else "LMT": the
// one reading of `order_type` for the question of consent and the order.
std::string ReadOrderTypeInput(const nlohmann::json& input);

std::string SideLabel(int32_t code);
std::string TradingStyleLabel(const std::string& style);
std::string NormalizeKlinePeriod(const std::string& period);
bool ContainsErrorMarker(std::string_view line);
// Wilder's RSI of the last value; 50 with too few values.
double ComputeRsi(const std::vector<double>& closes, int period);
// The text, or its first `limit` bytes (cut back to a code-point boundary)
// followed by "... (truncated)".
std::string TruncateText(const std::string& text, std::size_t limit);
// The length of the longest prefix of at most `limit` bytes that ends on a
// UTF-8 code-point boundary.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);
// Local date of now minus `days` days as "%Y%m%d".
std::string DateDaysAgo(int days, int64_t now_seconds);
std::string DateDaysAgo(int days);

}  // namespace quorvel::agent
