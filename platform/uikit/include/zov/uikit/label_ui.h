#pragma once
// A control that shows one text: font by layout id, colours, alignment bits,
// text padding, optional end ellipsis and width taken from the text.

#include "zov/uikit/control_ui.h"

namespace zov::uikit {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  UINT GetTextStyle() const { return text_style_; }
  void SetTextStyle(UINT style);
  ARGB GetTextColor() const { return text_color_; }
  void SetTextColor(ARGB color);
  ARGB GetDisabledTextColor() const { return disabled_text_color_; }
  void SetDisabledTextColor(ARGB color);
  int GetFont() const { return font_; }
  void SetFont(int index);
  RECT GetTextPadding() const { return rc_text_padding_; }
  void SetTextPadding(const RECT& rc);
  bool IsAutoCalcWidth() const { return auto_calc_width_; }
  void SetAutoCalcWidth(bool enable);
  void SetText(std::string_view text) override;

  SIZE EstimateSize(SIZE available) override;
  bool TextOverflows() const override;
  bool ElidesText() const override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintText(canvas::Canvas& canvas) override;

 protected:
  // Font spec of this control (layout font, or the window default).
  const canvas::FontSpec& FontSpec() const;
  // Colour text is drawn in now (the state decides in subclasses).
  virtual ARGB CurrentTextColor() const;
  void DrawTextIn(canvas::Canvas& canvas, std::string_view text, ARGB color, UINT style);

  ARGB text_color_ = 0;
  ARGB disabled_text_color_ = 0;
  int font_ = -1;
  UINT text_style_ = DT_VCENTER | DT_SINGLELINE;
  RECT rc_text_padding_{};
  bool auto_calc_width_ = false;
};

}  // namespace zov::uikit
