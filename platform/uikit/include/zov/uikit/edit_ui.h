#pragma once
// A one-line text box drawn by the kit: caret, selection, password mode,
// read-only, digits-only and a character limit. Enter sends "return", every
// change "textchanged".

#include "zov/uikit/label_ui.h"
#include "zov/uikit/text_edit_model.h"

namespace zov::uikit {

class CEditUI : public CLabelUI {
 public:
  CEditUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  void SetText(std::string_view text) override;
  const std::string& GetText() const override { return model_.text(); }
  void SetMaxChar(UINT max) { max_char_ = max; }
  UINT GetMaxChar() const { return max_char_; }
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const { return read_only_; }
  void SetPasswordMode(bool password);
  bool IsPasswordMode() const { return password_; }
  void SetPasswordChar(std::string_view ch) { password_char_ = ch; }
  void SetNumberOnly(bool number_only) { number_only_ = number_only; }
  bool IsNumberOnly() const { return number_only_; }
  void SetSel(long start, long end);
  void SetSelAll() {
    model_.SelectAll();
    Invalidate();
  }
  size_t GetCaret() const { return model_.caret(); }
  // Text shown when empty and not focused.
  void SetTipValue(std::string_view tip) {
    tip_value_ = tip;
    Invalidate();
  }
  const std::string& GetTipValue() const { return tip_value_; }
  void SetNativeEditBkColor(ARGB color) {
    native_bk_color_ = color;
    Invalidate();
  }
  ARGB GetNativeEditBkColor() const { return native_bk_color_; }
  // The colour the text and caret are drawn in: the set colour unless it
  // would not stand out from the background behind the box.
  ARGB PaintedTextColor() const;
  void SetCompositionText(std::string_view text) override;
  const std::string& GetCompositionText() const { return composition_; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void PaintText(canvas::Canvas& canvas) override;

 protected:
  std::string DisplayText() const;
  void Changed();
  TextEditModel model_;
  UINT max_char_ = 255;
  bool read_only_ = false;
  bool password_ = false;
  bool number_only_ = false;
  std::string password_char_ = "*";
  std::string tip_value_;
  ARGB tip_color_ = 0xFFBAC0C5;
  ARGB native_bk_color_ = 0;
  ARGB focus_bk_color_ = 0;
  ARGB hot_border_color_ = 0;
  bool hot_ = false;
  std::string composition_;
};

}  // namespace zov::uikit
