#include "zov/uikit/option_ui.h"

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

COptionUI::COptionUI() = default;
COptionUI::~COptionUI() = default;

std::string_view COptionUI::GetClass() const {
  return "OptionUI";
}

void* COptionUI::GetInterface(std::string_view name) {
  if (name == "Option") return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetGroup(std::string_view group) {
  group_ = group;
  Selected(selected_, false);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
}

void COptionUI::Selected(bool selected, bool trigger_event) {
  if (selected_ == selected) return;
  selected_ = selected;
  if (selected_) {
    state_ |= UISTATE_SELECTED;
  } else {
    state_ &= ~UISTATE_SELECTED;
  }
  if (selected_ && !group_.empty() && manager_ != nullptr) {
    for (CControlUI* c : manager_->FindSubControlsByClass(nullptr, "Option")) {
      auto* other = static_cast<COptionUI*>(c->GetInterface("Option"));
      if (other != this && other->group_ == group_ && other->selected_) other->Selected(false, trigger_event);
    }
  }
  if (trigger_event && manager_ != nullptr) {
    manager_->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, selected_ ? 1 : 0);
  }
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!group_.empty()) {
    Selected(true);
  } else {
    Selected(!selected_);
  }
  return true;
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "group") {
    SetGroup(value);
  } else if (name == "selected") {
    Selected(ParseBool(value), false);
  } else if (name == "selectedimage") {
    SetSelectedImage(value);
  } else if (name == "selectedhotimage") {
    selected_hot_image_ = value;
  } else if (name == "selectedbkcolor") {
    SetSelectedBkColor(ParseColor(value));
  } else if (name == "selectedtextcolor") {
    SetSelectedTextColor(ParseColor(value));
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

ARGB COptionUI::CurrentTextColor() const {
  if (selected_ && IsEnabled() && selected_text_color_ != 0) return selected_text_color_;
  return CButtonUI::CurrentTextColor();
}

void COptionUI::PaintBkColor(canvas::Canvas& canvas) {
  if (selected_ && selected_bk_color_ != 0) {
    ARGB saved = bk_color_;
    bk_color_ = selected_bk_color_;
    CControlUI::PaintBkColor(canvas);
    bk_color_ = saved;
    return;
  }
  CButtonUI::PaintBkColor(canvas);
}

void COptionUI::PaintStatusImage(canvas::Canvas& canvas) {
  if (selected_) {
    if ((state_ & UISTATE_HOT) != 0 && !selected_hot_image_.empty()) {
      DrawImage(canvas, selected_hot_image_, rc_item_);
      return;
    }
    if (!selected_image_.empty()) {
      DrawImage(canvas, selected_image_, rc_item_);
      return;
    }
  }
  CButtonUI::PaintStatusImage(canvas);
}

}  // namespace zov::uikit
