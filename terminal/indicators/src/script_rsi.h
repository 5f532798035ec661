#pragma once
// The script RSI without argument checks, shared with the divergence test.

#include <span>

#include "indicators/series_arg.h"

namespace quorvel::indicators::detail {
Series ComputeScriptRsi(std::span<const double> values, int n);
}  // namespace quorvel::indicators::detail
