#pragma once
// A button that stays selected. Options of one group exclude each other; an
// option without a group toggles. A change sends "selectchanged".

#include "zov/uikit/button_ui.h"

namespace zov::uikit {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;

  const std::string& GetGroup() const { return group_; }
  void SetGroup(std::string_view group);
  bool IsSelected() const { return selected_; }
  // Selects or clears; with trigger_event the "selectchanged" notification goes out.
  virtual void Selected(bool selected, bool trigger_event = true);

  bool Activate() override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void PaintStatusImage(canvas::Canvas& canvas) override;

  void SetSelectedBkColor(ARGB color) {
    selected_bk_color_ = color;
    Invalidate();
  }
  void SetSelectedTextColor(ARGB color) {
    selected_text_color_ = color;
    Invalidate();
  }
  ARGB GetSelectedBkColor() const { return selected_bk_color_; }
  ARGB GetSelectedTextColor() const { return selected_text_color_; }
  void SetSelectedImage(std::string_view image) {
    selected_image_ = image;
    Invalidate();
  }

 protected:
  ARGB CurrentTextColor() const override;

  bool selected_ = false;
  std::string group_;
  std::string selected_image_;
  std::string selected_hot_image_;
  ARGB selected_bk_color_ = 0;
  ARGB selected_text_color_ = 0;
};

}  // namespace zov::uikit
