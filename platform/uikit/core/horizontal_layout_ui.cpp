/*
 * Places children from left to right and, with wrap on, breaks them into lines of the layout's
 * fixed height. LineStarts decides the breaks for both EstimateSize and SetPos, so a change to the
 * rule reaches the height asked for and the placing alike. Without wrap or a fixed height, the
 * base box layout does the placing.
 */
#include "zov/uikit/horizontal_layout_ui.h"

#include <algorithm>

namespace zov::uikit {

namespace {

// Hidden and floating children take no room in a line and no gap.
bool Placed(const CControlUI* c) {
  return c->IsVisible() && !c->IsFloat();
}

// Along the line: the fixed width, or the least a stretchy child takes.
int WidthIn(CControlUI* c, SIZE available) {
  // An estimate of 0 marks a stretchy child, which counts with its minimum width here. The result
  // includes the padding, and std::clamp requires that the minimum not exceed the maximum.
  const int fixed = c->EstimateSize(available).cx;
  const int width = fixed > 0 ? fixed : c->GetMinWidth();
  const RECT pad = c->GetPadding();
  return std::clamp(width, c->GetMinWidth(), c->GetMaxWidth()) + pad.left + pad.right;
}

}  // namespace

std::string_view CHorizontalLayoutUI::GetClass() const {
  return "HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (name == "HorizontalLayout") return this;
  return CBoxLayoutUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetWrap(bool wrap) {
  if (wrap_ == wrap) return;
  wrap_ = wrap;
  NeedParentUpdate();
}

void CHorizontalLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "wrap") {
    SetWrap(value == "true" || value == "1");
  } else {
    CBoxLayoutUI::SetAttribute(name, value);
  }
}

// Returns the index of the first child of each line. Index 0 is there even without children, so
// there is at least one line. With width 100, gap 10 and three children of 40, x runs 40, 90, and
// then 140 is too wide, so the result is {0, 2}.
std::vector<size_t> CHorizontalLayoutUI::LineStarts(int width, SIZE available) {
  std::vector<size_t> starts{0};
  int x = 0;
  bool empty = true;
  for (size_t i = 0; i < items_.size(); ++i) {
    CControlUI* c = items_[i];
    if (!Placed(c)) continue;
    const int w = WidthIn(c, available);
    // A stretchy child (a spacer) never starts a line of its own.
    const bool stretchy = c->EstimateSize(available).cx == 0;
    // The test for an empty line lets a first child wider than the line stay on it instead of
    // leaving a blank line above.
    if (!empty && !stretchy && x + child_padding_ + w > width) {
      starts.push_back(i);
      x = w;
      continue;
    }
    x += (empty ? 0 : child_padding_) + w;
    empty = false;
  }
  return starts;
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE available) {
  SIZE size = CBoxLayoutUI::EstimateSize(available);
  if (!wrap_ || size.cy <= 0) return size;
  const int outer = size.cx > 0 ? size.cx : available.cx;
  const int width = outer - rc_inset_.left - rc_inset_.right;
  if (width <= 0) return size;
  // The base height is that of one line: 30 with three lines gives 90.
  size.cy *= static_cast<int>(LineStarts(width, available).size());
  return size;
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool need_invalidate) {
  const int line_height = GetFixedHeight();
  if (!wrap_ || line_height <= 0 || items_.empty()) {
    CBoxLayoutUI::SetPos(rc, need_invalidate);
    return;
  }
  CControlUI::SetPos(rc, need_invalidate);
  const RECT box = rc_item_;
  const int width = box.Width() - rc_inset_.left - rc_inset_.right;
  const SIZE available{width, line_height};
  const std::vector<size_t> starts = LineStarts(width, available);
  const bool centre = (child_valign_ & DT_VCENTER) != 0;
  const bool bottom = (child_valign_ & DT_BOTTOM) != 0;
  for (size_t line = 0; line < starts.size(); ++line) {
    const size_t from = starts[line];
    const size_t to = line + 1 < starts.size() ? starts[line + 1] : items_.size();
    // What the line's stretchy children share.
    int used = 0;
    int shown = 0;
    int stretchy = 0;
    for (size_t i = from; i < to; ++i) {
      CControlUI* c = items_[i];
      if (!Placed(c)) continue;
      used += WidthIn(c, available);
      ++shown;
      if (c->EstimateSize(available).cx == 0) ++stretchy;
    }
    used += std::max(0, shown - 1) * child_padding_;
    const int spare = std::max(0, width - used);
    // The vertical insets apply inside each line, not once around the whole block.
    const int top = box.top + static_cast<int>(line) * line_height + rc_inset_.top;
    const int height = line_height - rc_inset_.top - rc_inset_.bottom;
    int x = box.left + rc_inset_.left;
    int stretchy_seen = 0;
    for (size_t i = from; i < to; ++i) {
      CControlUI* c = items_[i];
      if (!c->IsVisible()) continue;
      if (c->IsFloat()) {
        // A float is positioned on its own and does not move x.
        SetFloatPos(static_cast<int>(i));
        continue;
      }
      const RECT pad = c->GetPadding();
      int w = WidthIn(c, available) - pad.left - pad.right;
      if (c->EstimateSize(available).cx == 0) {
        ++stretchy_seen;
        // The last stretchy child takes what the division leaves over: a spare of 100 among three
        // gives 33, 33 and 34, each on top of the child's minimum width.
        w += stretchy_seen == stretchy ? spare - (spare / stretchy) * (stretchy - 1) : spare / stretchy;
        w = std::clamp(w, c->GetMinWidth(), c->GetMaxWidth());
      }
      const int fixed_h = c->GetFixedHeight();
      const int h = std::clamp(fixed_h > 0 ? fixed_h : height - pad.top - pad.bottom, c->GetMinHeight(),
                               c->GetMaxHeight());
      int y = top + pad.top;
      if (centre) y = top + (height - h) / 2;
      // Tested last, so bottom wins if both flags are set.
      if (bottom) y = top + height - pad.bottom - h;
      const int left = x + pad.left;
      c->SetPos(RECT{left, y, left + w, y + h}, false);
      x += w + pad.left + pad.right + child_padding_;
    }
  }
}

}  // namespace zov::uikit
