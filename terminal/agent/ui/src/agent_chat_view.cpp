/*
 * Turns chat messages into positioned bubbles and paints the visible part of them through an
 * off-screen surface. SetMessages only stores the list and raises a change counter; the layout is
 * made later, by Relayout or by the next paint that finds the counter or the width changed.
 * Relayout also fixes the control's height and brings the parent's scroll range up to date, which
 * a paint does not do. A request to scroll that arrives during a paint is kept and carried out
 * when that paint ends.
 */
#include "agent/ui/agent_chat_view.h"

#include <algorithm>
#include <charconv>

#include "mainframe/frame/main_control_factory.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/paint.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::agent {

using zov::canvas::CornerRadii;
using zov::canvas::Paint;
using zov::canvas::RectF;

namespace {

// Layout and painting must use the same sizes, or lines wrapped at one size would be drawn at
// another and miss their bubbles.
constexpr float kBodySize = 13.5f;
constexpr float kNoticeSize = 12.0f;
constexpr float kCaptionSize = 11.0f;

const zov::canvas::FontSpec& PlainFont(float size) {
  return MakeChatFont(false, false, false, size);
}

float LargestWidth(const std::vector<WrappedLine>& lines) {
  float w = 0;
  for (const auto& l : lines) w = std::max(w, l.width);
  return w;
}

// Moves the strings out, so widths and line counts must be taken from the wrapped lines before
// this call.
std::vector<std::string> LineTexts(std::vector<WrappedLine> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (auto& l : lines) out.push_back(std::move(l.text));
  return out;
}

RectF BubbleRect(const ChatBubbleLayout& l) {
  return RectF{static_cast<float>(l.x), static_cast<float>(l.y), static_cast<float>(l.x + l.width),
               static_cast<float>(l.y + l.height)};
}

CornerRadii BubbleRadii(int32_t kind) {
  return kind == 1 ? CornerRadii{12, 4, 12, 12} : CornerRadii{4, 12, 12, 12};
}

// Null when there is no parent or the parent is not a container; callers check for both at once.
zov::uikit::CContainerUI* ParentContainer(const zov::uikit::CControlUI& control) {
  return dynamic_cast<zov::uikit::CContainerUI*>(control.GetParent());
}

}  // namespace

ChatLayoutResult LayoutChatMessages(const std::vector<AgentChatMessage>& messages, int32_t width) {
  ChatLayoutResult result;
  // Without a typeface the result has no layouts and keeps its default height of 24.
  if (!HaveChatTypeface()) return result;
  const float w = static_cast<float>(width);
  // Bubbles take up to 68% of the width but never less than 140. At width 360 that is 244.8, which
  // leaves 212.8 for text after 16 of padding on each side.
  const float max_bubble = std::max(0.68f * w, 140.0f);
  const float text_width = max_bubble - 32;
  int32_t y = 12;
  std::vector<int32_t> starts;  // where each message's caption or bubble begins
  starts.reserve(messages.size());
  result.layouts.reserve(messages.size());
  for (const AgentChatMessage& m : messages) {
    // Taken before the caption is placed, so leaving out older messages cuts above a caption and
    // not between it and its bubble.
    starts.push_back(y);
    ChatBubbleLayout l;
    l.kind = m.kind;
    l.label = m.label;
    l.text = m.text;
    l.bubble_colour = m.bubble_colour;
    l.border_colour = m.border_colour;
    l.text_colour = m.text_colour;
    l.label_colour = m.label_colour;
    l.mono = m.mono;
    l.markdown = m.markdown && !m.mono;
    // Advances y by l.height, so the height must be set before this is called. A caption takes 22
    // above the bubble; without one, label_top stays -1.
    auto place_caption = [&] {
      if (!m.label.empty()) {
        l.label_top = y;
        y += 22;
      } else {
        l.label_top = -1;
      }
      l.y = y;
      y += l.height;
    };
    if (l.markdown) {
      MarkdownLayout md = LayoutMarkdownMessage(m.text, m.text_colour, text_width);
      l.boxes = std::move(md.boxes);
      l.height = md.height;
      l.width = static_cast<int32_t>(max_bubble + 0.5f);
      l.x = m.kind == 1 ? width - l.width - 14 : 14;
      place_caption();
    } else if (m.mono) {
      auto lines = WrapTextLinesMeasured(m.text, PlainFont(kNoticeSize), 0.86f * w);
      l.width = static_cast<int32_t>(LargestWidth(lines) + 0.5f);
      // Empty lines count here, and the painter steps over them by the same 18, so blank lines in
      // a notice keep their space. Three lines give 58.
      l.height = static_cast<int32_t>(static_cast<float>(lines.size()) * 18 + 4);
      const int32_t centred = (width - l.width) / 2;
      l.x = centred > 14 ? centred : 14;
      l.label_top = -1;
      l.y = y;
      y += l.height;
      l.lines = LineTexts(std::move(lines));
    } else {
      auto lines = WrapTextLinesMeasured(m.text, PlainFont(kBodySize), text_width);
      // The widest line plus padding, held between 88 and the largest bubble, then rounded: a
      // widest line of 100 gives 132, one of 20 gives 88.
      l.width = static_cast<int32_t>(std::max(88.0f, std::min(max_bubble, LargestWidth(lines) + 32)) + 0.5f);
      const auto non_empty =
          std::count_if(lines.begin(), lines.end(), [](const auto& x) { return !x.text.empty(); });
      // Only lines with text count, because the painter skips empty ones without moving down;
      // change both together. Three such lines give 24 + 58.5, cut to 82, and a message with none
      // still gets the height of one line.
      l.height =
          static_cast<int32_t>(24 + 19.5f * static_cast<float>(std::max<std::ptrdiff_t>(non_empty, 1)));
      l.x = m.kind == 1 ? width - l.width - 14 : 14;
      l.lines = LineTexts(std::move(lines));
      place_caption();
    }
    y += 14;
    result.layouts.push_back(std::move(l));
  }
  // Over the cap the oldest messages go, never the newest: the user reads the end.
  size_t first = 0;
  while (first < starts.size() && y + 12 - (starts[first] - 12) > kChatMaxContentHeight) ++first;
  // With messages starting at 12 and 20012 and y ending at 40012, the full height is 40024, so the
  // first is dropped. The shift is then 20000, the second message moves up to 12 and the height
  // becomes 20024.
  if (first > 0) {
    if (first == starts.size()) first = starts.size() - 1;  // a single message taller than the cap
    const int32_t shift = starts[first] - 12;
    result.layouts.erase(result.layouts.begin(), result.layouts.begin() + static_cast<std::ptrdiff_t>(first));
    for (auto& l : result.layouts) {
      l.y -= shift;
      // A value of -1 marks a missing caption and must not be shifted.
      if (l.label_top >= 0) l.label_top -= shift;
    }
    y -= shift;
  }
  result.first_shown = first;
  result.content_height = std::min(y + 12, kChatMaxContentHeight);
  return result;
}

void PaintChatLayouts(zov::canvas::Canvas& canvas, const std::vector<ChatBubbleLayout>& layouts) {
  if (!HaveChatTypeface()) return;
  const auto& body = PlainFont(kBodySize);
  const auto& caption = PlainFont(kCaptionSize);
  const auto& notice = PlainFont(kNoticeSize);
  for (const ChatBubbleLayout& l : layouts) {
    if (l.mono) {
      float baseline = static_cast<float>(l.y) + 12;
      for (const auto& line : l.lines) {
        if (!line.empty()) canvas.DrawText(line, static_cast<float>(l.x), baseline, notice, l.text_colour);
        baseline += 18;
      }
      continue;
    }
    if (l.label_top >= 0 && !l.label.empty()) {
      float x = static_cast<float>(l.x);
      // The user's caption ends at the bubble's right edge, so its width has to be measured here.
      if (l.kind == 1) x = static_cast<float>(l.x + l.width) - MeasureInkWidth(caption, l.label);
      canvas.DrawText(l.label, x, static_cast<float>(l.label_top) + 11, caption, l.label_colour);
    }
    const RectF rect = BubbleRect(l);
    const CornerRadii radii = BubbleRadii(l.kind);
    canvas.DrawRoundRect(rect, radii, Paint::Fill(l.bubble_colour));
    if (l.border_colour != 0) canvas.DrawRoundRect(rect, radii, Paint::Stroke(l.border_colour, 1));
    if (l.markdown) {
      if (l.width > 4 && l.height > 4) {
        // The saver limits the clip to this bubble; without it the next bubbles would be clipped
        // to this one too.
        zov::canvas::CanvasSaver saver(canvas);
        canvas.ClipRoundRect(rect, radii, false);
        PaintMarkdownBoxes(canvas, l.boxes, {rect.left + 16, rect.top + 12}, static_cast<float>(l.width),
                           l.text_colour);
      }
      continue;
    }
    float baseline = rect.top + 12 + kBodySize;
    for (const auto& line : l.lines) {
      // Skipped before the baseline moves, to match the height computed in the layout.
      if (line.empty()) continue;
      canvas.DrawText(line, rect.left + 16, baseline, body, l.text_colour);
      baseline += 19.5f;
    }
  }
}

CAgentChatView::CAgentChatView() = default;
CAgentChatView::~CAgentChatView() = default;

std::string_view CAgentChatView::GetClass() const {
  return kClassName;
}

void* CAgentChatView::GetInterface(std::string_view name) {
  if (name == "AgentChatView") return this;
  // The cast picks the IAgentChatView base, whose address can differ from that of the whole
  // object. Callers must cast the void pointer back to exactly the type they asked for by name.
  if (name == "IAgentChatView") return static_cast<IAgentChatView*>(this);
  return CControlUI::GetInterface(name);
}

void CAgentChatView::SetAttribute(std::string_view name, std::string_view value) {
  if (name != "bkcolor") {
    CControlUI::SetAttribute(name, value);
    return;
  }
  // Read as hexadecimal with or without a leading '#', so "#FF1E1E2E" gives 0xFF1E1E2E. Text that
  // does not start with a hex digit leaves the colour at 0.
  if (!value.empty() && value.front() == '#') value.remove_prefix(1);
  uint32_t colour = 0;
  std::from_chars(value.data(), value.data() + value.size(), colour, 16);
  background_ = colour;
}

void CAgentChatView::SetMessages(const std::vector<AgentChatMessage>& messages) {
  // An unchanged list leaves the counter alone, so the existing layout stays in use. Colours take
  // no part in the comparison. Nothing is repainted from here; KeepScrolledToBottom does the
  // layout and the invalidation.
  const bool same =
      messages.size() == messages_.size() &&
      std::equal(messages.begin(), messages.end(), messages_.begin(), [](const auto& a, const auto& b) {
        return a.kind == b.kind && a.label == b.label && a.text == b.text && a.error == b.error &&
               a.mono == b.mono && a.markdown == b.markdown;
      });
  if (same) return;
  messages_ = messages;
  ++change_counter_;
}

void CAgentChatView::Clear() {
  messages_.clear();
  layouts_.clear();
  content_height_ = 0;
  layout_width_ = 0;
  change_counter_ = 0;
  laid_out_counter_ = 0;
  // Lays out the empty list, so the content height ends at 24, the top and bottom margins, and not
  // at the 0 set above.
  Relayout();
  Invalidate();
}

zov::uikit::CScrollBarUI* CAgentChatView::GetScrollBar() {
  zov::uikit::CContainerUI* parent = ParentContainer(*this);
  return parent ? parent->GetVerticalScrollBar() : nullptr;
}

// Marks the current messages as laid out but leaves layout_width_ to the caller, which must set it
// or the next paint lays everything out again.
void CAgentChatView::LayoutAll(int32_t width) {
  ChatLayoutResult result = LayoutChatMessages(messages_, width);
  layouts_ = std::move(result.layouts);
  content_height_ = result.content_height;
  laid_out_counter_ = change_counter_;
}

void CAgentChatView::Relayout() {
  int32_t width = GetWidth();
  // A control not yet given a real width borrows its parent's, and failing that uses 360; the
  // paint lays out again if the real width turns out different.
  if (width <= 8) {
    const zov::uikit::CControlUI* parent = GetParent();
    width = parent ? parent->GetWidth() : 0;
    if (width <= 8) width = 360;
  }
  LayoutAll(width);
  layout_width_ = width;
  SetFixedHeight(std::max(content_height_, 1));
  zov::uikit::CContainerUI* parent = ParentContainer(*this);
  if (!parent) return;
  // Lay the parent out now, so its bar knows the new range before anyone scrolls.
  parent->SetPos(parent->GetPos(), false);
  parent->Invalidate();
  zov::uikit::CScrollBarUI* bar = parent->GetVerticalScrollBar();
  if (!bar) return;
  const int32_t view = parent->GetHeight();
  const int32_t wanted = view > 0 && content_height_ > view ? content_height_ - view : 0;
  // Only ever raises the range: content of 1000 in a view of 400 needs at least 600. The check
  // after it pulls back a position left beyond the end when content has shrunk.
  if (bar->GetScrollRange() < wanted) bar->SetScrollRange(wanted);
  if (bar->GetScrollRange() >= 0 && bar->GetScrollPos() > bar->GetScrollRange()) {
    parent->SetScrollPos({parent->GetScrollPos().cx, bar->GetScrollRange()}, true);
  }
}

void CAgentChatView::KeepScrolledToBottom() {
  // Relayout would resize the control and lay out the parent in the middle of a paint, so the
  // request waits for DoPaint to finish.
  if (painting_) {
    pending_scroll_ = true;
    return;
  }
  zov::uikit::CContainerUI* parent = ParentContainer(*this);
  zov::uikit::CScrollBarUI* bar = parent ? parent->GetVerticalScrollBar() : nullptr;
  if (bar && bar->GetScrollRange() > 0) {
    const int pos = bar->GetScrollPos();
    const int range = bar->GetScrollRange();
    // Judged against the old range, before Relayout: new content lengthens the range and would
    // make a user at the end look scrolled up. With a range of 600, position 580 follows the new
    // text and 570 stays put.
    if (pos < range - 24) {
      // The user scrolled up by more than 24 px and keeps that place.
      Relayout();
      Invalidate();
      return;
    }
  }
  Relayout();
  // Fetched again after Relayout, so the jump goes to the end of the new range. The bar is null
  // whenever the parent is, which keeps the next lines from using a null parent.
  bar = parent ? parent->GetVerticalScrollBar() : nullptr;
  if (bar && bar->GetScrollRange() >= 0) {
    parent->SetScrollPos({parent->GetScrollPos().cx, bar->GetScrollRange()}, true);
  }
  Invalidate();
}

void CAgentChatView::DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) {
  painting_ = true;
  CControlUI::DoPaint(canvas, paint_rect);
  const zov::uikit::RECT& rc = GetPos();
  const int32_t w = rc.Width();
  const int32_t h = rc.Height();
  // Has to run on every way out of the paint, or painting_ stays set and later scroll requests are
  // only ever put off. The flag is cleared before KeepScrolledToBottom, which would otherwise
  // defer itself again.
  auto finish = [this] {
    painting_ = false;
    if (pending_scroll_) {
      pending_scroll_ = false;
      KeepScrolledToBottom();
    }
  };
  if (w <= 0 || h <= 0) {
    finish();
    return;
  }
  // Catches messages set without a Relayout and a width changed by the parent. An empty layout is
  // also redone on each paint, which costs little when there are no messages.
  if (change_counter_ != laid_out_counter_ || w != layout_width_ || layouts_.empty()) {
    LayoutAll(w);
    layout_width_ = w;
  }
  // Only the part the parent shows is drawn: the kit moves a scrolled child
  // itself, and a surface the content's full height would cost megabytes.
  zov::uikit::RECT visible = rc;
  auto intersect = [&visible](const zov::uikit::RECT& other) {
    visible.left = std::max(visible.left, other.left);
    visible.top = std::max(visible.top, other.top);
    visible.right = std::min(visible.right, other.right);
    visible.bottom = std::min(visible.bottom, other.bottom);
  };
  if (const zov::uikit::CControlUI* parent = GetParent()) intersect(parent->GetPos());
  intersect(paint_rect);
  const int32_t vw = visible.right - visible.left;
  const int32_t vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) {
    finish();
    return;
  }
  // The surface is kept between paints and made anew only when the visible size changes. One that
  // could not be made is dropped, so the next paint tries again.
  if (!surface_ || surface_->width() != vw || surface_->height() != vh) {
    surface_.emplace(vw, vh);
    if (surface_->IsNull()) {
      surface_.reset();
      finish();
      return;
    }
  }
  {
    zov::canvas::Canvas off(*surface_);
    off.Clear(background_);
    // Shifts content to the visible part: with the control's top at -500 and the visible top at
    // 100 the offset is -600, so content at 600 lands on the surface's first row. The enclosing
    // block ends this canvas before the surface is copied.
    off.Translate(static_cast<float>(rc.left - visible.left), static_cast<float>(rc.top - visible.top));
    PaintChatLayouts(off, layouts_);
  }
  canvas.DrawImage(*surface_, RectF{static_cast<float>(visible.left), static_cast<float>(visible.top),
                                    static_cast<float>(visible.right), static_cast<float>(visible.bottom)});
  finish();
}

void RegisterAgentChatViewClass() {
  // The maker returns a bare new pointer; nothing here frees the control.
  mainframe::MainControlFactory::Instance().Register(CAgentChatView::kClassName,
                                                     [] { return new CAgentChatView(); });
}

}  // namespace quorvel::agent
