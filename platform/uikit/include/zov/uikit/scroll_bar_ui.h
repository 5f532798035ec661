#pragma once
// A scroll bar of a container (or standalone): range, position, line size,
// optional arrow buttons, a thumb that can be dragged, and paging on the track.

#include "zov/uikit/control_ui.h"

namespace zov::uikit {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  static constexpr int kDefaultSize = 12;

  CScrollBarUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  CContainerUI* GetOwner() const { return owner_; }
  void SetOwner(CContainerUI* owner) { owner_ = owner; }
  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal = true);
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return pos_; }
  // Without an owner, a move sends "scroll" from the bar itself.
  void SetScrollPos(int pos);
  int GetLineSize() const { return line_size_; }
  void SetLineSize(int size) { line_size_ = size > 0 ? size : 8; }
  bool GetShowButton1() const { return show_button1_; }
  void SetShowButton1(bool show) {
    show_button1_ = show;
    NeedUpdate();
  }
  bool GetShowButton2() const { return show_button2_; }
  void SetShowButton2(bool show) {
    show_button2_ = show;
    NeedUpdate();
  }
  RECT GetThumbRect() const { return rc_thumb_; }
  ARGB GetThumbColor() const { return thumb_color_; }
  void SetThumbColor(ARGB color) {
    thumb_color_ = color;
    Invalidate();
  }
  void SetThumbHotColor(ARGB color) {
    thumb_hot_color_ = color;
    Invalidate();
  }
  void SetButtonColor(ARGB color) {
    button_color_ = color;
    Invalidate();
  }

  // Shown or hidden by its owner's layout, which already made room for it,
  // so no new layout is asked for.
  void ShowForLayout(bool show) { visible_ = show; }
  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;

 private:
  void UpdateThumb();
  void MoveTo(int pos);

  CContainerUI* owner_ = nullptr;
  bool horizontal_ = false;
  int range_ = 100;
  int pos_ = 0;
  int line_size_ = 8;
  bool show_button1_ = false;
  bool show_button2_ = false;
  RECT rc_button1_{};
  RECT rc_button2_{};
  RECT rc_thumb_{};
  bool dragging_ = false;
  bool thumb_hot_ = false;
  POINT drag_start_{};
  int drag_start_pos_ = 0;
  ARGB thumb_color_ = 0xFFB0B0B0;
  ARGB thumb_hot_color_ = 0xFF909090;
  ARGB button_color_ = 0xFFD0D0D0;
};

}  // namespace zov::uikit
