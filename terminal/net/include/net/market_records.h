#pragma once
// Bars and ticks as the strategy engine, the chart and market watch keep them.

#include <cstdint>
#include <string>

struct stKLineData {
  int64_t timestamp = 0;  // seconds
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  int32_t volume = 0;
  int32_t position = 0;
  double amount = 0;      // left 0 by tick-server bars
  int32_t flags = 0;
};

struct T_TickData {
  std::string symbol;
  int64_t timestamp = 0;  // milliseconds
  float price = 0;
  int32_t volume = 0;
  int32_t position = 0;
  int32_t type = 0;
  int32_t volume_delta = 0;
  int32_t position_delta = 0;
  int32_t bid_levels = 0;  // at most 5
  int32_t ask_levels = 0;
  int32_t a1_v[5] = {};
  float a1_p[5] = {};
  float b1_p[5] = {};
  int32_t b1_v[5] = {};
};
