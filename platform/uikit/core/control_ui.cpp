/*
 * Implements the base control together with the parsers that turn attribute text into numbers,
 * colours and rectangles. Attributes arrive as a list, are split into pairs and end in setters
 * that store the value and ask for a repaint or a new layout. A layout request goes up to the
 * parent and the manager and is answered later by SetPos. Events pass an optional callback first
 * and climb the parent chain when a control has no use for them. Painting runs through a fixed
 * sequence of steps that subclasses can fill in.
 */
#include "zov/uikit/control_ui.h"

#include <zov/ascii_text.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "core/image_spec.h"
#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

// --- attribute value parsing ----------------------------------------------------

namespace {

// Up to n comma-separated integers; missing ones repeat the last (so "4"
// reads as 4,4,4,4 for borders but callers decide).
int ParseInts(std::string_view text, int* out, int n) {
  // Returns how many values were written; later slots keep what the caller put there, so "4" fills
  // only the first. An unreadable part still counts and gets ParseInt's default, while a trailing
  // comma adds nothing.
  int count = 0;
  text = zov::Trim(text, zov::kBlanks);
  while (!text.empty() && count < n) {
    size_t comma = text.find(',');
    std::string_view part = zov::Trim(text.substr(0, comma), zov::kBlanks);
    out[count++] = ParseInt(part);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return count;
}

}  // namespace

// Reads the leading number and ignores what follows, so "12px" gives 12. Empty text, text without
// a leading number and values too large for an int return the fallback.
int ParseInt(std::string_view text, int fallback) {
  text = zov::Trim(text, zov::kBlanks);
  // std::from_chars accepts a minus sign but no plus sign, so that one is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return fallback;
  return value;
}

// Reads hexadecimal colours with or without a "#" or "0x" prefix. Unreadable text gives 0, which
// the paint code takes as no colour.
ARGB ParseColor(std::string_view text) {
  text = zov::Trim(text, zov::kBlanks);
  if (!text.empty() && text.front() == '#') {
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // std::from_chars would stop at the x of the prefix and return 0, so the prefix has to go
    // first.
    text.remove_prefix(2);
  }
  uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc()) return 0;
  // The digit count decides, not the value: "#FF8000" becomes 0xFFFF8000, while "#80FF0000" keeps
  // its own alpha of 0x80.
  if (text.size() <= 6) value |= 0xFF000000u;  // #RRGGBB is opaque
  return value;
}

// The order is left, top, right, bottom, and missing values are 0, so "4" sets only the left side.
RECT ParseRect(std::string_view text) {
  int v[4] = {0, 0, 0, 0};
  ParseInts(text, v, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(std::string_view text) {
  int v[2] = {0, 0};
  int n = ParseInts(text, v, 2);
  // One number stands for both dimensions: "6" gives 6 by 6.
  if (n == 1) v[1] = v[0];
  return SIZE{v[0], v[1]};
}

// Anything but "true", "yes" (both in any case) or "1" counts as false, empty text included.
bool ParseBool(std::string_view text) {
  text = zov::Trim(text, zov::kBlanks);
  return zov::EqualsIgnoreCase(text, "true") || text == "1" || zov::EqualsIgnoreCase(text, "yes");
}

// Replaces the alignment bits of one axis in current and returns the result; other flags survive.
// If none of the words is found, the bits stay clear, which means left or top, so those two words
// need no branch of their own.
UINT ParseAlign(std::string_view text, UINT current, bool vertical) {
  text = zov::Trim(text, zov::kBlanks);
  if (!vertical) {
    current &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (text.find("center") != std::string_view::npos) current |= DT_CENTER;
    if (text.find("right") != std::string_view::npos) current |= DT_RIGHT;
    if (text.find("top") != std::string_view::npos || text.find("bottom") != std::string_view::npos ||
        text.find("vcenter") != std::string_view::npos) {
      // Horizontal text may name a vertical side too. "right bottom" sets DT_RIGHT here, and the
      // second call adds DT_BOTTOM without touching the horizontal bits.
      current = ParseAlign(text, current, true);
    }
  } else {
    current &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
    if (text.find("center") != std::string_view::npos) current |= DT_VCENTER;
    if (text.find("bottom") != std::string_view::npos) current |= DT_BOTTOM;
  }
  return current;
}

// --- CControlUI -------------------------------------------------------------------------

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The manager may still refer to this control, for instance as the focused one, and has to let
  // go before the memory does.
  if (manager_ != nullptr) manager_->ReapObjects(this);
}

std::string_view CControlUI::GetClass() const {
  return "ControlUI";
}

// Null tells the caller that the interface is not supported. Subclasses test their own names first
// and fall back to this one.
void* CControlUI::GetInterface(std::string_view name) {
  if (name == "Control") return this;
  return nullptr;
}

bool CControlUI::Activate() {
  return IsVisible() && IsEnabled();
}

// The old manager must be told before manager_ is overwritten, as nothing here could reach it
// afterwards. Setting the same manager again skips that step. Init runs only for a control with a
// parent, even if init is true.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  if (manager_ != nullptr && manager_ != manager) manager_->ReapObjects(this);
  manager_ = manager;
  parent_ = parent;
  if (init && parent_ != nullptr) Init();
}

void CControlUI::SetText(std::string_view text) {
  // Equal text returns early, so setting it repeatedly costs no repaint. The colour and image
  // setters below follow the same rule.
  if (text_ == text) return;
  text_ = text;
  Invalidate();
}

void CControlUI::SetBkColor(ARGB color) {
  if (bk_color_ == color) return;
  bk_color_ = color;
  Invalidate();
}
void CControlUI::SetBkColor2(ARGB color) {
  if (bk_color2_ == color) return;
  bk_color2_ = color;
  Invalidate();
}
void CControlUI::SetBkColor3(ARGB color) {
  if (bk_color3_ == color) return;
  bk_color3_ = color;
  Invalidate();
}
void CControlUI::SetBkImage(std::string_view image) {
  if (bk_image_ == image) return;
  bk_image_ = image;
  Invalidate();
}
void CControlUI::SetBorderColor(ARGB color) {
  if (border_color_ == color) return;
  border_color_ = color;
  Invalidate();
}
void CControlUI::SetFocusBorderColor(ARGB color) {
  if (focus_border_color_ == color) return;
  focus_border_color_ = color;
  Invalidate();
}
void CControlUI::SetBorderSize(int size) {
  border_rect_ = RECT{size, size, size, size};
  Invalidate();
}
void CControlUI::SetBorderSize(const RECT& rc) {
  border_rect_ = rc;
  Invalidate();
}
void CControlUI::SetBorderRound(SIZE round) {
  border_round_ = round;
  Invalidate();
}

// Takes the result of a layout. An inverted rectangle is collapsed to zero size at its left or top
// edge, so later code can rely on sizes not being negative.
void CControlUI::SetPos(RECT rc, bool need_invalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  RECT old = rc_item_;
  rc_item_ = rc;
  // The layout has now reached this control, so the mark set by NeedUpdate is cleared.
  update_needed_ = false;
  // Old and new area are repainted together; the new one alone would leave the former image on
  // screen.
  if (need_invalidate && manager_ != nullptr && !(old == rc)) manager_->Invalidate(UnionRect(old, rc));
}

void CControlUI::Move(SIZE offset, bool need_invalidate) {
  // A shift, not a new layout: containers move their children themselves.
  RECT old = rc_item_;
  // update_needed_ stays as it was, so a pending layout is not lost through scrolling.
  rc_item_.Offset(offset.cx, offset.cy);
  if (need_invalidate && manager_ != nullptr) manager_->Invalidate(UnionRect(old, rc_item_));
}

// Size and spacing matter to whoever arranges this control, so these setters ask the parent for a
// new layout rather than just a repaint.
void CControlUI::SetPadding(const RECT& padding) {
  rc_padding_ = padding;
  NeedParentUpdate();
}
void CControlUI::SetFixedXY(SIZE xy) {
  xy_fixed_ = xy;
  // The fixed position is used for floats only; for other controls it is stored without a new
  // layout.
  if (float_) NeedParentUpdate();
}
void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes are ignored and the old value stays. Zero is allowed and stands for "not fixed"
  // in the container's layout.
  if (cx < 0) return;
  cxy_fixed_.cx = cx;
  NeedParentUpdate();
}
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  cxy_fixed_.cy = cy;
  NeedParentUpdate();
}
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  cxy_min_.cx = cx;
  NeedParentUpdate();
}
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  cxy_max_.cx = cx;
  NeedParentUpdate();
}
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  cxy_min_.cy = cy;
  NeedParentUpdate();
}
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  cxy_max_.cy = cy;
  NeedParentUpdate();
}

// The default ignores the space on offer and reports the fixed size, with 0 on an axis that has
// none. Controls that size themselves by content need to override it.
SIZE CControlUI::EstimateSize(SIZE /*available*/) {
  return cxy_fixed_;
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // The effective state is noted before the flag changes. Under a hidden parent the flag may flip
  // without any visible effect, and then no layout is requested.
  bool was = IsVisible();
  visible_ = visible;
  if (focused_ && !visible_) focused_ = false;
  // A hidden control must not keep receiving keyboard input, so it gives up the focus.
  if (manager_ != nullptr && !visible_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
  // The request goes to the parent because NeedUpdate on a control that has just been hidden
  // returns without doing anything.
  if (IsVisible() != was) NeedParentUpdate();
}

// Visibility imposed from above. No layout is requested here; the ancestor whose own state changed
// does that in SetVisible.
void CControlUI::SetInternVisible(bool visible) {
  intern_visible_ = visible;
  if (!visible && manager_ != nullptr && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled_) {
    state_ &= ~UISTATE_DISABLED;
  } else {
    // Disabling overwrites the other state bits, focus included, so no leftover state shows on a
    // disabled control. Enabling removes just the disabled bit and does not bring the others back.
    state_ = UISTATE_DISABLED;
  }
  Invalidate();
}

void CControlUI::SetFocus() {
  if (manager_ != nullptr) manager_->SetFocus(this);
}

void CControlUI::SetFloat(bool is_float) {
  if (float_ == is_float) return;
  float_ = is_float;
  NeedParentUpdate();
}

// The old entry is removed first, so a new value replaces it and an empty value amounts to
// deleting the attribute.
void CControlUI::AddCustomAttribute(std::string_view name, std::string_view value) {
  auto it = custom_attributes_.find(name);
  if (it != custom_attributes_.end()) custom_attributes_.erase(it);
  if (!value.empty()) custom_attributes_.emplace(std::string(name), std::string(value));
}

// Returns a reference, and an unknown name gets a shared empty string that lives as long as the
// program. A reference to a stored value ends when that attribute is set again or removed.
const std::string& CControlUI::GetCustomAttribute(std::string_view name) const {
  static const std::string kEmpty;
  auto it = custom_attributes_.find(name);
  return it == custom_attributes_.end() ? kEmpty : it->second;
}

bool CControlUI::HasCustomAttribute(std::string_view name) const {
  return custom_attributes_.count(name) != 0;
}

bool CControlUI::RemoveCustomAttribute(std::string_view name) {
  auto it = custom_attributes_.find(name);
  if (it == custom_attributes_.end()) return false;
  custom_attributes_.erase(it);
  return true;
}

void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "pos") {
    RECT rc = ParseRect(value);
    SetFixedXY(SIZE{rc.left, rc.top});
    // "10,20,110,60" gives position 10,20 and size 100 by 40. The lower limit of 0 is needed
    // because the setters ignore negative sizes and would leave the previous one in place.
    SetFixedWidth(std::max(0, rc.right - rc.left));
    SetFixedHeight(std::max(0, rc.bottom - rc.top));
  } else if (name == "padding") {
    SetPadding(ParseRect(value));
  } else if (name == "bkcolor" || name == "bkcolor1") {
    SetBkColor(ParseColor(value));
  } else if (name == "bkcolor2") {
    SetBkColor2(ParseColor(value));
  } else if (name == "bkcolor3") {
    SetBkColor3(ParseColor(value));
  } else if (name == "bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (name == "focusbordercolor") {
    SetFocusBorderColor(ParseColor(value));
  } else if (name == "bordersize") {
    // A single number applies to all four sides. Sent through ParseRect it would reach only the
    // left one.
    if (value.find(',') == std::string_view::npos) {
      SetBorderSize(ParseInt(value));
    } else {
      SetBorderSize(ParseRect(value));
    }
  } else if (name == "leftbordersize") {
    border_rect_.left = ParseInt(value);
  } else if (name == "topbordersize") {
    border_rect_.top = ParseInt(value);
  } else if (name == "rightbordersize") {
    border_rect_.right = ParseInt(value);
  } else if (name == "bottombordersize") {
    border_rect_.bottom = ParseInt(value);
  } else if (name == "borderstyle") {
    border_style_ = ParseInt(value);
  } else if (name == "borderround") {
    SetBorderRound(ParseSize(value));
  } else if (name == "bkimage") {
    SetBkImage(value);
  } else if (name == "width") {
    SetFixedWidth(ParseInt(value));
  } else if (name == "height") {
    SetFixedHeight(ParseInt(value));
  } else if (name == "minwidth") {
    SetMinWidth(ParseInt(value));
  } else if (name == "minheight") {
    SetMinHeight(ParseInt(value));
  } else if (name == "maxwidth") {
    SetMaxWidth(ParseInt(value));
  } else if (name == "maxheight") {
    SetMaxHeight(ParseInt(value));
  } else if (name == "name") {
    // The old name is saved because the manager needs both names to update its lookup, and SetName
    // overwrites it.
    std::string old = name_;
    SetName(value);
    if (manager_ != nullptr && old != name_) manager_->RenameControl(this, old);
  } else if (name == "text") {
    SetText(value);
  } else if (name == "tooltip") {
    SetToolTip(value);
  } else if (name == "userdata") {
    SetUserData(value);
  } else if (name == "tag") {
    SetTag(static_cast<uintptr_t>(ParseInt(value)));
  } else if (name == "enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == "mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (name == "keyboard") {
    SetKeyboardEnabled(ParseBool(value));
  } else if (name == "visible") {
    SetVisible(ParseBool(value));
  } else if (name == "float") {
    SetFloat(ParseBool(value));
  } else if (name == "menu") {
    SetContextMenuUsed(ParseBool(value));
  } else {
    // Unknown names are not an error; they are kept as text for the application to read back.
    AddCustomAttribute(name, value);
  }
}

// Applies name="value" pairs from left to right, so the later of two equal names has the last
// word. Parsing stops at the first malformed pair, and the pairs before it stay applied. Returns
// the control itself, which allows chained calls.
CControlUI* CControlUI::ApplyAttributeList(std::string_view list) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n' || list[i] == '\r')) ++i;
    size_t eq = list.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string_view key = zov::Trim(list.substr(i, eq - i), zov::kBlanks);
    size_t q = eq + 1;
    while (q < list.size() && list[q] == ' ') ++q;
    // Values must be quoted; a bare value ends the parsing.
    if (q >= list.size() || (list[q] != '"' && list[q] != '\'')) break;
    char quote = list[q];
    // The value runs to the next quote of the same kind, so text='say "hi"' keeps its inner double
    // quotes. There is no escape character.
    size_t end = list.find(quote, q + 1);
    if (end == std::string_view::npos) break;
    SetAttribute(key, list.substr(q + 1, end - q - 1));
    i = end + 1;
  }
  return this;
}

// The flags work as filters that must all pass before proc is asked, and proc then returns the
// control or null. For a hit test, data must point to a POINT, and controls closed to the mouse do
// not count as hit.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) != 0 && (!mouse_enabled_ || !rc_item_.Contains(*static_cast<POINT*>(data)))) {
    return nullptr;
  }
  if ((flags & UIFIND_UPDATETEST) != 0 && !update_needed_) return nullptr;
  return proc(this, data);
}

void CControlUI::Invalidate() {
  if (!IsVisible() || manager_ == nullptr) return;
  manager_->Invalidate(rc_item_);
}

// Marks this control for layout and tells the manager that work is waiting. A hidden control does
// nothing, as it takes no part in layout.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  update_needed_ = true;
  if (manager_ != nullptr) manager_->NeedUpdate();
  Invalidate();
}

void CControlUI::NeedParentUpdate() {
  // Without a parent the control is the root of its tree and has to lay itself out.
  if (parent_ != nullptr) {
    parent_->NeedUpdate();
  } else {
    NeedUpdate();
  }
  // A hidden parent returns from NeedUpdate early, so the manager is also told directly.
  if (manager_ != nullptr) manager_->NeedUpdate();
}

bool CControlUI::SetTimer(UINT id, UINT elapse_ms) {
  // Timers belong to the manager, so a control that is not attached yet gets false.
  return manager_ != nullptr && manager_->SetTimer(this, id, elapse_ms);
}

void CControlUI::KillTimer(UINT id) {
  if (manager_ != nullptr) manager_->KillTimer(this, id);
}

void CControlUI::Init() {
  DoInit();
}

void CControlUI::Event(TEventUI& event) {
  // The callback sees the event first and can stop it by returning false.
  if (OnEvent && !OnEvent(event)) return;
  DoEvent(event);
}

// Default handling. Focus, cursor and timer events end here; other types climb to the parent,
// apart from a context menu that this control answers itself.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      return;
    case UIEVENT_SETFOCUS:
      focused_ = true;
      state_ |= UISTATE_FOCUSED;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      focused_ = false;
      state_ &= ~UISTATE_FOCUSED;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (manager_ != nullptr) manager_->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // Only a control that opted in reports the menu; otherwise the request moves up, so a panel
      // can offer one menu for its children. The mouse position travels packed into a single
      // value.
      if (IsContextMenuUsed()) {
        if (manager_ != nullptr) {
          manager_->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam,
                               MAKELPARAM(event.ptMouse.x, event.ptMouse.y));
        }
        return;
      }
      break;
    default:
      break;
  }
  // The parent's DoEvent is called directly, so its OnEvent callback does not see events that
  // climb up from children.
  if (parent_ != nullptr) parent_->DoEvent(event);
}

// Fixed order from back to front: colour, image, state image, text, border. Overrides of single
// steps can rely on what is already beneath them.
void CControlUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  if (!IntersectRect(&rc_paint_, paint_rect, rc_item_)) return;
  if (border_round_.cx > 0 || border_round_.cy > 0) {
    canvas::CanvasSaver saver(canvas);
    // border_round_ holds a diameter, so 8 gives a radius of 4. The horizontal value is used for
    // both directions.
    canvas.ClipRoundRect(ToRectF(rc_item_),
                         canvas::CornerRadii::Uniform(static_cast<float>(border_round_.cx) / 2), true);
    PaintBkColor(canvas);
    PaintBkImage(canvas);
    PaintStatusImage(canvas);
    PaintText(canvas);
  } else {
    PaintBkColor(canvas);
    PaintBkImage(canvas);
    PaintStatusImage(canvas);
    PaintText(canvas);
  }
  // The border is drawn after the rounded clip has been lifted, since the clip could shave off the
  // stroke's outer edge.
  PaintBorder(canvas);
}

void CControlUI::PaintBkColor(canvas::Canvas& canvas) {
  // The first colour switches the background on; without it the other two have no effect.
  if (bk_color_ == 0) return;
  canvas::RectF rc = ToRectF(rc_item_);
  if (bk_color2_ != 0) {
    // Two-colour backgrounds: upper half then lower half, as a cheap gradient.
    canvas::RectF top = rc;
    // For an item from 0 to 40 the halves meet at 20. The shared edge leaves no gap between them.
    top.bottom = (rc.top + rc.bottom) / 2;
    canvas::RectF bottom = rc;
    bottom.top = top.bottom;
    canvas.DrawRect(top, canvas::Paint::Fill(bk_color_, false));
    // The third colour, if set, takes the lower half instead of the second; the second is still
    // needed to turn the split on.
    canvas.DrawRect(bottom, canvas::Paint::Fill(bk_color3_ != 0 ? bk_color3_ : bk_color2_, false));
    return;
  }
  if (border_round_.cx > 0 || border_round_.cy > 0) {
    canvas.DrawRoundRect(rc, static_cast<float>(border_round_.cx) / 2, canvas::Paint::Fill(bk_color_));
  } else {
    canvas.DrawRect(rc, canvas::Paint::Fill(bk_color_, false));
  }
}

void CControlUI::PaintBkImage(canvas::Canvas& canvas) {
  if (!bk_image_.empty()) DrawImage(canvas, bk_image_, rc_item_);
}

// Empty steps for subclasses. DoPaint calls them at their place in the order, so an override needs
// no change there.
void CControlUI::PaintStatusImage(canvas::Canvas& /*canvas*/) {}
void CControlUI::PaintText(canvas::Canvas& /*canvas*/) {}

void CControlUI::PaintBorder(canvas::Canvas& canvas) {
  // The focus colour replaces the normal one only if it is set, so controls without it look the
  // same with and without focus.
  ARGB color = (focused_ && focus_border_color_ != 0) ? focus_border_color_ : border_color_;
  if (color == 0) return;
  const RECT& b = border_rect_;
  if (b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0) return;
  bool uniform = b.left == b.top && b.left == b.right && b.left == b.bottom;
  if (uniform) {
    float w = static_cast<float>(b.left);
    // A stroke is centred on its path. Moving the path in by half the width, 1 pixel for a border
    // of 2, keeps the whole line inside the item.
    canvas::RectF rc = ToRectF(rc_item_).Inset(w / 2, w / 2);
    canvas::Paint paint = canvas::Paint::Stroke(color, w, border_round_.cx > 0);
    if (border_style_ == 1) paint.SetDash({4, 2});
    if (border_style_ == 2) paint.SetDash({1, 1});
    if (border_round_.cx > 0 || border_round_.cy > 0) {
      canvas.DrawRoundRect(rc, static_cast<float>(border_round_.cx) / 2, paint);
    } else {
      canvas.DrawRect(rc, paint);
    }
    return;
  }
  // Per-side borders are filled bands inside the item.
  canvas::Paint fill = canvas::Paint::Fill(color, false);
  const RECT& r = rc_item_;
  // With the left edge at 10 and a left border of 3, the band covers 10 to 13. Bands meet in the
  // corners, and sides of 0 are skipped. Rounding and dash style apply only to the uniform border
  // above.
  if (b.left > 0) canvas.DrawRect(ToRectF(RECT{r.left, r.top, r.left + b.left, r.bottom}), fill);
  if (b.top > 0) canvas.DrawRect(ToRectF(RECT{r.left, r.top, r.right, r.top + b.top}), fill);
  if (b.right > 0) canvas.DrawRect(ToRectF(RECT{r.right - b.right, r.top, r.right, r.bottom}), fill);
  if (b.bottom > 0) canvas.DrawRect(ToRectF(RECT{r.left, r.bottom - b.bottom, r.right, r.bottom}), fill);
}

// Returns true only if something was painted. Empty text, a control without a manager and an image
// the manager cannot supply give false, so callers can fall back to other drawing.
bool CControlUI::DrawImage(canvas::Canvas& canvas, std::string_view image, const RECT& rc) {
  if (image.empty() || manager_ == nullptr) return false;
  ImageSpec spec = ParseImageSpec(image);
  const canvas::Surface* surface = manager_->GetImage(spec.file);
  if (surface == nullptr) return false;
  return PaintImageSpec(canvas, *surface, spec, rc);
}

// An explicit tooltip wins. Otherwise the full text is offered only if it does not fit, and an
// empty result means there is nothing to show.
std::string CControlUI::HoverText() const {
  if (!tooltip_.empty()) return tooltip_;
  if (TextOverflows()) return GetText();
  return {};
}

}  // namespace zov::uikit
