#pragma once
// A multi-line text box drawn by the kit: wraps its text, scrolls with the
// wheel and its scroll bar, edits like CEditUI. Enter inserts a line feed when
// it wants return, otherwise sends "return".

#include "zov/uikit/container_ui.h"
#include "zov/uikit/text_edit_model.h"

namespace zov::uikit {

class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  void SetText(std::string_view text) override;
  const std::string& GetText() const override { return model_.text(); }
  void AppendText(std::string_view text);
  void SetReadOnly(bool read_only) {
    read_only_ = read_only;
    Invalidate();
  }
  bool IsReadOnly() const { return read_only_; }
  void SetWantReturn(bool want) { want_return_ = want; }
  bool IsWantReturn() const { return want_return_; }
  void SetTextColor(ARGB color) {
    text_color_ = color;
    Invalidate();
  }
  ARGB GetTextColor() const { return text_color_; }
  // The set text colour unless it would not stand out from the background.
  ARGB PaintedTextColor() const;
  void SetCompositionText(std::string_view text) override;
  const std::string& GetCompositionText() const { return composition_; }
  void SetFont(int index) {
    font_ = index;
    NeedUpdate();
  }
  void SetMaxChar(UINT max) { max_char_ = max; }
  void SetSelAll() {
    model_.SelectAll();
    Invalidate();
  }
  size_t GetLineCount() const { return lines_.size(); }

  void SetPos(RECT rc, bool need_invalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) override;

 private:
  const canvas::FontSpec& FontSpec() const;
  void Relayout();
  void Changed();

  TextEditModel model_;
  std::vector<std::string> lines_;  // wrapped display lines
  int line_height_ = 18;
  bool read_only_ = false;
  bool want_return_ = true;
  UINT max_char_ = 0;
  ARGB text_color_ = 0;
  std::string composition_;
  int font_ = -1;
  RECT rc_text_padding_{4, 4, 4, 4};
  UINT text_style_ = 0;
};

}  // namespace zov::uikit
