#pragma once
// The phone session's capability levels, the tool classes the gate knows and
// the small readers the gate and the confirmation texts share.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::remote {

enum class CapabilityLevel : int32_t { Readonly = 0, Develop = 1, Trade = 2 };

// 0 "readonly", 2 "trade", anything else "develop".
std::string CapabilityName(CapabilityLevel level);
// Exactly "readonly" or "trade" (case-sensitive); anything else is develop.
CapabilityLevel ParseCapability(const std::string& name);
bool HasCapability(CapabilityLevel level, CapabilityLevel required);
// Below 1 gives the default; otherwise clamped to 60..86400.
int ClampGrantTtl(int64_t value, int default_value);

enum class ToolClass { kReadOnly, kDevelop, kTrade, kCapabilityRequest, kNone };
ToolClass ClassifyRemoteTool(const std::string& tool);
// Tools the terminal's own consent rule asks about on a live-trading strategy.
bool NeedsLiveConsent(const std::string& tool);

// A number member, a number written as text, else 0.
double JsonNumberField(const nlohmann::json& object, const std::string& key);
// A number's integer part, cut toward zero; 0 for NaN, held within ±2^53.
int64_t TruncateToInteger(double value);
// A text member, a number as its compact JSON, else empty.
std::string JsonStringField(const nlohmann::json& object, const std::string& key);
std::string SideLabel(const std::string& action);

}  // namespace quorvel::remote
