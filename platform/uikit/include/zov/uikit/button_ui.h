#pragma once
// A clickable label with state images and colours (normal, hot, pushed,
// focused, disabled). A press and release inside sends "click".

#include "zov/uikit/label_ui.h"

namespace zov::uikit {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  UINT GetControlFlags() const override;

  bool Activate() override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(canvas::Canvas& canvas) override;
  void PaintStatusImage(canvas::Canvas& canvas) override;

  void SetNormalImage(std::string_view image) {
    normal_image_ = image;
    Invalidate();
  }
  const std::string& GetNormalImage() const { return normal_image_; }
  const std::string& GetHotImage() const { return hot_image_; }
  void SetHotImage(std::string_view image) {
    hot_image_ = image;
    Invalidate();
  }
  void SetPushedImage(std::string_view image) {
    pushed_image_ = image;
    Invalidate();
  }
  void SetDisabledImage(std::string_view image) {
    disabled_image_ = image;
    Invalidate();
  }
  void SetHotBkColor(ARGB color) {
    hot_bk_color_ = color;
    Invalidate();
  }
  ARGB GetHotBkColor() const { return hot_bk_color_; }
  void SetPushedBkColor(ARGB color) {
    pushed_bk_color_ = color;
    Invalidate();
  }
  void SetHotTextColor(ARGB color) {
    hot_text_color_ = color;
    Invalidate();
  }
  ARGB GetHotTextColor() const { return hot_text_color_; }
  void SetPushedTextColor(ARGB color) {
    pushed_text_color_ = color;
    Invalidate();
  }
  void SetHotBorderColor(ARGB color) {
    hot_border_color_ = color;
    Invalidate();
  }

 protected:
  ARGB CurrentTextColor() const override;
  void PaintBorder(canvas::Canvas& canvas) override;

  std::string normal_image_;
  std::string hot_image_;
  std::string pushed_image_;
  std::string focused_image_;
  std::string disabled_image_;
  std::string fore_image_;
  ARGB hot_bk_color_ = 0;
  ARGB pushed_bk_color_ = 0;
  ARGB disabled_bk_color_ = 0;
  ARGB hot_text_color_ = 0;
  ARGB pushed_text_color_ = 0;
  ARGB focused_text_color_ = 0;
  ARGB hot_border_color_ = 0;
};

}  // namespace zov::uikit
