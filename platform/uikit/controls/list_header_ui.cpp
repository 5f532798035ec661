/*
 * Gives the header of a list its height; placing the columns is left to the horizontal layout it
 * derives from.
 */
#include "zov/uikit/list_header_ui.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

CListHeaderUI::CListHeaderUI() = default;

std::string_view CListHeaderUI::GetClass() const {
  return "ListHeaderUI";
}

void* CListHeaderUI::GetInterface(std::string_view name) {
  if (name == "ListHeader") return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

SIZE CListHeaderUI::EstimateSize(SIZE available) {
  SIZE sz = cxy_fixed_;
  if (sz.cy == 0) {
    for (CControlUI* c : items_) sz.cy = std::max(sz.cy, c->EstimateSize(available).cy);
    // Reached with no items, or with items that all report zero height, so the header keeps room
    // for one text line plus 8 pixels.
    if (sz.cy == 0 && manager_ != nullptr) {
      sz.cy =
          static_cast<int>(std::ceil(manager_->Measurer().Metrics(manager_->GetDefaultFont()).line_height)) +
          8;
    }
  }
  return sz;
}

}  // namespace zov::uikit
