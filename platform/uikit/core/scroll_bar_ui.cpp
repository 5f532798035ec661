#include "zov/uikit/scroll_bar_ui.h"

#include <algorithm>

#include "core/paint_util.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

namespace {
constexpr int kMinThumb = 16;
}

CScrollBarUI::CScrollBarUI() {
  cxy_fixed_ = SIZE{kDefaultSize, 0};
  bk_color_ = 0xFFF0F0F0;
}

std::string_view CScrollBarUI::GetClass() const {
  return "ScrollBarUI";
}

void* CScrollBarUI::GetInterface(std::string_view name) {
  if (name == "ScrollBar") return this;
  return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  cxy_fixed_ = horizontal_ ? SIZE{0, kDefaultSize} : SIZE{kDefaultSize, 0};
  NeedParentUpdate();
}

void CScrollBarUI::SetScrollRange(int range) {
  range_ = std::max(0, range);
  pos_ = std::clamp(pos_, 0, range_);
  UpdateThumb();
}

void CScrollBarUI::SetScrollPos(int pos) {
  int clamped = std::clamp(pos, 0, range_);
  if (clamped == pos_) return;
  pos_ = clamped;
  UpdateThumb();
  Invalidate();
  if (owner_ == nullptr && manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_SCROLL, static_cast<WPARAM>(pos_));
}

void CScrollBarUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  UpdateThumb();
}

void CScrollBarUI::UpdateThumb() {
  RECT rc = rc_item_;
  int thickness = horizontal_ ? rc.Height() : rc.Width();
  int b1 = show_button1_ ? thickness : 0;
  int b2 = show_button2_ ? thickness : 0;
  if (horizontal_) {
    rc_button1_ = RECT{rc.left, rc.top, rc.left + b1, rc.bottom};
    rc_button2_ = RECT{rc.right - b2, rc.top, rc.right, rc.bottom};
    int track = std::max(0, rc.Width() - b1 - b2);
    int view = track;
    int thumb = range_ > 0 ? std::max(kMinThumb, track * view / (view + range_)) : track;
    thumb = std::min(thumb, track);
    int left = rc.left + b1 + (range_ > 0 ? (track - thumb) * pos_ / range_ : 0);
    rc_thumb_ = RECT{left, rc.top + 2, left + thumb, rc.bottom - 2};
  } else {
    rc_button1_ = RECT{rc.left, rc.top, rc.right, rc.top + b1};
    rc_button2_ = RECT{rc.left, rc.bottom - b2, rc.right, rc.bottom};
    int track = std::max(0, rc.Height() - b1 - b2);
    int view = track;
    int thumb = range_ > 0 ? std::max(kMinThumb, track * view / (view + range_)) : track;
    thumb = std::min(thumb, track);
    int top = rc.top + b1 + (range_ > 0 ? (track - thumb) * pos_ / range_ : 0);
    rc_thumb_ = RECT{rc.left + 2, top, rc.right - 2, top + thumb};
  }
}

void CScrollBarUI::MoveTo(int pos) {
  if (owner_ != nullptr) {
    SIZE sz = owner_->GetScrollPos();
    if (horizontal_) {
      sz.cx = pos;
    } else {
      sz.cy = pos;
    }
    owner_->SetScrollPos(sz);
  } else {
    SetScrollPos(pos);
  }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      POINT pt = event.ptMouse;
      if (show_button1_ && rc_button1_.Contains(pt)) {
        MoveTo(pos_ - line_size_);
      } else if (show_button2_ && rc_button2_.Contains(pt)) {
        MoveTo(pos_ + line_size_);
      } else if (rc_thumb_.Contains(pt)) {
        dragging_ = true;
        drag_start_ = pt;
        drag_start_pos_ = pos_;
      } else {
        int page = horizontal_ ? rc_item_.Width() : rc_item_.Height();
        bool before = horizontal_ ? pt.x < rc_thumb_.left : pt.y < rc_thumb_.top;
        MoveTo(before ? pos_ - page : pos_ + page);
      }
      return;
    }
    case UIEVENT_BUTTONUP:
      dragging_ = false;
      return;
    case UIEVENT_MOUSEMOVE:
      if (dragging_) {
        int track =
            horizontal_ ? rc_item_.Width() - rc_thumb_.Width() : rc_item_.Height() - rc_thumb_.Height();
        if (show_button1_) track -= horizontal_ ? rc_button1_.Width() : rc_button1_.Height();
        if (show_button2_) track -= horizontal_ ? rc_button2_.Width() : rc_button2_.Height();
        int delta = horizontal_ ? event.ptMouse.x - drag_start_.x : event.ptMouse.y - drag_start_.y;
        if (track > 0) MoveTo(drag_start_pos_ + delta * range_ / track);
      }
      return;
    case UIEVENT_MOUSEENTER:
      thumb_hot_ = true;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      thumb_hot_ = false;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      if (owner_ != nullptr) {
        owner_->DoEvent(event);
      } else {
        MoveTo(event.wParam == SB_LINEUP ? pos_ - line_size_ : pos_ + line_size_);
      }
      return;
    default:
      break;
  }
  if (owner_ != nullptr) {
    owner_->DoEvent(event);
  } else {
    CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "hor") {
    SetHorizontal(ParseBool(value));
  } else if (name == "range") {
    SetScrollRange(ParseInt(value));
  } else if (name == "value") {
    SetScrollPos(ParseInt(value));
  } else if (name == "linesize") {
    SetLineSize(ParseInt(value));
  } else if (name == "showbutton1") {
    SetShowButton1(ParseBool(value));
  } else if (name == "showbutton2") {
    SetShowButton2(ParseBool(value));
  } else if (name == "thumbcolor") {
    SetThumbColor(ParseColor(value));
  } else if (name == "thumbhotcolor") {
    SetThumbHotColor(ParseColor(value));
  } else if (name == "buttoncolor") {
    SetButtonColor(ParseColor(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CScrollBarUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  if (!IntersectRect(&rc_paint_, paint_rect, rc_item_)) return;
  PaintBkColor(canvas);
  PaintBkImage(canvas);
  auto paint_button = [&](const RECT& rc, bool first) {
    if (rc.IsEmpty()) return;
    canvas.DrawRect(ToRectF(rc), canvas::Paint::Fill(button_color_, false));
    // A small triangle pointing away from the track.
    float cx = (rc.left + rc.right) / 2.0f;
    float cy = (rc.top + rc.bottom) / 2.0f;
    float s = std::min(rc.Width(), rc.Height()) / 4.0f;
    canvas::PointF pts[3];
    if (horizontal_) {
      float d = first ? -s : s;
      pts[0] = {cx + d, cy};
      pts[1] = {cx - d, cy - s};
      pts[2] = {cx - d, cy + s};
    } else {
      float d = first ? -s : s;
      pts[0] = {cx, cy + d};
      pts[1] = {cx - s, cy - d};
      pts[2] = {cx + s, cy - d};
    }
    canvas.DrawPolygon(pts, canvas::Paint::Fill(0xFF606060));
  };
  if (show_button1_) paint_button(rc_button1_, true);
  if (show_button2_) paint_button(rc_button2_, false);
  if (!rc_thumb_.IsEmpty()) {
    float r = std::min(rc_thumb_.Width(), rc_thumb_.Height()) / 2.0f;
    canvas.DrawRoundRect(ToRectF(rc_thumb_), r,
                         canvas::Paint::Fill(thumb_hot_ || dragging_ ? thumb_hot_color_ : thumb_color_));
  }
  PaintBorder(canvas);
}

}  // namespace zov::uikit
