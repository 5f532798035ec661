/*
 * Computes the dock's width from its mode and the content row and hands it to the layout, if one
 * is set.
 */
#include "agent/global/agent_dock.h"

#include <algorithm>

namespace quorvel::agent {

int DockWidthFor(DockMode mode, int docked_width, int row_width) {
  switch (mode) {
    case DockMode::kDocked:
      return docked_width;
    case DockMode::kExpanded:
      if (row_width <= 364) return 0;
      // The second bound leaves 364 for the rest of the row: at 1000 the width is 636, not 700.
      return std::min(static_cast<int>(row_width * 0.7), row_width - 364);
    default:
      return 0;
  }
}

void AgentDock::Layout(int skin) const {
  if (!layout_) return;
  layout_->ApplyDock(DockWidthFor(mode_, width_, layout_->ContentRowWidth()), skin);
}

bool AgentDock::SetWidth(int width) {
  width_ = std::clamp(width, 280, 900);
  return mode_ == DockMode::kDocked;
}

}  // namespace quorvel::agent
