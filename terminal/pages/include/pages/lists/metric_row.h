#pragma once
// One caption/value row of the overview's figure lists, as the trading pages
// and the backtest report both build it.

#include <string>

#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

// Appends the row to `list` in the current skin's colours; the value's label
// (nullptr without a list).
zov::uikit::CLabelUI* AddMetricRow(zov::uikit::CListUI* list, const std::string& caption,
                                   const std::string& value, int caption_width, int value_width);

}  // namespace quorvel::pages
