#pragma once
// One column of a list header: its width can be dragged at its right edge;
// a click sends "headerclick".

#include "zov/uikit/control_ui.h"

namespace zov::uikit {

class CListHeaderItemUI : public CControlUI {
 public:
  CListHeaderItemUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  void SetTextColor(ARGB color) {
    text_color_ = color;
    Invalidate();
  }
  ARGB GetTextColor() const { return text_color_; }
  int GetFont() const { return font_; }
  void SetFont(int index) {
    font_ = index;
    Invalidate();
  }
  // The caption keeps this far from the column's sides.
  static constexpr int kTextInset = 4;
  void SetTextStyle(UINT style) {
    text_style_ = style;
    Invalidate();
  }
  void SetSepWidth(int width) { sep_width_ = width; }
  int GetSepWidth() const { return sep_width_; }
  void SetDragable(bool dragable) { dragable_ = dragable; }
  void SetSepColor(ARGB color) {
    sep_color_ = color;
    Invalidate();
  }
  void SetHotBkColor(ARGB color) {
    hot_bk_color_ = color;
    Invalidate();
  }

  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void PaintText(canvas::Canvas& canvas) override;
  void PaintStatusImage(canvas::Canvas& canvas) override;
  // Measured against the part of the caption that is in view: a column the
  // list cuts at its edge ends its caption with "…" there.
  bool TextOverflows() const override;
  bool ElidesText() const override { return (text_style_ & DT_END_ELLIPSIS) != 0; }
  // The caption's colour as painted: readable on what lies behind it.
  ARGB PaintedTextColor() const;

 private:
  RECT ThumbRect() const;
  RECT VisibleTextRect() const;
  ARGB text_color_ = 0;
  ARGB sep_color_ = 0xFFD0D0D0;
  ARGB hot_bk_color_ = 0;
  int font_ = -1;
  UINT text_style_ = DT_VCENTER | DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS;
  int sep_width_ = 4;
  bool dragable_ = true;
  UINT button_state_ = 0;
  POINT last_mouse_{};
};

}  // namespace zov::uikit
