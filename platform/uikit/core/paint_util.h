#pragma once
// Internal: conversions between kit and canvas geometry.

#include "zov/canvas/geometry.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {

inline canvas::RectF ToRectF(const RECT& rc) {
  return canvas::RectF{static_cast<float>(rc.left), static_cast<float>(rc.top), static_cast<float>(rc.right),
                       static_cast<float>(rc.bottom)};
}

}  // namespace zov::uikit
