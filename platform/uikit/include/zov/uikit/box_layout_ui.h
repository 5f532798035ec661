#pragma once
// The one layout behind the horizontal and the vertical layout: along its
// axis fixed sizes come first and stretchy children share the rest; across it
// children fill the box or keep their fixed size, aligned by childalign or
// childvalign. An optional drag bar at the far end (negative size: at the
// near end) resizes the box itself along its axis.

#include "zov/uikit/container_ui.h"

namespace zov::uikit {

class CBoxLayoutUI : public CContainerUI {
 public:
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoEvent(TEventUI& event) override;
  // Immediate mode: the layout follows the drag instead of the drag line.
  void SetSepImmMode(bool immediately) { sep_immediate_ = immediately; }

 protected:
  enum class Axis { kHorizontal, kVertical };
  explicit CBoxLayoutUI(Axis axis) : axis_(axis) {}

  // Drag bar thickness along the axis, in px; 0 for none.
  int sep_size_ = 0;

 private:
  RECT ThumbRect(bool use_new) const;

  Axis axis_;
  bool sep_immediate_ = false;
  UINT button_state_ = 0;
  POINT last_mouse_{};
  RECT rc_new_pos_{};
};

}  // namespace zov::uikit
