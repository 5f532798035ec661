/*
 * Measures and draws a padded piece of text in one font, colour and DT_ style. The style, colour,
 * font and padding setters store a value and repaint; when the label sizes itself to its text, a
 * new text, font or padding also asks the parent for a layout, which reads the width from
 * EstimateSize. PaintText picks the colour through CurrentTextColor and hands over to DrawTextIn.
 * TextOverflows measures in the same padded box that DrawTextIn draws in, so the two must change
 * together.
 */
#include "zov/uikit/label_ui.h"

#include <algorithm>
#include <cmath>

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

CLabelUI::CLabelUI() = default;

std::string_view CLabelUI::GetClass() const {
  return "LabelUI";
}

void* CLabelUI::GetInterface(std::string_view name) {
  if (name == "Label") return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style) {
  text_style_ = style;
  Invalidate();
}
void CLabelUI::SetTextColor(ARGB color) {
  if (text_color_ == color) return;  // timers set the same colour again and again
  text_color_ = color;
  Invalidate();
}
void CLabelUI::SetDisabledTextColor(ARGB color) {
  if (disabled_text_color_ == color) return;  // timers set the same colour again and again
  disabled_text_color_ = color;
  Invalidate();
}
void CLabelUI::SetFont(int index) {
  font_ = index;
  if (auto_calc_width_) NeedParentUpdate();
  Invalidate();
}
void CLabelUI::SetTextPadding(const RECT& rc) {
  rc_text_padding_ = rc;
  if (auto_calc_width_) NeedParentUpdate();
  Invalidate();
}
void CLabelUI::SetAutoCalcWidth(bool enable) {
  auto_calc_width_ = enable;
  NeedParentUpdate();
}

void CLabelUI::SetText(std::string_view text) {
  if (text_ == text) return;
  CControlUI::SetText(text);
  if (auto_calc_width_) NeedParentUpdate();
}

const canvas::FontSpec& CLabelUI::FontSpec() const {
  // The static fallback gives callers a valid reference even before the label has a manager.
  static const canvas::FontSpec kFallback;
  return manager_ != nullptr ? manager_->GetFont(font_) : kFallback;
}

SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE sz = cxy_fixed_;
  // Without a manager there is no measurer, so the fixed size is returned as it stands, zeros
  // included.
  if (manager_ == nullptr) return sz;
  canvas::ITextMeasurer& m = manager_->Measurer();
  if (auto_calc_width_) {
    // Rounding up keeps the fractional last pixel: an advance of 40.3 with 3 pixels of padding on
    // each side gives 41 + 3 + 3 = 47. A fixed width is overwritten here.
    float w = m.Advance(FontSpec(), text_);
    sz.cx = static_cast<int>(std::ceil(w)) + rc_text_padding_.left + rc_text_padding_.right;
  }
  if (sz.cy == 0) {
    // Labels are one text line high unless told otherwise.
    sz.cy = static_cast<int>(std::ceil(m.Metrics(FontSpec()).line_height)) + 4;
  }
  (void)available;
  return sz;
}

bool CLabelUI::TextOverflows() const {
  const std::string& text = GetText();
  if (manager_ == nullptr || text.empty() || !IsVisible()) return false;
  RECT rc = rc_item_;
  rc.Deflate(rc_text_padding_);
  // Text with no room at all counts as overflowing; empty text and hidden labels have already
  // returned false.
  if (rc.Width() <= 0) return true;
  canvas::ITextMeasurer& m = manager_->Measurer();
  // Without word break the width of the single line decides; with it, the height of the wrapped
  // block does. In a box 100 wide, an advance of 100.4 still fits and 100.6 does not.
  if ((text_style_ & DT_SINGLELINE) != 0 || (text_style_ & DT_WORDBREAK) == 0) {
    // Half a pixel of slack: advances are fractional, boxes are not.
    return m.Advance(FontSpec(), text) > static_cast<float>(rc.Width()) + 0.5f;
  }
  canvas::SizeF block = m.MeasureBlock(FontSpec(), text, static_cast<float>(rc.Width()), text_style_);
  return block.height > static_cast<float>(rc.Height()) + 0.5f;
}

bool CLabelUI::ElidesText() const {
  return (text_style_ & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
}

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "align") {
    SetTextStyle(ParseAlign(value, text_style_, false));
  } else if (name == "valign") {
    SetTextStyle(ParseAlign(value, text_style_, true));
  } else if (name == "endellipsis") {
    SetTextStyle(ParseBool(value) ? (text_style_ | DT_END_ELLIPSIS) : (text_style_ & ~DT_END_ELLIPSIS));
  } else if (name == "wordbreak" || name == "multiline") {
    // Each branch clears one flag as it sets the other, so this attribute never leaves
    // DT_SINGLELINE and DT_WORDBREAK both set.
    if (ParseBool(value)) {
      SetTextStyle((text_style_ & ~DT_SINGLELINE) | DT_WORDBREAK);
    } else {
      SetTextStyle((text_style_ & ~DT_WORDBREAK) | DT_SINGLELINE);
    }
  } else if (name == "font") {
    SetFont(ParseInt(value, -1));
  } else if (name == "textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == "disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (name == "textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == "autocalcwidth") {
    SetAutoCalcWidth(ParseBool(value));
  } else if (name == "showhtml") {
    // Markup in texts is not drawn; the flag is accepted for old layouts.
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

ARGB CLabelUI::CurrentTextColor() const {
  if (!IsEnabled()) {
    // Zero means no colour was set, so the manager's default applies, or the constant when there
    // is no manager.
    if (disabled_text_color_ != 0) return disabled_text_color_;
    return manager_ != nullptr ? manager_->GetDefaultDisabledColor() : 0xFFA7A6AA;
  }
  if (text_color_ != 0) return text_color_;
  return manager_ != nullptr ? manager_->GetDefaultFontColor() : 0xFF000000;
}

void CLabelUI::DrawTextIn(canvas::Canvas& canvas, std::string_view text, ARGB color, UINT style) {
  if (text.empty()) return;
  RECT rc = rc_item_;
  rc.Deflate(rc_text_padding_);
  if (rc.IsEmpty()) return;
  canvas.DrawTextInRect(text, ToRectF(rc), FontSpec(), color, style);
}

void CLabelUI::PaintText(canvas::Canvas& canvas) {
  DrawTextIn(canvas, text_, CurrentTextColor(), text_style_);
}

}  // namespace zov::uikit
