#include "zov/uikit/option_ui.h"

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

COptionUI::COptionUI() = default;
COptionUI::~COptionUI() = default;

std::string_view COptionUI::GetClass() const { return "OptionUI"; }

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

// --- CCheckBoxUI ----------------------------------------------------------------

CCheckBoxUI::CCheckBoxUI() { text_style_ = DT_SINGLELINE | DT_VCENTER | DT_LEFT; }

std::string_view CCheckBoxUI::GetClass() const { return "CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(std::string_view name) {
  if (name == "CheckBox") return this;
  return COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "boxcolor") {
    box_color_ = ParseColor(value);
  } else if (name == "checkcolor") {
    check_color_ = ParseColor(value);
  } else if (name == "boxsize") {
    box_size_ = ParseInt(value, 14);
  } else {
    COptionUI::SetAttribute(name, value);
  }
}

void CCheckBoxUI::PaintStatusImage(canvas::Canvas& canvas) {
  bool has_images = !normal_image_.empty() || !selected_image_.empty();
  if (has_images) {
    COptionUI::PaintStatusImage(canvas);
    return;
  }
  // A drawn box when the layout gives no images.
  float top = static_cast<float>(rc_item_.top + (rc_item_.Height() - box_size_) / 2);
  float left = static_cast<float>(rc_item_.left + rc_text_padding_.left);
  canvas::RectF box{left + 0.5f, top + 0.5f, left + box_size_ - 0.5f, top + box_size_ - 0.5f};
  if (selected_) {
    canvas.DrawRoundRect(box, 2, canvas::Paint::Fill(check_color_));
    canvas::PointF tick[3] = {{left + box_size_ * 0.22f, top + box_size_ * 0.52f},
                              {left + box_size_ * 0.42f, top + box_size_ * 0.72f},
                              {left + box_size_ * 0.78f, top + box_size_ * 0.30f}};
    canvas::Paint pen = canvas::Paint::Stroke(0xFFFFFFFF, 2.0f);
    pen.SetCap(canvas::StrokeCap::kRound).SetJoin(canvas::StrokeJoin::kRound);
    canvas.DrawPolyline(tick, pen);
  } else {
    canvas.DrawRoundRect(box, 2, canvas::Paint::Fill(0xFFFFFFFF));
    canvas.DrawRoundRect(box, 2, canvas::Paint::Stroke((state_ & UISTATE_HOT) != 0 ? check_color_ : box_color_, 1.0f));
  }
}

void CCheckBoxUI::PaintText(canvas::Canvas& canvas) {
  bool has_images = !normal_image_.empty() || !selected_image_.empty();
  if (has_images) {
    COptionUI::PaintText(canvas);
    return;
  }
  RECT saved = rc_text_padding_;
  rc_text_padding_.left += box_size_ + 6;
  COptionUI::PaintText(canvas);
  rc_text_padding_ = saved;
}

}  // namespace zov::uikit
