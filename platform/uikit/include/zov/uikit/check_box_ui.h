#pragma once
// An option that toggles and draws a check box before its text (or its
// images when the layout gives them).

#include "zov/uikit/option_ui.h"

namespace zov::uikit {

class CCheckBoxUI : public COptionUI {
 public:
  CCheckBoxUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void SetCheck(bool check, bool trigger_event = true) { Selected(check, trigger_event); }
  bool GetCheck() const { return IsSelected(); }
  void PaintStatusImage(canvas::Canvas& canvas) override;
  void PaintText(canvas::Canvas& canvas) override;
  // The text padding with the drawn box and its gap before the text.
  RECT TextRoomPadding() const;
  SIZE EstimateSize(SIZE available) override;
  bool TextOverflows() const override;
  void SetAttribute(std::string_view name, std::string_view value) override;

 private:
  ARGB box_color_ = 0xFF808080;
  ARGB check_color_ = 0xFF409EFF;
  static constexpr int kBoxGap = 6;
  int box_size_ = 14;
};

}  // namespace zov::uikit
