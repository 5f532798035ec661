#pragma once
// Directional movement, true range and the RSI divergence test for scripts. These
// take keyword arguments in the binding; the defaults below are the scripts' defaults.

#include "indicators/series_arg.h"

namespace quorvel::indicators::script {

// Wilder ADX; NaN before index 2 x period - 1. Needs period >= 2.
zov::Result<Series> ADX(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int period = 14);

// Plain mean of the true range over `period` bars; NaN before period - 1. Needs period >= 1.
zov::Result<Series> ATR(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int period = 14);

// -1 top divergence, 1 bottom divergence, 0 none, judged at the last bar (or `right`
// bars earlier with require_confirm).
zov::Result<int> RSI_DIVERGENCE(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close,
                                int period = 14, int left = 5, int right = 5, int min_gap = 5,
                                int max_gap = 60, bool require_confirm = false);

}  // namespace quorvel::indicators::script
