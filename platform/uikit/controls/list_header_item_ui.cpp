/*
 * Draws one column heading and lets the user resize it with the mouse. A press on the grip from
 * ThumbRect starts a drag, in which each move sets a new fixed width and asks through the parent
 * for a new layout; a press elsewhere becomes a click if it is released inside the item. The
 * captured and pushed bits in button_state_ tell the two gestures apart. Text is measured and
 * drawn in the part of the item that its ancestors leave visible.
 */
#include "zov/uikit/list_header_item_ui.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"

namespace zov::uikit {

CListHeaderItemUI::CListHeaderItemUI() = default;

std::string_view CListHeaderItemUI::GetClass() const {
  return "ListHeaderItemUI";
}

void* CListHeaderItemUI::GetInterface(std::string_view name) {
  if (name == "ListHeaderItem") return this;
  return CControlUI::GetInterface(name);
}

UINT CListHeaderItemUI::GetControlFlags() const {
  // The cursor flag is given only while there is a grip to show it for: an enabled item with a
  // nonzero separator width.
  return IsEnabled() && sep_width_ != 0 ? UIFLAG_SETCURSOR : 0;
}

SIZE CListHeaderItemUI::EstimateSize(SIZE /*available*/) {
  SIZE sz = cxy_fixed_;
  if (sz.cy == 0 && manager_ != nullptr) {
    sz.cy =
        static_cast<int>(std::ceil(manager_->Measurer().Metrics(manager_->GetFont(font_)).line_height)) + 8;
  }
  return sz;
}

RECT CListHeaderItemUI::ThumbRect() const {
  // The sign of sep_width_ picks the side. For an item from 100 to 200, a width of 4 gives 196 to
  // 200 and -4 gives 100 to 104.
  if (sep_width_ >= 0)
    return RECT{rc_item_.right - sep_width_, rc_item_.top, rc_item_.right, rc_item_.bottom};
  return RECT{rc_item_.left, rc_item_.top, rc_item_.left - sep_width_, rc_item_.bottom};
}

void CListHeaderItemUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      if (dragable_ && ThumbRect().Contains(event.ptMouse)) {
        button_state_ |= UISTATE_CAPTURED;
        last_mouse_ = event.ptMouse;
      } else {
        button_state_ |= UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((button_state_ & UISTATE_CAPTURED) != 0) {
        // The end of a drag sends no click, so resizing a column does not count as clicking its
        // heading.
        button_state_ &= ~UISTATE_CAPTURED;
        if (GetParent() != nullptr) GetParent()->NeedParentUpdate();
      } else if ((button_state_ & UISTATE_PUSHED) != 0) {
        button_state_ &= ~UISTATE_PUSHED;
        Invalidate();
        if (rc_item_.Contains(event.ptMouse) && manager_ != nullptr) {
          manager_->SendNotify(this, DUI_MSGTYPE_HEADERCLICK);
        }
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if ((button_state_ & UISTATE_CAPTURED) != 0) {
        int dx = event.ptMouse.x - last_mouse_.x;
        // Storing the position on each move makes dx the step since the last one, which is then
        // added to the current width. For a grip on the left the sign flips: a step of 20 turns a
        // width of 100 into 80.
        last_mouse_ = event.ptMouse;
        int w = std::clamp(rc_item_.Width() + (sep_width_ >= 0 ? dx : -dx), std::max(GetMinWidth(), 16),
                           GetMaxWidth());
        SetFixedWidth(w);
        // The list's rows follow the new columns.
        if (GetParent() != nullptr) GetParent()->NeedParentUpdate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      button_state_ |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      button_state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CListHeaderItemUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "dragable") {
    SetDragable(ParseBool(value));
  } else if (name == "sepwidth") {
    SetSepWidth(ParseInt(value));
  } else if (name == "align") {
    text_style_ = ParseAlign(value, text_style_, false);
  } else if (name == "textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == "font") {
    SetFont(ParseInt(value, -1));
  } else if (name == "sepcolor") {
    SetSepColor(ParseColor(value));
  } else if (name == "hotbkcolor") {
    SetHotBkColor(ParseColor(value));
  } else if (name == "endellipsis") {
    text_style_ = ParseBool(value) ? (text_style_ | DT_END_ELLIPSIS) : (text_style_ & ~DT_END_ELLIPSIS);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CListHeaderItemUI::PaintBkColor(canvas::Canvas& canvas) {
  if ((button_state_ & UISTATE_HOT) != 0 && hot_bk_color_ != 0) {
    canvas.DrawRect(ToRectF(rc_item_), canvas::Paint::Fill(hot_bk_color_, false));
    return;
  }
  CControlUI::PaintBkColor(canvas);
}

void CListHeaderItemUI::PaintStatusImage(canvas::Canvas& canvas) {
  if (sep_color_ == 0 || sep_width_ == 0) return;
  float x = static_cast<float>(rc_item_.right) - 0.5f;
  canvas.DrawLine(x, static_cast<float>(rc_item_.top + 4), x, static_cast<float>(rc_item_.bottom - 4),
                  canvas::Paint::Stroke(sep_color_, 1.0f, false));
}

RECT CListHeaderItemUI::VisibleTextRect() const {
  RECT rc = rc_item_;
  // Clip to every ancestor, so a column that runs past the list's edge is
  // measured and drawn in what is left of it.
  for (const CControlUI* c = GetParent(); c != nullptr; c = c->GetParent()) {
    const RECT& pos = c->GetPos();
    // An ancestor without a size, for instance before its first layout, is skipped, as it would
    // clip everything away.
    if (pos.Width() <= 0 || pos.Height() <= 0) continue;
    rc.left = std::max(rc.left, pos.left);
    rc.right = std::min(rc.right, pos.right);
  }
  // The inset comes off after clipping, so text keeps its gap from the list's edge too. The result
  // can have zero or negative width, which the callers check for.
  rc.left += kTextInset;
  rc.right -= kTextInset;
  return rc;
}

bool CListHeaderItemUI::TextOverflows() const {
  if (manager_ == nullptr || text_.empty() || !IsVisible()) return false;
  // The same rectangle that PaintText draws in, so the answer matches what is on screen.
  RECT rc = VisibleTextRect();
  if (rc.Width() <= 0) return true;
  return manager_->Measurer().Advance(manager_->GetFont(font_), text_) >
         static_cast<float>(rc.Width()) + 0.5f;
}

ARGB CListHeaderItemUI::PaintedTextColor() const {
  ARGB color =
      text_color_ != 0 ? text_color_ : (manager_ != nullptr ? manager_->GetDefaultFontColor() : 0xFF000000);
  // The set or default colour is not used as it is: it is first matched against what lies behind
  // the text.
  return ReadableTextColor(color, BackgroundBehind(*this, bk_color_));
}

void CListHeaderItemUI::PaintText(canvas::Canvas& canvas) {
  if (text_.empty() || manager_ == nullptr) return;
  RECT rc = VisibleTextRect();
  if (rc.Width() <= 0) return;
  canvas.DrawTextInRect(text_, ToRectF(rc), manager_->GetFont(font_), PaintedTextColor(), text_style_);
}

}  // namespace zov::uikit
