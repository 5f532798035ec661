#pragma once
// Where a detached market-watch window goes: on the second monitor's work
// area, inset by 20 and at most 1400 x 900; centred otherwise.

#include <optional>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace quorvel::market {

// The window rectangle on the second work area in enumeration order, or
// nothing (centre the window) with fewer than two monitors or a second work
// area at most 100 pixels wide.
std::optional<zov::uikit::RECT> DetachWindowPlacement(const std::vector<zov::uikit::RECT>& work_areas);

}  // namespace quorvel::market
