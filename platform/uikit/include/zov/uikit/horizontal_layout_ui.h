#pragma once
// Children side by side: fixed widths first, the rest shared by the others;
// an optional drag bar (sepwidth) resizes the layout itself.

#include "zov/uikit/container_ui.h"

namespace zov::uikit {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
  // Width of the drag bar at the right (negative: at the left); 0 for none.
  void SetSepWidth(int width) { sep_width_ = width; }
  int GetSepWidth() const { return sep_width_; }
  void SetSepImmMode(bool immediately) { sep_immediate_ = immediately; }

 private:
  RECT ThumbRect(bool use_new) const;
  int sep_width_ = 0;
  bool sep_immediate_ = false;
  UINT button_state_ = 0;
  POINT last_mouse_{};
  RECT rc_new_pos_{};
};

}  // namespace zov::uikit
