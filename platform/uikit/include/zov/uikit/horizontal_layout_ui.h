#pragma once
// Children side by side: fixed widths first, the rest shared by the others;
// an optional drag bar (sepwidth) resizes the layout itself.

#include "zov/uikit/box_layout_ui.h"

namespace zov::uikit {

class CHorizontalLayoutUI : public CBoxLayoutUI {
 public:
  CHorizontalLayoutUI() : CBoxLayoutUI(Axis::kHorizontal) {}
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  // Width of the drag bar at the right (negative: at the left); 0 for none.
  void SetSepWidth(int width) { sep_size_ = width; }
  int GetSepWidth() const { return sep_size_; }
};

}  // namespace zov::uikit
