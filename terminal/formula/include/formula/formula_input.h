#pragma once
// The bars an evaluation reads, as twelve series, plus the variable table
// that the evaluation writes.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "formula/series.h"

namespace formula_engine {

struct FormulaInput {
  Series open;
  Series high;
  Series low;
  Series close;  // its length is the bar count of an evaluation
  Series volume;
  Series amount;
  Series date;         // yyyymmdd
  Series time;         // hhmmss
  Series period;       // period_code on every bar
  Series is_last_bar;  // 1 on the last bar, 0 elsewhere
  Series index_adv;
  Series index_dec;
  int32_t period_code = 0;
  std::unordered_map<std::string, Series> variables;
};

}  // namespace formula_engine
