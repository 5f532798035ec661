#pragma once
// Names and Python doc texts of the script indicator functions, in the order the
// scripting interface registers them into __main__. The first fifteen (and SAR)
// are positional only; the rest take keywords with the defaults in their headers.
// Python class names of the records: WaveSwingPoint, TrendChannelBreakout
// (TrendChannelBreakoutData), TrendChannelData (TrendChannelResult), OscBoxData
// (OscBoxResult).

#include <array>
#include <string_view>

namespace quorvel::indicators::script {

struct ScriptFunctionDoc {
  std::string_view name;
  std::string_view doc;
  bool keywords;  // registered with parameter names and defaults
};

inline constexpr std::array<ScriptFunctionDoc, 22> kScriptFunctionDocs{{
    {"KDJ", "Calculate KDJ indicator", false},
    {"SKD", "Calculate SKD indicator", false},
    {"MA", "Calculate MA indicator", false},
    {"EMA", "Calculate EMA indicator", false},
    {"BOLL", "Calculate BOLL indicator", false},
    {"MACD", "Calculate MACD indicator", false},
    {"OBV", "Calculate OBV indicator", false},
    {"LWR", "Calculate LWR indicator", false},
    {"RSI", "Calculate RSI indicator", false},
    {"RSI_DIVERGENCE", "Detect RSI top/bottom divergence at the last bar", true},
    {"CCI", "Calculate CCI indicator", false},
    {"SAR", "Calculate SAR indicator", false},
    {"RSV", "Calculate RSV indicator", false},
    {"LLV", "Calculate LLV indicator", false},
    {"HHV", "Calculate HHV indicator", false},
    {"MTM", "Calculate MTM indicator", false},
    {"ADX", "Calculate ADX indicator", true},
    {"ATR", "Calculate ATR indicator", true},
    {"HMM", "Calculate HMM regime probabilities (bull/side/bear)", true},
    {"WAVE_SWING", "Calculate wave swing high/low points", true},
    {"TREND_CHANNEL", "Calculate linear regression trend channel", true},
    {"OSC_BOX", "Detect the most recent oscillation box (trading range)", true},
}};

}  // namespace quorvel::indicators::script
