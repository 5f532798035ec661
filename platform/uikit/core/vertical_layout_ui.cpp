#include <algorithm>

#include "zov/uikit/vertical_layout_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {

std::string_view CVerticalLayoutUI::GetClass() const { return "VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
  if (name == "VerticalLayout") return this;
  return CContainerUI::GetInterface(name);
}

UINT CVerticalLayoutUI::GetControlFlags() const { return IsEnabled() && sep_height_ != 0 ? UIFLAG_SETCURSOR : 0; }

void CVerticalLayoutUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = rc_item_;
  rc.Deflate(rc_inset_);
  RECT full = rc;
  if (items_.empty()) {
    ProcessScrollBar(full, 0, 0);
    return;
  }

  // Pass 1: what the children need at this width.
  auto measure = [&](int width, int* fixed_total, int* adjustables, int* min_total) {
    *fixed_total = 0;
    *adjustables = 0;
    *min_total = 0;
    int visible = 0;
    for (CControlUI* c : items_) {
      if (!c->IsVisible() || c->IsFloat()) continue;
      ++visible;
      RECT pad = c->GetPadding();
      SIZE sz = c->EstimateSize(SIZE{width, rc.Height()});
      if (sz.cy == 0) {
        ++*adjustables;
        *min_total += c->GetMinHeight() + pad.top + pad.bottom;
      } else {
        sz.cy = std::clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
        *fixed_total += sz.cy + pad.top + pad.bottom;
      }
    }
    if (visible > 1) *fixed_total += (visible - 1) * child_padding_;
  };
  int fixed_total = 0;
  int adjustables = 0;
  int min_total = 0;
  measure(rc.Width(), &fixed_total, &adjustables, &min_total);
  int needed = fixed_total + min_total;
  if (vertical_scroll_bar_ != nullptr && needed > rc.Height()) {
    rc.right -= vertical_scroll_bar_->GetFixedWidth();
    measure(rc.Width(), &fixed_total, &adjustables, &min_total);
    needed = fixed_total + min_total;
  }

  // Pass 2: place them; stretchy children share what is left.
  int remain = std::max(0, rc.Height() - fixed_total);
  int per = adjustables > 0 ? remain / adjustables : 0;
  int scroll_y = vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible() ? vertical_scroll_bar_->GetScrollPos() : 0;
  int scroll_x = horizontal_scroll_bar_ != nullptr && horizontal_scroll_bar_->IsVisible() ? horizontal_scroll_bar_->GetScrollPos() : 0;
  if (vertical_scroll_bar_ != nullptr && needed <= rc.Height()) scroll_y = 0;
  int y = rc.top - scroll_y;
  int adjust_seen = 0;
  int used_by_adjustables = 0;
  int cx_needed = 0;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    CControlUI* c = items_[static_cast<size_t>(i)];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{rc.Width(), rc.Height()});
    int h;
    if (sz.cy == 0) {
      ++adjust_seen;
      h = per;
      // The last stretchy child takes the rounding rest.
      if (adjust_seen == adjustables) h = std::max(0, remain - used_by_adjustables);
      h = std::clamp(h, c->GetMinHeight(), c->GetMaxHeight());
      used_by_adjustables += h;
    } else {
      h = std::clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    }
    // Across the flow only a fixed width counts, as in the classic kit.
    int fixed_w = c->GetFixedWidth();
    int w = fixed_w > 0 ? std::clamp(fixed_w, c->GetMinWidth(), c->GetMaxWidth())
                        : std::clamp(rc.Width() - pad.left - pad.right, c->GetMinWidth(), c->GetMaxWidth());
    int x = rc.left + pad.left - scroll_x;
    if ((child_align_ & DT_CENTER) != 0) x = rc.left + (rc.Width() - w) / 2 - scroll_x;
    if ((child_align_ & DT_RIGHT) != 0) x = rc.right - pad.right - w - scroll_x;
    RECT child{x, y + pad.top, x + w, y + pad.top + h};
    c->SetPos(child, false);
    cx_needed = std::max(cx_needed, w + pad.left + pad.right);
    y += h + pad.top + pad.bottom + child_padding_;
  }
  int cy_needed = y - child_padding_ - (rc.top - scroll_y);
  ProcessScrollBar(full, cx_needed, std::max(cy_needed, needed));
}

void CVerticalLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "sepheight") {
    SetSepHeight(ParseInt(value));
  } else if (name == "sepimm") {
    SetSepImmMode(ParseBool(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

RECT CVerticalLayoutUI::ThumbRect(bool use_new) const {
  RECT rc = use_new && (button_state_ & UISTATE_CAPTURED) != 0 ? rc_new_pos_ : rc_item_;
  if (sep_height_ >= 0) return RECT{rc.left, std::max(rc.bottom - sep_height_, rc.top), rc.right, rc.bottom};
  return RECT{rc.left, rc.top, rc.right, std::min(rc.top - sep_height_, rc.bottom)};
}

void CVerticalLayoutUI::DoEvent(TEventUI& event) {
  if (sep_height_ != 0) {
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
      int dy = event.ptMouse.y - last_mouse_.y;
      last_mouse_ = event.ptMouse;
      int h = rc_new_pos_.Height() + (sep_height_ >= 0 ? dy : -dy);
      h = std::clamp(h, std::max(GetMinHeight(), 0), GetMaxHeight());
      if (sep_height_ >= 0) {
        rc_new_pos_.bottom = rc_new_pos_.top + h;
      } else {
        rc_new_pos_.top = rc_new_pos_.bottom - h;
      }
      SetFixedHeight(h);
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

void CVerticalLayoutUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) { CContainerUI::DoPaint(canvas, paint_rect); }

}  // namespace zov::uikit
