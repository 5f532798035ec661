#include "zov/uikit/text_ui.h"

#include <cmath>

#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

CTextUI::CTextUI() {
  text_style_ = DT_WORDBREAK;
}

std::string_view CTextUI::GetClass() const {
  return "TextUI";
}

void* CTextUI::GetInterface(std::string_view name) {
  if (name == "Text") return this;
  return CLabelUI::GetInterface(name);
}

SIZE CTextUI::EstimateSize(SIZE available) {
  SIZE sz = cxy_fixed_;
  if (manager_ == nullptr || sz.cy != 0) return sz;
  int width = (sz.cx > 0 ? sz.cx : available.cx) - rc_text_padding_.left - rc_text_padding_.right;
  if (width <= 0) return sz;
  canvas::SizeF block =
      manager_->Measurer().MeasureBlock(FontSpec(), text_, static_cast<float>(width), text_style_);
  sz.cy = static_cast<int>(std::ceil(block.height)) + rc_text_padding_.top + rc_text_padding_.bottom;
  return sz;
}

}  // namespace zov::uikit
