/*
 * Makes a push button out of a label. DoEvent keeps the hot, pushed and captured bits in state_,
 * and the paint methods pick colours and images from those bits. A mouse click and the Space or
 * Enter key both end in Activate, which sends the click notice. A colour of 0 or an empty image
 * name means "not set", and the choice then falls through to the next state that applies.
 */
#include "zov/uikit/button_ui.h"

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

CButtonUI::CButtonUI() {
  text_style_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

std::string_view CButtonUI::GetClass() const {
  return "ButtonUI";
}

void* CButtonUI::GetInterface(std::string_view name) {
  if (name == "Button") return this;
  return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const {
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Replaces all the bits, so a press in progress is dropped: the button-up that follows finds no
  // captured bit and sends no click.
  if (!enabled) state_ = UISTATE_DISABLED;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // The two bounds are markers and are themselves excluded. With the mouse disabled the button
  // lets its parent have the event, as if it were not there.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (parent_ != nullptr) {
      parent_->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    // The second press of two quick clicks arrives as a double click. Treating it as a press lets
    // its release send a click too.
    case UIEVENT_DBLCLICK:
      if (rc_item_.Contains(event.ptMouse) && IsEnabled()) {
        state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // While the button is held, the pushed look follows the pointer: it goes when the pointer is
      // dragged off and returns when it comes back.
      if ((state_ & UISTATE_CAPTURED) != 0) {
        if (rc_item_.Contains(event.ptMouse)) {
          state_ |= UISTATE_PUSHED;
        } else {
          state_ &= ~UISTATE_PUSHED;
        }
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((state_ & UISTATE_CAPTURED) != 0) {
        bool inside = rc_item_.Contains(event.ptMouse);
        // The bits are cleared before Activate, so a handler of the click finds the button already
        // released. A release outside the button ends the press without a click.
        state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (inside) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") {
    normal_image_ = value;
  } else if (name == "hotimage") {
    hot_image_ = value;
  } else if (name == "pushedimage") {
    pushed_image_ = value;
  } else if (name == "focusedimage") {
    focused_image_ = value;
  } else if (name == "disabledimage") {
    disabled_image_ = value;
  } else if (name == "foreimage") {
    fore_image_ = value;
  } else if (name == "hotbkcolor") {
    SetHotBkColor(ParseColor(value));
  } else if (name == "pushedbkcolor") {
    SetPushedBkColor(ParseColor(value));
  } else if (name == "disabledbkcolor") {
    disabled_bk_color_ = ParseColor(value);
  } else if (name == "hottextcolor") {
    SetHotTextColor(ParseColor(value));
  } else if (name == "pushedtextcolor") {
    SetPushedTextColor(ParseColor(value));
  } else if (name == "focusedtextcolor") {
    focused_text_color_ = ParseColor(value);
  } else if (name == "hotbordercolor") {
    SetHotBorderColor(ParseColor(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
  Invalidate();
}

// The second test takes hot or pushed, so a pressed button without a pushed colour shows the hot
// one. With pushed 0 and hot set, a press skips the first test and returns the hot colour, even if
// the hot bit is clear.
ARGB CButtonUI::CurrentTextColor() const {
  if (!IsEnabled()) return CLabelUI::CurrentTextColor();
  if ((state_ & UISTATE_PUSHED) != 0 && pushed_text_color_ != 0) return pushed_text_color_;
  if ((state_ & (UISTATE_HOT | UISTATE_PUSHED)) != 0 && hot_text_color_ != 0) return hot_text_color_;
  if ((state_ & UISTATE_FOCUSED) != 0 && focused_text_color_ != 0) return focused_text_color_;
  return CLabelUI::CurrentTextColor();
}

void CButtonUI::PaintBkColor(canvas::Canvas& canvas) {
  // The base paints from bk_color_, so the state's colour is lent to it for one call and the
  // layout's own value is put back afterwards.
  ARGB saved = bk_color_;
  if (!IsEnabled() && disabled_bk_color_ != 0) {
    bk_color_ = disabled_bk_color_;
  } else if ((state_ & UISTATE_PUSHED) != 0 && pushed_bk_color_ != 0) {
    bk_color_ = pushed_bk_color_;
  } else if ((state_ & (UISTATE_HOT | UISTATE_PUSHED)) != 0 && hot_bk_color_ != 0) {
    bk_color_ = hot_bk_color_;
  }
  CLabelUI::PaintBkColor(canvas);
  bk_color_ = saved;
}

void CButtonUI::PaintStatusImage(canvas::Canvas& canvas) {
  const std::string* image = &normal_image_;
  if (!IsEnabled() && !disabled_image_.empty()) {
    image = &disabled_image_;
  } else if ((state_ & UISTATE_PUSHED) != 0 && !pushed_image_.empty()) {
    image = &pushed_image_;
  } else if ((state_ & (UISTATE_HOT | UISTATE_PUSHED)) != 0 && !hot_image_.empty()) {
    image = &hot_image_;
  } else if ((state_ & UISTATE_FOCUSED) != 0 && !focused_image_.empty()) {
    image = &focused_image_;
  }
  if (!image->empty()) DrawImage(canvas, *image, rc_item_);
  // Drawn last and in each state, so it lies over whichever image was chosen above.
  if (!fore_image_.empty()) DrawImage(canvas, fore_image_, rc_item_);
}

void CButtonUI::PaintBorder(canvas::Canvas& canvas) {
  ARGB saved = border_color_;
  if ((state_ & UISTATE_HOT) != 0 && hot_border_color_ != 0) border_color_ = hot_border_color_;
  CLabelUI::PaintBorder(canvas);
  border_color_ = saved;
}

}  // namespace zov::uikit
