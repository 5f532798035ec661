#include "zov/uikit/box_layout_ui.h"

#include <algorithm>

#include "zov/uikit/scroll_bar_ui.h"

namespace zov::uikit {
namespace {

// Reads and writes geometry along ("main") or across ("cross") one axis, so a
// row and a column run the same code. Near/far are left/right for a row and
// top/bottom for a column.
struct AxisView {
  bool vertical;

  int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
  int Main(POINT p) const { return vertical ? p.y : p.x; }
  int Len(const RECT& r) const { return vertical ? r.Height() : r.Width(); }
  int CrossLen(const RECT& r) const { return vertical ? r.Width() : r.Height(); }
  int& Near(RECT& r) const { return vertical ? r.top : r.left; }
  int& Far(RECT& r) const { return vertical ? r.bottom : r.right; }
  int Near(const RECT& r) const { return vertical ? r.top : r.left; }
  int Far(const RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossNear(const RECT& r) const { return vertical ? r.left : r.top; }
  int& CrossFar(RECT& r) const { return vertical ? r.right : r.bottom; }
  int CrossFar(const RECT& r) const { return vertical ? r.right : r.bottom; }
  // Padding is a RECT of the four margins, so it reads like a rect.
  int PadAlong(const RECT& pad) const { return Near(pad) + Far(pad); }
  int PadAcross(const RECT& pad) const { return CrossNear(pad) + CrossFar(pad); }

  int MinMain(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
  int MaxMain(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
  int MinCross(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
  int MaxCross(const CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
  int FixedCross(const CControlUI* c) const { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); }
  int ClampMain(const CControlUI* c, int len) const { return std::clamp(len, MinMain(c), MaxMain(c)); }
  int ClampCross(const CControlUI* c, int len) const { return std::clamp(len, MinCross(c), MaxCross(c)); }

  RECT Rect(int main_near, int cross_near, int main_far, int cross_far) const {
    return vertical ? RECT{cross_near, main_near, cross_far, main_far}
                    : RECT{main_near, cross_near, main_far, cross_far};
  }
};

int ScrollPos(const CScrollBarUI* bar) {
  return bar != nullptr && bar->IsVisible() ? bar->GetScrollPos() : 0;
}

}  // namespace

UINT CBoxLayoutUI::GetControlFlags() const {
  return IsEnabled() && sep_size_ != 0 ? UIFLAG_SETCURSOR : 0;
}

void CBoxLayoutUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = rc_item_;
  rc.Deflate(rc_inset_);
  RECT full = rc;
  if (items_.empty()) {
    ProcessScrollBar(full, 0, 0);
    return;
  }
  const AxisView ax{axis_ == Axis::kVertical};
  CScrollBarUI* main_bar = ax.vertical ? vertical_scroll_bar_ : horizontal_scroll_bar_;
  CScrollBarUI* cross_bar = ax.vertical ? horizontal_scroll_bar_ : vertical_scroll_bar_;

  // Pass 1: what the children need along the axis at this size.
  int fixed_total = 0;
  int adjustables = 0;
  int min_total = 0;
  int adjustable_pads = 0;  // the stretchy children's padding along the axis
  auto measure = [&] {
    fixed_total = 0;
    adjustables = 0;
    min_total = 0;
    adjustable_pads = 0;
    int visible = 0;
    for (CControlUI* c : items_) {
      if (!c->IsVisible() || c->IsFloat()) continue;
      ++visible;
      RECT pad = c->GetPadding();
      int len = ax.Main(c->EstimateSize(SIZE{rc.Width(), rc.Height()}));
      if (len == 0) {
        ++adjustables;
        min_total += ax.MinMain(c) + ax.PadAlong(pad);
        adjustable_pads += ax.PadAlong(pad);
      } else {
        fixed_total += ax.ClampMain(c, len) + ax.PadAlong(pad);
      }
    }
    if (visible > 1) fixed_total += (visible - 1) * child_padding_;
  };
  measure();
  int needed = fixed_total + min_total;
  if (main_bar != nullptr && needed > ax.Len(rc)) {
    // The bar for the overflowing axis takes room across it.
    ax.CrossFar(rc) -= ax.vertical ? main_bar->GetFixedWidth() : main_bar->GetFixedHeight();
    measure();
    needed = fixed_total + min_total;
  }

  // Pass 2: place them; stretchy children share what is left.
  int remain = std::max(0, ax.Len(rc) - fixed_total - adjustable_pads);
  int per = adjustables > 0 ? remain / adjustables : 0;
  int scroll_main = ScrollPos(main_bar);
  int scroll_cross = ScrollPos(cross_bar);
  if (main_bar != nullptr && needed <= ax.Len(rc)) scroll_main = 0;
  bool cross_center = ax.vertical ? (child_align_ & DT_CENTER) != 0 : (child_valign_ & DT_VCENTER) != 0;
  bool cross_far = ax.vertical ? (child_align_ & DT_RIGHT) != 0 : (child_valign_ & DT_BOTTOM) != 0;
  int pos = ax.Near(rc) - scroll_main;
  int adjust_seen = 0;
  int used_by_adjustables = 0;
  int cross_needed = 0;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    CControlUI* c = items_[static_cast<size_t>(i)];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    int len = ax.Main(c->EstimateSize(SIZE{rc.Width(), rc.Height()}));
    if (len == 0) {
      ++adjust_seen;
      len = per;
      // The last stretchy child takes the rounding rest.
      if (adjust_seen == adjustables) len = std::max(0, remain - used_by_adjustables);
      len = ax.ClampMain(c, len);
      used_by_adjustables += len;
    } else {
      len = ax.ClampMain(c, len);
    }
    // Across the flow only a fixed size counts, as in the classic kit.
    int fixed_across = ax.FixedCross(c);
    int across = ax.ClampCross(c, fixed_across > 0 ? fixed_across : ax.CrossLen(rc) - ax.PadAcross(pad));
    int cross_pos = ax.CrossNear(rc) + ax.CrossNear(pad) - scroll_cross;
    if (cross_center) cross_pos = ax.CrossNear(rc) + (ax.CrossLen(rc) - across) / 2 - scroll_cross;
    if (cross_far) cross_pos = ax.CrossFar(rc) - ax.CrossFar(pad) - across - scroll_cross;
    int lead = pos + ax.Near(pad);
    c->SetPos(ax.Rect(lead, cross_pos, lead + len, cross_pos + across), false);
    cross_needed = std::max(cross_needed, across + ax.PadAcross(pad));
    pos += len + ax.PadAlong(pad) + child_padding_;
  }
  int main_needed = std::max(pos - child_padding_ - (ax.Near(rc) - scroll_main), needed);
  if (ax.vertical) {
    ProcessScrollBar(full, cross_needed, main_needed);
  } else {
    ProcessScrollBar(full, main_needed, cross_needed);
  }
}

void CBoxLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == (axis_ == Axis::kVertical ? "sepheight" : "sepwidth")) {
    sep_size_ = ParseInt(value);
  } else if (name == "sepimm") {
    SetSepImmMode(ParseBool(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

RECT CBoxLayoutUI::ThumbRect(bool use_new) const {
  const AxisView ax{axis_ == Axis::kVertical};
  RECT rc = use_new && (button_state_ & UISTATE_CAPTURED) != 0 ? rc_new_pos_ : rc_item_;
  if (sep_size_ >= 0)
    return ax.Rect(std::max(ax.Far(rc) - sep_size_, ax.Near(rc)), ax.CrossNear(rc), ax.Far(rc),
                   ax.CrossFar(rc));
  return ax.Rect(ax.Near(rc), ax.CrossNear(rc), std::min(ax.Near(rc) - sep_size_, ax.Far(rc)),
                 ax.CrossFar(rc));
}

void CBoxLayoutUI::DoEvent(TEventUI& event) {
  if (sep_size_ != 0) {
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
      const AxisView ax{axis_ == Axis::kVertical};
      int delta = ax.Main(event.ptMouse) - ax.Main(last_mouse_);
      last_mouse_ = event.ptMouse;
      int len = ax.Len(rc_new_pos_) + (sep_size_ >= 0 ? delta : -delta);
      len = std::clamp(len, std::max(ax.MinMain(this), 0), ax.MaxMain(this));
      if (sep_size_ >= 0) {
        ax.Far(rc_new_pos_) = ax.Near(rc_new_pos_) + len;
      } else {
        ax.Near(rc_new_pos_) = ax.Far(rc_new_pos_) - len;
      }
      if (ax.vertical) {
        SetFixedHeight(len);
      } else {
        SetFixedWidth(len);
      }
      return;
    }
  }
  CContainerUI::DoEvent(event);
}

}  // namespace zov::uikit
