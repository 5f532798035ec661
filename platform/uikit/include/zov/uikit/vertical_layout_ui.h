#pragma once
// Children stacked top to bottom: fixed heights first, the rest shared by the
// others; an optional drag bar (sepheight) resizes the layout itself.

#include "zov/uikit/container_ui.h"

namespace zov::uikit {

class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;
  // Height of the drag bar at the bottom (negative: at the top); 0 for none.
  void SetSepHeight(int height) { sep_height_ = height; }
  int GetSepHeight() const { return sep_height_; }
  // Immediate mode: the layout follows the drag instead of the drag line.
  void SetSepImmMode(bool immediately) { sep_immediate_ = immediately; }

 private:
  RECT ThumbRect(bool use_new) const;
  int sep_height_ = 0;
  bool sep_immediate_ = false;
  UINT button_state_ = 0;
  POINT last_mouse_{};
  RECT rc_new_pos_{};
};

}  // namespace zov::uikit
