#pragma once
// The keys of the settings store, their fixed remarks, and the ways their
// texts are read (flags, integers, per-strategy maps).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::app {

enum SettingKey : int {
  kSettingLoginId = 1,
  kSettingPassword = 2,
  kSettingAutoLogin = 3,
  kSettingServerAddress = 4,
  kSettingLoginAccountList = 5,
  kSettingRunType = 6,
  kSettingTopMenu = 7,
  kSettingZndpMenu = 8,
  kSettingSkinStyle = 9,
  kSettingLiveTradingKtypes = 10,
  kSettingLiveTradingSplitLayout = 11,
  kSettingLiveTradingStgyLogVisible = 12,
  kSettingLiveTradingStrategyId = 13,
  kSettingLiveTradingIndicators = 14,
  kSettingLiveTradingClockMode = 15,
  kSettingLiveTradingOrderMarkers = 16,
  kSettingStockSelectionUniverseVisible = 17,
  kSettingStockSelectionHandicapVisible = 18,
  kSettingLiveTradingMaiParams = 19,
  kSettingStockSelectionTtsEnable = 20,
  kSettingStockSelectionTtsSpeed = 21,
  kSettingWatchlistBoards = 22,
  kSettingStockSelectionStgyLogVisible = 23,
  kSettingMarketServerAddress = 24,
  kSettingUpdatePendingVersion = 25,
  kSettingLiveTradingOpenCloseLink = 26,
  kSettingBacktestStgyLogVisible = 27,
  kSettingPythonExecutable = 28,
  kSettingPythonHome = 29,
  kSettingBacktestMode = 30,
  kSettingBacktestTicksPerSec = 31,
  kSettingTicksServer = 32,
  kSettingDatacenterServer = 33,
  kSettingBacktestLiveTickReplay = 34,
  kSettingChartMaParams = 35,
  kSettingChartSubIndicatorParams = 36,
  kSettingQuoteColorStyle = 38,
  kSettingLivetradingUniverseAutoSort = 39,
  kSettingScreenLayoutMode = 40,
  kSettingUiLanguage = 41,
  kSettingLastViewedSymbol = 42,
  kSettingPlaintextServers = 43,
};

inline constexpr int kFirstSettingKey = 1;
inline constexpr int kLastSettingKey = 43;

// The fixed English remark written with a key's value; "" for key 37 and
// unknown keys.
const char* SettingRemark(int key);

// "On unless 0": on for anything but exactly "0" (an absent value is on).
inline bool IsOnUnlessZero(std::string_view value) {
  return value != "0";
}
// "On only if 1".
inline bool IsOnOnlyIfOne(std::string_view value) {
  return value == "1";
}

// Lenient integer: leading white space, an optional sign and the leading
// digits count; no digits reads as 0; clamped to the 32-bit range.
int32_t ParseLenientInt(std::string_view text);
// Strict integer: the text must start with digits (after optional white
// space and sign) and stay in the 32-bit range; otherwise absent.
std::optional<int32_t> ParseStrictInt(std::string_view text);

// Per-strategy maps (keys 10, 14, 19): "id:value;id:value".
// The value stored for `strategy_id`, or nullopt when it has no entry.
std::optional<std::string> GetStrategyMapValue(std::string_view map_text, int64_t strategy_id);
// The map with the strategy's entry replaced, or appended when missing.
std::string SetStrategyMapValue(std::string_view map_text, int64_t strategy_id, std::string_view value);

}  // namespace quorvel::app
