#include <algorithm>

#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {

std::string_view CHorizontalLayoutUI::GetClass() const { return "HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (name == "HorizontalLayout") return this;
  return CContainerUI::GetInterface(name);
}

UINT CHorizontalLayoutUI::GetControlFlags() const { return IsEnabled() && sep_width_ != 0 ? UIFLAG_SETCURSOR : 0; }

void CHorizontalLayoutUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = rc_item_;
  rc.Deflate(rc_inset_);
  RECT full = rc;
  if (items_.empty()) {
    ProcessScrollBar(full, 0, 0);
    return;
  }
  auto measure = [&](int height, int* fixed_total, int* adjustables, int* min_total) {
    *fixed_total = 0;
    *adjustables = 0;
    *min_total = 0;
    int visible = 0;
    for (CControlUI* c : items_) {
      if (!c->IsVisible() || c->IsFloat()) continue;
      ++visible;
      RECT pad = c->GetPadding();
      SIZE sz = c->EstimateSize(SIZE{rc.Width(), height});
      if (sz.cx == 0) {
        ++*adjustables;
        *min_total += c->GetMinWidth() + pad.left + pad.right;
      } else {
        sz.cx = std::clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
        *fixed_total += sz.cx + pad.left + pad.right;
      }
    }
    if (visible > 1) *fixed_total += (visible - 1) * child_padding_;
  };
  int fixed_total = 0;
  int adjustables = 0;
  int min_total = 0;
  measure(rc.Height(), &fixed_total, &adjustables, &min_total);
  int needed = fixed_total + min_total;
  if (horizontal_scroll_bar_ != nullptr && needed > rc.Width()) {
    rc.bottom -= horizontal_scroll_bar_->GetFixedHeight();
    measure(rc.Height(), &fixed_total, &adjustables, &min_total);
    needed = fixed_total + min_total;
  }
  int remain = std::max(0, rc.Width() - fixed_total);
  int per = adjustables > 0 ? remain / adjustables : 0;
  int scroll_x = horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible() ? horizontal_scroll_bar_->GetScrollPos() : 0;
  int scroll_y = vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible() ? vertical_scroll_bar_->GetScrollPos() : 0;
  if (horizontal_scroll_bar_ != nullptr && needed <= rc.Width()) scroll_x = 0;
  int x = rc.left - scroll_x;
  int adjust_seen = 0;
  int used_by_adjustables = 0;
  int cy_needed = 0;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    CControlUI* c = items_[static_cast<size_t>(i)];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{rc.Width(), rc.Height()});
    int w;
    if (sz.cx == 0) {
      ++adjust_seen;
      w = per;
      if (adjust_seen == adjustables) w = std::max(0, remain - used_by_adjustables);
      w = std::clamp(w, c->GetMinWidth(), c->GetMaxWidth());
      used_by_adjustables += w;
    } else {
      w = std::clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    }
    // Across the flow only a fixed height counts, as in the classic kit.
    int fixed_h = c->GetFixedHeight();
    int h = fixed_h > 0 ? std::clamp(fixed_h, c->GetMinHeight(), c->GetMaxHeight())
                        : std::clamp(rc.Height() - pad.top - pad.bottom, c->GetMinHeight(), c->GetMaxHeight());
    int y = rc.top + pad.top - scroll_y;
    if ((child_valign_ & DT_VCENTER) != 0) y = rc.top + (rc.Height() - h) / 2 - scroll_y;
    if ((child_valign_ & DT_BOTTOM) != 0) y = rc.bottom - pad.bottom - h - scroll_y;
    RECT child{x + pad.left, y, x + pad.left + w, y + h};
    c->SetPos(child, false);
    cy_needed = std::max(cy_needed, h + pad.top + pad.bottom);
    x += w + pad.left + pad.right + child_padding_;
  }
  int cx_needed = x - child_padding_ - (rc.left - scroll_x);
  ProcessScrollBar(full, std::max(cx_needed, needed), cy_needed);
}

void CHorizontalLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "sepwidth") {
    SetSepWidth(ParseInt(value));
  } else if (name == "sepimm") {
    SetSepImmMode(ParseBool(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

RECT CHorizontalLayoutUI::ThumbRect(bool use_new) const {
  RECT rc = use_new && (button_state_ & UISTATE_CAPTURED) != 0 ? rc_new_pos_ : rc_item_;
  if (sep_width_ >= 0) return RECT{std::max(rc.right - sep_width_, rc.left), rc.top, rc.right, rc.bottom};
  return RECT{rc.left, rc.top, std::min(rc.left - sep_width_, rc.right), rc.bottom};
}

void CHorizontalLayoutUI::DoEvent(TEventUI& event) {
  if (sep_width_ != 0) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && ThumbRect(false).Contains(event.ptMouse)) {
      button_state_ |= UISTATE_CAPTURED;
      last_mouse_ = event.ptMouse;
      rc_new_pos_ = rc_item_;
      return;
    }
    if (event.Type == UIEVENT_BUTTONUP && (button_state_ & UISTATE_CAPTURED) != 0) {
      button_state_ &= ~UISTATE_CAPTURED;
      return;
    }
    if (event.Type == UIEVENT_MOUSEMOVE && (button_state_ & UISTATE_CAPTURED) != 0) {
      int dx = event.ptMouse.x - last_mouse_.x;
      last_mouse_ = event.ptMouse;
      int w = rc_new_pos_.Width() + (sep_width_ >= 0 ? dx : -dx);
      w = std::clamp(w, std::max(GetMinWidth(), 0), GetMaxWidth());
      if (sep_width_ >= 0) {
        rc_new_pos_.right = rc_new_pos_.left + w;
      } else {
        rc_new_pos_.left = rc_new_pos_.right - w;
      }
      SetFixedWidth(w);
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

void CHorizontalLayoutUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) { CContainerUI::DoPaint(canvas, paint_rect); }

}  // namespace zov::uikit
