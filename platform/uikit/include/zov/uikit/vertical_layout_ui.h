#pragma once
// Children stacked top to bottom: fixed heights first, the rest shared by the
// others; an optional drag bar (sepheight) resizes the layout itself.

#include "zov/uikit/box_layout_ui.h"

namespace zov::uikit {

class CVerticalLayoutUI : public CBoxLayoutUI {
 public:
  CVerticalLayoutUI() : CBoxLayoutUI(Axis::kVertical) {}
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  // Height of the drag bar at the bottom (negative: at the top); 0 for none.
  void SetSepHeight(int height) { sep_size_ = height; }
  int GetSepHeight() const { return sep_size_; }
};

}  // namespace zov::uikit
