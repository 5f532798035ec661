/*
 * Computes where a detached window goes on the second work area: 20 pixels in from its top left
 * corner and at most 1400 by 900.
 */
#include "market/detach_placement.h"

#include <algorithm>

namespace quorvel::market {

std::optional<zov::uikit::RECT> DetachWindowPlacement(const std::vector<zov::uikit::RECT>& work_areas) {
  if (work_areas.size() < 2) return std::nullopt;
  const zov::uikit::RECT& work = work_areas[1];
  const int width = work.right - work.left;
  const int height = work.bottom - work.top;
  if (width <= 100) return std::nullopt;
  const int w = std::min(width - 40, 1400);
  // A work area of 1920 by 1040 gives 1400 by 900.
  const int h = std::min(height - 40, 900);
  return zov::uikit::RECT{work.left + 20, work.top + 20, work.left + 20 + w, work.top + 20 + h};
}

}  // namespace quorvel::market
