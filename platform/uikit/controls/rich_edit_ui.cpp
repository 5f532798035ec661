#include "zov/uikit/rich_edit_ui.h"

#include <algorithm>
#include <cmath>

#include "controls/edit_keys.h"
#include "core/paint_util.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/text_contrast.h"

namespace zov::uikit {

CRichEditUI::CRichEditUI() {
  bk_color_ = 0xFFFFFFFF;
  EnableScrollBar(true, false);
}

std::string_view CRichEditUI::GetClass() const {
  return "RichEditUI";
}

void* CRichEditUI::GetInterface(std::string_view name) {
  if (name == "RichEdit") return this;
  return CContainerUI::GetInterface(name);
}

UINT CRichEditUI::GetControlFlags() const {
  return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (want_return_ ? UIFLAG_WANTRETURN : 0)) : 0;
}

const canvas::FontSpec& CRichEditUI::FontSpec() const {
  static const canvas::FontSpec kFallback;
  return manager_ != nullptr ? manager_->GetFont(font_) : kFallback;
}

void CRichEditUI::SetText(std::string_view text) {
  model_.SetText(text);
  text_ = model_.text();
  NeedUpdate();
}

void CRichEditUI::AppendText(std::string_view text) {
  model_.MoveCaret(model_.Length(), false);
  model_.Insert(text);
  text_ = model_.text();
  NeedUpdate();
}

void CRichEditUI::Relayout() {
  lines_.clear();
  if (manager_ == nullptr) return;
  canvas::ITextMeasurer& m = manager_->Measurer();
  line_height_ = std::max(1, static_cast<int>(std::ceil(m.Metrics(FontSpec()).line_height)));
  RECT rc = rc_item_;
  rc.Deflate(rc_inset_);
  rc.Deflate(rc_text_padding_);
  int width = rc.Width();
  if (vertical_scroll_bar_ != nullptr) width -= vertical_scroll_bar_->GetFixedWidth();
  if (width <= 0) return;
  lines_ = m.WrapLines(FontSpec(), model_.text(), static_cast<float>(width));
  if (lines_.empty()) lines_.emplace_back();
}

void CRichEditUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  Relayout();
  RECT area = rc_item_;
  area.Deflate(rc_inset_);
  int content =
      static_cast<int>(lines_.size()) * line_height_ + rc_text_padding_.top + rc_text_padding_.bottom;
  ProcessScrollBar(area, 0, content);
}

void CRichEditUI::Changed() {
  text_ = model_.text();
  NeedUpdate();
  if (manager_ != nullptr) manager_->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CRichEditUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      focused_ = event.Type == UIEVENT_SETFOCUS;
      if (!focused_) composition_.clear();
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
      return;
    case UIEVENT_CHAR:
      if (read_only_ || !IsEnabled()) return;
      if (TypeCharacter(model_, event.chKey, max_char_)) Changed();
      return;
    case UIEVENT_KEYDOWN: {
      switch (event.chKey) {
        case VK_RETURN:
          if (want_return_ && !read_only_) {
            if (model_.Insert("\n", max_char_)) Changed();
          } else if (manager_ != nullptr) {
            manager_->SendNotify(this, DUI_MSGTYPE_RETURN);
          }
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        default:
          break;
      }
      EditKeyResult r =
          ApplyEditKey(model_, event.chKey, IsKeyDown(VK_SHIFT), IsKeyDown(VK_CONTROL), read_only_, true);
      if (r == EditKeyResult::kTextChanged) Changed();
      if (r == EditKeyResult::kCaretMoved) Invalidate();
      if (r != EditKeyResult::kNotHandled) return;
      break;
    }
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == "wantreturn") {
    SetWantReturn(ParseBool(value));
  } else if (name == "multiline") {
    // Always multi-line; accepted for old layouts.
  } else if (name == "textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == "font") {
    SetFont(ParseInt(value, -1));
  } else if (name == "textpadding") {
    rc_text_padding_ = ParseRect(value);
    NeedUpdate();
  } else if (name == "maxchar") {
    SetMaxChar(static_cast<UINT>(ParseInt(value)));
  } else if (name == "text") {
    SetText(value);
  } else if (name == "align") {
    text_style_ = ParseAlign(value, text_style_, false);
  } else if (name == "nativebkcolor") {
    SetBkColor(ParseColor(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CRichEditUI::SetCompositionText(std::string_view text) {
  if (composition_ == text) return;
  composition_ = text;
  Invalidate();
}

ARGB CRichEditUI::PaintedTextColor() const {
  ARGB color =
      text_color_ != 0 ? text_color_ : (manager_ != nullptr ? manager_->GetDefaultFontColor() : 0xFF000000);
  return ReadableTextColor(color, BackgroundBehind(*this, bk_color_));
}

void CRichEditUI::DoPaint(canvas::Canvas& canvas, const RECT& paint_rect) {
  RECT clip;
  if (!IntersectRect(&clip, paint_rect, rc_item_)) return;
  canvas::CanvasSaver saver(canvas);
  canvas.ClipRect(ToRectF(clip));
  PaintBkColor(canvas);
  PaintBkImage(canvas);
  RECT rc = rc_item_;
  rc.Deflate(rc_inset_);
  rc.Deflate(rc_text_padding_);
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    rc.right -= vertical_scroll_bar_->GetFixedWidth();
  {
    canvas::CanvasSaver text_saver(canvas);
    canvas.ClipRect(ToRectF(rc));
    const ARGB color = PaintedTextColor();
    int scroll = GetScrollPos().cy;
    canvas::FontMetrics fm = canvas.Metrics(FontSpec());
    float y = static_cast<float>(rc.top - scroll);
    for (const std::string& line : lines_) {
      if (y + line_height_ >= clip.top && y <= clip.bottom) {
        canvas::RectF line_rect{static_cast<float>(rc.left), y, static_cast<float>(rc.right),
                                y + line_height_};
        canvas.DrawTextInRect(line, line_rect, FontSpec(), color,
                              DT_SINGLELINE | DT_VCENTER | (text_style_ & (DT_CENTER | DT_RIGHT)));
      }
      y += static_cast<float>(line_height_);
    }
    if (focused_ && !read_only_ && !lines_.empty()) {
      // Caret row and column from the code points of the wrapped rows; a
      // row break that swallowed a space or line feed counts as one.
      size_t remaining = model_.caret();
      size_t row = 0;
      for (; row + 1 < lines_.size(); ++row) {
        size_t len = Utf8Length(lines_[row]);
        if (remaining <= len) break;
        remaining -= std::min(remaining, len + 1);
      }
      std::string_view line = lines_[row];
      size_t bytes = 0;
      for (size_t n = 0; bytes < line.size(); ++bytes) {
        if ((static_cast<unsigned char>(line[bytes]) & 0xC0) != 0x80) {
          if (n == remaining) break;
          ++n;
        }
      }
      float x = rc.left + canvas.MeasureAdvance(line.substr(0, bytes), FontSpec());
      float top = static_cast<float>(rc.top - scroll + static_cast<int>(row) * line_height_);
      if (!composition_.empty()) {
        // Text being composed is drawn at the caret, underlined, over a
        // patch of the background until the input method commits it.
        float w = canvas.MeasureAdvance(composition_, FontSpec());
        canvas.DrawRect(canvas::RectF{x, top, x + w, top + line_height_},
                        canvas::Paint::Fill(BackgroundBehind(*this, bk_color_)));
        canvas.DrawTextInRect(composition_, canvas::RectF{x, top, x + w + 1, top + line_height_}, FontSpec(),
                              color, DT_SINGLELINE | DT_VCENTER);
        canvas.DrawLine(x, top + line_height_ - 2, x + w, top + line_height_ - 2,
                        canvas::Paint::Stroke(color, 1.0f, false));
        x += w;
      }
      canvas.DrawLine(x + 0.5f, top + 2, x + 0.5f, top + line_height_ - 2,
                      canvas::Paint::Stroke(color, 1.0f, false));
      (void)fm;
    }
  }
  if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->IsVisible())
    vertical_scroll_bar_->DoPaint(canvas, clip);
  PaintBorder(canvas);
}

}  // namespace zov::uikit
