/*
 * Draws an option button as a check box, with the layout's images if there is a normal or selected
 * one, else with a box and tick of its own. TextRoomPadding alone decides how much room the drawn
 * box takes, and the width estimate, the overflow test and the text painting all ask it.
 */
#include "zov/uikit/check_box_ui.h"

#include "core/paint_util.h"
#include "zov/uikit/paint_manager_ui.h"

namespace zov::uikit {

CCheckBoxUI::CCheckBoxUI() {
  text_style_ = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

std::string_view CCheckBoxUI::GetClass() const {
  return "CheckBoxUI";
}

void* CCheckBoxUI::GetInterface(std::string_view name) {
  if (name == "CheckBox") return this;
  return COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "boxcolor") {
    box_color_ = ParseColor(value);
  } else if (name == "checkcolor") {
    check_color_ = ParseColor(value);
  } else if (name == "boxsize") {
    box_size_ = ParseInt(value, 14);
  } else {
    COptionUI::SetAttribute(name, value);
  }
}

void CCheckBoxUI::PaintStatusImage(canvas::Canvas& canvas) {
  bool has_images = !normal_image_.empty() || !selected_image_.empty();
  if (has_images) {
    COptionUI::PaintStatusImage(canvas);
    return;
  }
  // A drawn box when the layout gives no images.
  float top = static_cast<float>(rc_item_.top + (rc_item_.Height() - box_size_) / 2);
  float left = static_cast<float>(rc_item_.left + rc_text_padding_.left);
  // Half a pixel in on each side, so that the one-pixel outline covers whole pixels: a box of 14
  // at left 4 runs from 4.5 to 17.5, and its stroke fills pixels 4 to 17.
  canvas::RectF box{left + 0.5f, top + 0.5f, left + box_size_ - 0.5f, top + box_size_ - 0.5f};
  if (selected_) {
    canvas.DrawRoundRect(box, 2, canvas::Paint::Fill(check_color_));
    // Fractions of the box, so the tick scales with it: at size 14 it goes from about (3, 7) to
    // (6, 10) and up to (11, 4).
    canvas::PointF tick[3] = {{left + box_size_ * 0.22f, top + box_size_ * 0.52f},
                              {left + box_size_ * 0.42f, top + box_size_ * 0.72f},
                              {left + box_size_ * 0.78f, top + box_size_ * 0.30f}};
    canvas::Paint pen = canvas::Paint::Stroke(0xFFFFFFFF, 2.0f);
    pen.SetCap(canvas::StrokeCap::kRound).SetJoin(canvas::StrokeJoin::kRound);
    canvas.DrawPolyline(tick, pen);
  } else {
    canvas.DrawRoundRect(box, 2, canvas::Paint::Fill(0xFFFFFFFF));
    canvas.DrawRoundRect(
        box, 2, canvas::Paint::Stroke((state_ & UISTATE_HOT) != 0 ? check_color_ : box_color_, 1.0f));
  }
}

// The image test must stay the same as in PaintStatusImage, or text would run over the box or
// leave an empty gap.
RECT CCheckBoxUI::TextRoomPadding() const {
  RECT room = rc_text_padding_;
  // The drawn box and its gap come before the text.
  if (normal_image_.empty() && selected_image_.empty()) room.left += box_size_ + kBoxGap;
  return room;
}

SIZE CCheckBoxUI::EstimateSize(SIZE available) {
  SIZE size = COptionUI::EstimateSize(available);
  // A width taken from the text makes room for the box too.
  if (auto_calc_width_) size.cx += TextRoomPadding().left - rc_text_padding_.left;
  return size;
}

bool CCheckBoxUI::TextOverflows() const {
  // One line after the box.
  const std::string& text = GetText();
  if (manager_ == nullptr || text.empty() || !IsVisible()) return false;
  RECT rc = rc_item_;
  rc.Deflate(TextRoomPadding());
  // There is text but no room at all for it beside the box.
  if (rc.Width() <= 0) return true;
  return manager_->Measurer().Advance(FontSpec(), text) > static_cast<float>(rc.Width()) + 0.5f;
}

void CCheckBoxUI::PaintText(canvas::Canvas& canvas) {
  // The base places text by rc_text_padding_, so the wider padding is lent to it for this call.
  RECT saved = rc_text_padding_;
  rc_text_padding_ = TextRoomPadding();
  COptionUI::PaintText(canvas);
  rc_text_padding_ = saved;
}

}  // namespace zov::uikit
