#pragma once
// One bar of one period as the chart and the market views keep it.

#include <cstdint>
#include <ctime>
#include <string>

namespace formula_engine {

struct KLineBar {
  std::string symbol;  // empty in bars built from live ticks
  int64_t time = 0;    // bar label, epoch seconds
  std::tm tm{};        // calendar breakdown of time in UTC; -1 daylight flag from ticks
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int64_t volume = 0;
  int64_t tradeCount = 0;
  double amount = 0;  // turnover; 0 in bars built from ticks
  int64_t buyVolume = 0;
  int64_t sellVolume = 0;
};

}  // namespace formula_engine
