#pragma once
// Children side by side: fixed widths first, the rest shared by the others;
// an optional drag bar (sepwidth) resizes the layout itself. With "wrap" the
// children that no longer fit continue on a further line of the layout's
// height (a toolbar whose translated buttons are wider takes two lines
// instead of pushing the last ones out).

#include <vector>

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

  bool IsWrap() const { return wrap_; }
  void SetWrap(bool wrap);
  // Wrapping: as many lines of the fixed height as the children need at the
  // width given.
  SIZE EstimateSize(SIZE available) override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  // The first child index of each line at that content width.
  std::vector<size_t> LineStarts(int width, SIZE available);

  bool wrap_ = false;
};

}  // namespace zov::uikit
