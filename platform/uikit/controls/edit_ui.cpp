/*
 * Edits one line of text that the control draws itself. Mouse and key events change model_, which
 * counts caret and anchor in code points; after an edit by the user, Changed copies the text to
 * text_, repaints and sends the notice. Painting and hit testing work on the bytes of DisplayText,
 * the text or its mask, so positions are converted on the way. Text that an input method is
 * composing is kept in composition_ and drawn at the caret without being part of the model.
 */
#include "zov/uikit/edit_ui.h"

#include <algorithm>
#include <cmath>

#include "controls/edit_keys.h"
#include "core/paint_util.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"

namespace zov::uikit {

CEditUI::CEditUI() {
  text_style_ = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  rc_text_padding_ = RECT{4, 3, 4, 3};
  bk_color_ = 0xFFFFFFFF;
}

std::string_view CEditUI::GetClass() const {
  return "EditUI";
}

void* CEditUI::GetInterface(std::string_view name) {
  if (name == "Edit") return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const {
  return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP) : 0;
}

void CEditUI::SetText(std::string_view text) {
  // Equal text leaves the caret and selection alone. No textchanged notice is sent from here, so a
  // handler of that notice can set the text without calling itself again.
  if (model_.text() == text) return;
  model_.SetText(text);
  text_ = model_.text();
  Invalidate();
}

void CEditUI::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  if (read_only_) {
    state_ |= UISTATE_READONLY;
  } else {
    state_ &= ~UISTATE_READONLY;
  }
  Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
  password_ = password;
  Invalidate();
}

void CEditUI::SetSel(long start, long end) {
  size_t len = model_.Length();
  // A negative position means the end of the text and larger ones are cut to it, so SetSel(0, -1)
  // selects all.
  size_t a = start < 0 ? len : std::min<size_t>(static_cast<size_t>(start), len);
  size_t b = end < 0 ? len : std::min<size_t>(static_cast<size_t>(end), len);
  // The first call sets the anchor, the second extends from it. SetSel(5, 2) therefore selects the
  // same text as SetSel(2, 5) but leaves the caret at 2.
  model_.MoveCaret(a, false);
  model_.MoveCaret(b, true);
  Invalidate();
}

std::string CEditUI::DisplayText() const {
  if (!password_) return model_.text();
  std::string out;
  // One mask string for each code point, not for each byte, so model positions also fit the masked
  // text.
  for (size_t i = 0; i < model_.Length(); ++i) out += password_char_;
  return out;
}

void CEditUI::Changed() {
  // text_ is brought up to date before the notice, so that a handler reads the new text.
  text_ = model_.text();
  Invalidate();
  if (manager_ != nullptr) manager_->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (parent_ != nullptr) parent_->DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KILLFOCUS:
      composition_.clear();  // an input method drops what it composed on focus loss
      CControlUI::DoEvent(event);
      return;
    case UIEVENT_SETFOCUS:
      CControlUI::DoEvent(event);
      return;
    case UIEVENT_MOUSEENTER:
      hot_ = true;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_MOUSEMOVE: {
      // A move counts only while the left button is held, that is, as a drag.
      if (event.Type == UIEVENT_MOUSEMOVE && (event.wParam & MK_LBUTTON) == 0) return;
      if (manager_ == nullptr || !IsEnabled()) return;
      // Caret to the nearest code point boundary under the pointer.
      std::string shown = DisplayText();
      float x = static_cast<float>(event.ptMouse.x - rc_item_.left - rc_text_padding_.left);
      canvas::ITextMeasurer& m = manager_->Measurer();
      size_t best = 0;
      // The distance to position 0, where the width is 0; the loop replaces it only with a smaller
      // one.
      float best_dist = std::fabs(x);
      size_t index = 0;
      for (size_t b = 0; b <= shown.size(); ++b) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are no place for a caret. The
        // loop runs to b == size so that the place after the last character is tried too. With
        // widths 0, 8 and 16 and x = 11 the distances are 11, 3 and 5, and the caret goes to 1.
        if (b < shown.size() && (static_cast<unsigned char>(shown[b]) & 0xC0) == 0x80) continue;
        float adv = m.Advance(FontSpec(), std::string_view(shown).substr(0, b));
        if (std::fabs(adv - x) < best_dist) {
          best_dist = std::fabs(adv - x);
          best = index;
        }
        ++index;
      }
      // A press starts a new selection at this point; a drag keeps the anchor and moves the caret.
      model_.MoveCaret(best, event.Type == UIEVENT_MOUSEMOVE);
      Invalidate();
      return;
    }
    case UIEVENT_DBLCLICK:
      model_.SelectAll();
      Invalidate();
      return;
    case UIEVENT_CHAR:
      if (read_only_ || !IsEnabled()) return;
      // Limits typing to the digits 0 to 9, so a sign or a decimal point is refused. SetText does
      // not apply this test.
      if (number_only_ && (event.chKey < '0' || event.chKey > '9')) return;
      if (TypeCharacter(model_, event.chKey, max_char_)) Changed();
      return;
    case UIEVENT_KEYDOWN: {
      // Enter is taken before the editing keys and never changes the text; the notice is sent for
      // a read-only box as well.
      if (event.chKey == VK_RETURN) {
        if (manager_ != nullptr) manager_->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      EditKeyResult r =
          ApplyEditKey(model_, event.chKey, IsKeyDown(VK_SHIFT), IsKeyDown(VK_CONTROL), read_only_, false);
      if (r == EditKeyResult::kTextChanged) Changed();
      if (r == EditKeyResult::kCaretMoved) Invalidate();
      // A key that was consumed without effect ends here too, with no repaint. Other keys go on to
      // the label.
      if (r != EditKeyResult::kNotHandled) return;
      break;
    }
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == "password") {
    SetPasswordMode(ParseBool(value));
  } else if (name == "passwordchar") {
    SetPasswordChar(value);
  } else if (name == "numberonly") {
    SetNumberOnly(ParseBool(value));
  } else if (name == "maxchar") {
    SetMaxChar(static_cast<UINT>(ParseInt(value, 255)));
  } else if (name == "text") {
    SetText(value);
  } else if (name == "tipvalue" || name == "prompttext") {
    SetTipValue(value);
  } else if (name == "tipvaluecolor" || name == "prompttextcolor") {
    tip_color_ = ParseColor(value);
  } else if (name == "nativebkcolor") {
    SetNativeEditBkColor(ParseColor(value));
  } else if (name == "focusbkcolor") {
    focus_bk_color_ = ParseColor(value);
  } else if (name == "hotbordercolor") {
    hot_border_color_ = ParseColor(value);
  } else if (name == "forecolor") {
    // The text colour of the native edit this kit replaces.
    SetTextColor(ParseColor(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CEditUI::PaintBkColor(canvas::Canvas& canvas) {
  ARGB saved = bk_color_;
  if (focused_ && focus_bk_color_ != 0) {
    bk_color_ = focus_bk_color_;
  } else if (native_bk_color_ != 0) {
    bk_color_ = native_bk_color_;
  }
  CLabelUI::PaintBkColor(canvas);
  bk_color_ = saved;
}

ARGB CEditUI::PaintedTextColor() const {
  ARGB color = CurrentTextColor();
  if (!IsEnabled()) return color;
  // The same order of choice as in PaintBkColor: focus colour, native colour, own colour. The two
  // must change together, or the text is made readable against the wrong background.
  ARGB own = focused_ && focus_bk_color_ != 0 ? focus_bk_color_
                                              : (native_bk_color_ != 0 ? native_bk_color_ : bk_color_);
  return ReadableTextColor(color, BackgroundBehind(*this, own));
}

void CEditUI::SetCompositionText(std::string_view text) {
  if (composition_ == text) return;
  composition_ = text;
  Invalidate();
}

void CEditUI::PaintText(canvas::Canvas& canvas) {
  RECT rc = rc_item_;
  rc.Deflate(rc_text_padding_);
  if (rc.IsEmpty()) return;
  const canvas::FontSpec& font = FontSpec();
  // An empty box that has the focus goes on past this, because its caret must still be drawn.
  if (model_.Length() == 0 && !focused_ && composition_.empty()) {
    if (!tip_value_.empty()) canvas.DrawTextInRect(tip_value_, ToRectF(rc), font, tip_color_, text_style_);
    return;
  }
  std::string shown = DisplayText();
  // Text being composed sits at the caret, underlined, until committed.
  const size_t caret_byte =
      password_ ? model_.caret() * password_char_.size() : model_.ByteOffset(model_.caret());
  if (!composition_.empty()) shown.insert(caret_byte, composition_);
  const ARGB color = PaintedTextColor();
  canvas::CanvasSaver saver(canvas);
  canvas.ClipRect(ToRectF(rc));
  canvas::FontMetrics fm = canvas.Metrics(font);
  // Centres the font's full height: for top 0, height 20, ascent 12 and descent 4 the baseline is
  // 14, and the text covers 2 to 18.
  float baseline = rc.top + (rc.Height() + fm.ascent - fm.descent) / 2.0f;
  auto advance_to = [&](size_t index) {
    // A byte offset into the shown text. With a mask of 3 bytes, position 3 is byte 9.
    size_t bytes = password_ ? index * password_char_.size() : model_.ByteOffset(index);
    // Places behind the caret lie after the inserted composition: with the caret at byte 4 and 3
    // composed bytes, byte 6 is measured at 9. The caret's own place is not moved, so it gives the
    // start of the composition.
    if (bytes > caret_byte) bytes += composition_.size();
    return canvas.MeasureAdvance(std::string_view(shown).substr(0, bytes), font);
  };
  const float composition_x = advance_to(model_.caret());
  float caret_x = composition_x + canvas.MeasureAdvance(
                                      std::string_view(shown).substr(caret_byte, composition_.size()), font);
  // Scroll so that the caret stays inside the box.
  float offset = std::max(0.0f, caret_x - static_cast<float>(rc.Width()) + 2);
  // With a box 100 wide and the caret at 130 the offset is 32, which puts the caret at 98 and
  // leaves 2 pixels for its line. A caret at 50 gives offset 0. It is worked out anew at each
  // painting, so no scroll position is stored.
  float x0 = static_cast<float>(rc.left) - offset;
  if (model_.HasSelection() && focused_) {
    float a = advance_to(std::min(model_.anchor(), model_.caret()));
    float b = advance_to(std::max(model_.anchor(), model_.caret()));
    // Drawn before the text, so that the letters lie on top of the selection.
    canvas.DrawRect(canvas::RectF{x0 + a, baseline - fm.ascent, x0 + b, baseline + fm.descent},
                    canvas::Paint::Fill(0xFF99C9EF));
  }
  canvas.DrawText(shown, x0, baseline, font, color);
  if (!composition_.empty()) {
    canvas.DrawLine(x0 + composition_x, baseline + 2, x0 + caret_x, baseline + 2,
                    canvas::Paint::Stroke(color, 1.0f, false));
  }
  // A read-only box can show a selection but no caret.
  if (focused_ && !read_only_) {
    canvas.DrawLine(x0 + caret_x + 0.5f, baseline - fm.ascent, x0 + caret_x + 0.5f, baseline + fm.descent,
                    canvas::Paint::Stroke(color, 1.0f, false));
  }
}

}  // namespace zov::uikit
