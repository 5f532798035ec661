#pragma once
// Columns of a bar list for the window kernels.

#include <vector>

#include "formula/kline_bar.h"

namespace quorvel::chart::detail {

inline void HighLowColumns(const std::vector<formula_engine::KLineBar>& bars, std::vector<double>& highs,
                           std::vector<double>& lows) {
  highs.resize(bars.size());
  lows.resize(bars.size());
  for (size_t idx = 0; idx < bars.size(); ++idx) {
    highs[idx] = bars[idx].high;
    lows[idx] = bars[idx].low;
  }
}

}  // namespace quorvel::chart::detail
