#include "agent/ui/chat_text_layout.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "agent/ui/markdown_blocks.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/font_resolver.h"
#include "zov/canvas/paint.h"
#include "zov/canvas/text_measurer.h"

namespace quorvel::agent {

using zov::canvas::FontSpec;
using zov::canvas::RectF;

namespace {

constexpr uint32_t kCodeColour = 0xFFE6C07B;
constexpr uint32_t kLinkColour = 0xFF6CB6FF;

std::string FirstResolved(std::initializer_list<std::string_view> families) {
  for (std::string_view family : families) {
    std::string resolved = zov::canvas::ResolveFontFamily(family);
    if (!resolved.empty()) return resolved;
  }
  return {};
}

// Bytes of the code point that starts at `i`: by the lead byte, and 1 when
// the sequence would run past the end.
size_t CodePointLength(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
  }
  return i + n > s.size() ? 1 : n;
}

// Advance and ink of one code point, relative to its pen position.
struct GlyphInk {
  float advance = 0;
  float ink_left = 0;
  float ink_right = 0;
  bool has_ink = false;
};

// Per thread, per measurer and font: the code points already measured, so a
// wrap costs one lookup per code point instead of measuring the growing line.
class GlyphInkCache {
 public:
  using Table = std::unordered_map<uint32_t, GlyphInk>;

  Table& TableFor(const FontSpec& font) {
    zov::canvas::ITextMeasurer* measurer = &zov::canvas::TextMeasurer();
    if (measurer != measurer_) {
      tables_.clear();
      measurer_ = measurer;
    }
    return tables_[std::make_tuple(font.family, font.size_px, font.bold, font.italic)];
  }

  static GlyphInk Lookup(Table& table, const FontSpec& font, std::string_view cp) {
    uint32_t key = 0;
    for (char c : cp) key = (key << 8) | static_cast<unsigned char>(c);
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    zov::canvas::ITextMeasurer& measurer = zov::canvas::TextMeasurer();
    GlyphInk glyph;
    glyph.advance = measurer.Advance(font, cp);
    const RectF ink = measurer.InkBounds(font, cp);
    glyph.has_ink = !ink.IsEmpty();
    glyph.ink_left = ink.left;
    glyph.ink_right = ink.right;
    table.emplace(key, glyph);
    return glyph;
  }

 private:
  zov::canvas::ITextMeasurer* measurer_ = nullptr;
  std::map<std::tuple<std::string, float, bool, bool>, Table> tables_;
};

GlyphInkCache& ThreadGlyphCache() {
  thread_local GlyphInkCache cache;
  return cache;
}

// Ink extent of a line grown one code point at a time.
struct LineInk {
  float pen = 0;
  float left = 0;
  float right = 0;
  bool has_ink = false;

  LineInk With(const GlyphInk& g) const {
    LineInk next = *this;
    if (g.has_ink) {
      const float l = pen + g.ink_left;
      const float r = pen + g.ink_right;
      next.left = has_ink ? std::min(left, l) : l;
      next.right = has_ink ? std::max(right, r) : r;
      next.has_ink = true;
    }
    next.pen = pen + g.advance;
    return next;
  }
  float Width() const { return has_ink ? right - left : 0; }
  float Right() const { return has_ink ? right : 0; }
};

}  // namespace

const std::string& GetBodyTypeface() {
  static const std::string family = FirstResolved({"微软雅黑"});
  return family;
}

const std::string& GetUiTypeface() {
  static const std::string family = FirstResolved({"Segoe UI", "Arial", "Tahoma"});
  return family;
}

const std::string& MatchStyledTypeface(bool /*bold*/, bool /*italic*/, bool mono) {
  // Weight and slant travel in the font spec; only the family differs by style.
  static const std::string mono_family = [] {
    std::string f = FirstResolved({"Consolas", "Courier New"});
    return f.empty() ? GetBodyTypeface() : f;
  }();
  return mono ? mono_family : GetBodyTypeface();
}

bool HaveChatTypeface() {
  return !GetBodyTypeface().empty() || !GetUiTypeface().empty();
}

const FontSpec& MakeChatFont(bool bold, bool italic, bool mono, float size) {
  static std::mutex mutex;
  static std::map<std::tuple<bool, bool, bool, float>, FontSpec> fonts;
  std::lock_guard lock(mutex);
  auto key = std::make_tuple(bold, italic, mono, size);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  std::string family = MatchStyledTypeface(bold, italic, mono);
  if (family.empty()) family = GetBodyTypeface();
  if (family.empty()) family = GetUiTypeface();
  return fonts.emplace(key, FontSpec(family, size, bold, italic)).first->second;
}

float MeasureInkWidth(const FontSpec& font, std::string_view text) {
  if (text.empty()) return 0;
  return zov::canvas::TextMeasurer().InkWidth(font, text);
}

std::vector<WrappedLine> WrapTextCharsMeasured(std::string_view line, const FontSpec& font, float max_width) {
  std::vector<WrappedLine> lines;
  if (line.empty()) return lines;
  if (max_width <= 1) {
    const RectF ink = zov::canvas::TextMeasurer().InkBounds(font, line);
    lines.push_back({std::string(line), ink.IsEmpty() ? 0 : ink.width(), ink.IsEmpty() ? 0 : ink.right});
    return lines;
  }
  GlyphInkCache::Table& table = ThreadGlyphCache().TableFor(font);
  size_t start = 0;
  LineInk current;
  size_t i = 0;
  while (i < line.size()) {
    const size_t n = CodePointLength(line, i);
    const GlyphInk glyph = GlyphInkCache::Lookup(table, font, line.substr(i, n));
    LineInk tried = current.With(glyph);
    if (i > start && tried.Width() > max_width) {
      lines.push_back({std::string(line.substr(start, i - start)), current.Width(), current.Right()});
      start = i;
      tried = LineInk{}.With(glyph);
    }
    current = tried;
    i += n;
  }
  if (i > start) lines.push_back({std::string(line.substr(start)), current.Width(), current.Right()});
  if (lines.empty()) lines.push_back({});
  return lines;
}

std::vector<std::string> WrapTextChars(std::string_view line, const FontSpec& font, float max_width) {
  std::vector<std::string> out;
  for (auto& l : WrapTextCharsMeasured(line, font, max_width)) out.push_back(std::move(l.text));
  return out;
}

std::vector<WrappedLine> WrapTextLinesMeasured(std::string_view text, const FontSpec& font, float max_width) {
  std::vector<WrappedLine> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = text.find('\n', start);
    const std::string_view piece =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    for (auto& l : WrapTextCharsMeasured(piece, font, max_width)) lines.push_back(std::move(l));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  if (lines.empty()) lines.push_back({});
  return lines;
}

std::vector<std::string> WrapTextLines(std::string_view text, const FontSpec& font, float max_width) {
  std::vector<std::string> out;
  for (auto& l : WrapTextLinesMeasured(text, font, max_width)) out.push_back(std::move(l.text));
  return out;
}

namespace {

struct Piece {
  std::string text;
  float size = 13.5f;
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool link = false;
  float width = 0;
  float ink_right = 0;  // the next run starts at this ink edge

  bool SameStyle(const Piece& o) const {
    return bold == o.bold && italic == o.italic && mono == o.mono && link == o.link && size == o.size;
  }
  const FontSpec& Font() const { return MakeChatFont(bold, italic, mono, size); }
};

class MarkdownLayouter {
 public:
  MarkdownLayouter(uint32_t colour, float width) : colour_(colour), width_(width) {}

  std::vector<ChatLayoutBox> Run(const std::vector<MarkdownBlock>& blocks) {
    for (const MarkdownBlock& block : blocks) {
      size_ = 13.5f;
      line_height_ = 19.5f;
      switch (block.kind) {
        case MarkdownBlockKind::Heading: {
          Flush();
          SetIndents(0);
          const float sizes[] = {17.0f, 15.5f, 14.5f};
          size_ =
              block.heading_level >= 1 && block.heading_level <= 3 ? sizes[block.heading_level - 1] : 13.5f;
          line_height_ = size_ + 6;
          AddSpans(block.spans, size_, false);
          Flush();
          y_ += 2;
          break;
        }
        case MarkdownBlockKind::Bullet:
        case MarkdownBlockKind::Ordered: {
          Flush();
          SetIndents(14);
          Piece marker;
          marker.text = block.kind == MarkdownBlockKind::Bullet ? std::string("\u2022 ")
                                                                : std::to_string(block.list_number) + ". ";
          AddPiece(std::move(marker));
          AddSpans(block.spans, 13.5f, false);
          Flush();
          SetIndents(0);
          break;
        }
        case MarkdownBlockKind::Quote:
          Flush();
          SetIndents(10);
          AddSpans(block.spans, 13.5f, true);
          Flush();
          SetIndents(0);
          break;
        case MarkdownBlockKind::Code:
          Flush();
          AddCodeBox(block.code_text);
          break;
        case MarkdownBlockKind::Rule: {
          Flush();
          ChatLayoutBox rule;
          rule.kind = kChatBoxRule;
          rule.top = y_;
          rule.height = 12;
          boxes_.push_back(std::move(rule));
          y_ += 12;
          break;
        }
        case MarkdownBlockKind::Blank:
          Flush();
          y_ += 6;
          break;
        default:
          SetIndents(0);
          AddSpans(block.spans, 13.5f, false);
          Flush();
          y_ += 2;
          break;
      }
    }
    Flush();
    return std::move(boxes_);
  }

 private:
  void SetIndents(float v) { indent_ = continuation_indent_ = v; }

  void AddSpans(const std::vector<MarkdownSpan>& spans, float s, bool quote) {
    quote_ = quote;
    for (const MarkdownSpan& span : spans) {
      Piece p;
      p.text = span.text;
      p.size = s;
      p.italic = quote;
      switch (span.style) {
        case SpanStyle::Bold:
          p.bold = true;
          break;
        case SpanStyle::Italic:
          p.italic = true;
          break;
        case SpanStyle::BoldItalic:
          p.bold = p.italic = true;
          break;
        case SpanStyle::Code:
          p.size = 12;
          p.mono = true;
          break;
        case SpanStyle::Link:
          p.link = true;
          break;
        default:
          break;
      }
      AddPiece(std::move(p));
    }
  }

  void AddPiece(Piece piece) {
    if (piece.text.empty()) return;
    size_ = std::max(size_, piece.size);
    line_height_ = size_ + 6;
    const float available = std::max(width_ - indent_, 20.0f);
    const FontSpec& font = piece.Font();
    const RectF ink = zov::canvas::TextMeasurer().InkBounds(font, piece.text);
    const float w = ink.IsEmpty() ? 0 : ink.width();
    if (w > available) {
      const std::vector<WrappedLine> lines = WrapTextCharsMeasured(piece.text, font, available);
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) Flush();
        if (lines[i].text.empty()) continue;
        Piece part = piece;
        part.text = lines[i].text;
        part.width = lines[i].width;
        part.ink_right = lines[i].ink_right;
        pending_.push_back(std::move(part));
        used_ = lines[i].width;
      }
      return;
    }
    if (!pending_.empty() && used_ + w > available) Flush();
    if (!pending_.empty() && pending_.back().SameStyle(piece)) {
      Piece& last = pending_.back();
      last.text += piece.text;
      const RectF merged = zov::canvas::TextMeasurer().InkBounds(font, last.text);
      last.width = merged.IsEmpty() ? 0 : merged.width();
      last.ink_right = merged.IsEmpty() ? 0 : merged.right;
      used_ = 0;
      for (const Piece& p : pending_) used_ += p.width;
      return;
    }
    piece.width = w;
    piece.ink_right = ink.IsEmpty() ? 0 : ink.right;
    used_ += w;
    pending_.push_back(std::move(piece));
  }

  void Flush() {
    if (pending_.empty()) return;
    ChatLayoutBox line;
    line.kind = kChatBoxText;
    line.top = y_;
    line.height = line_height_;
    line.background = quote_;
    if (quote_) line.box = RectF{0, y_, width_, y_ + line_height_};
    float x = indent_;
    for (Piece& p : pending_) {
      ChatTextRun run;
      run.text = std::move(p.text);
      run.x = x;
      run.baseline = y_ + p.size;
      run.width = p.width;
      run.size = p.size;
      run.colour = colour_;
      run.bold = p.bold;
      run.italic = p.italic;
      run.mono = p.mono;
      run.link = p.link;
      line.runs.push_back(std::move(run));
      x += p.ink_right;
    }
    boxes_.push_back(std::move(line));
    y_ += line_height_;
    pending_.clear();
    used_ = 0;
    quote_ = false;  // only the first line of a wrapped quote carries the bar
    indent_ = continuation_indent_;
  }

  void AddCodeBox(const std::string& code) {
    const FontSpec& font = MakeChatFont(false, false, true, 12);
    const std::vector<std::string> lines = WrapTextLines(code, font, width_ - 8);
    ChatLayoutBox box;
    box.kind = kChatBoxCode;
    box.top = y_;
    box.height = static_cast<float>(lines.size()) * 18 + 8;
    box.box = RectF{0, y_, width_, y_ + box.height};
    box.background = true;
    for (size_t k = 0; k < lines.size(); ++k) {
      ChatTextRun run;
      run.text = lines[k];
      run.x = 6;
      run.baseline = y_ + 16 + 18 * static_cast<float>(k);
      run.size = 12;
      run.mono = true;
      run.colour = kCodeColour;
      box.runs.push_back(std::move(run));
    }
    y_ += box.height + 2;
    boxes_.push_back(std::move(box));
  }

  uint32_t colour_;
  float width_;
  float y_ = 0;
  float size_ = 13.5f;
  float line_height_ = 19.5f;
  float indent_ = 0;
  float continuation_indent_ = 0;
  bool quote_ = false;
  std::vector<Piece> pending_;
  float used_ = 0;
  std::vector<ChatLayoutBox> boxes_;
};

std::vector<ChatLayoutBox> PlainLines(std::string_view text, uint32_t colour, float width) {
  std::vector<ChatLayoutBox> boxes;
  const std::vector<WrappedLine> lines =
      WrapTextLinesMeasured(text, MakeChatFont(false, false, false, 13.5f), width);
  for (size_t i = 0; i < lines.size(); ++i) {
    ChatLayoutBox box;
    box.top = 19.5f * static_cast<float>(i);
    box.height = 19.5f;
    ChatTextRun run;
    run.text = lines[i].text;
    run.baseline = box.top + 13.5f;
    run.width = lines[i].width;
    run.colour = colour;
    box.runs.push_back(std::move(run));
    boxes.push_back(std::move(box));
  }
  return boxes;
}

int32_t BubbleHeight(const std::vector<ChatLayoutBox>& boxes) {
  if (boxes.empty()) return 37;
  float bottom = 0;
  for (const auto& b : boxes) bottom = std::max(bottom, b.top + b.height);
  const auto h = static_cast<int32_t>(bottom + 12);
  return h < 37 ? 37 : h;
}

}  // namespace

MarkdownLayout LayoutMarkdownMessage(std::string_view text, uint32_t text_colour, float width) {
  MarkdownLayout out;
  if (width <= 1 || text.empty()) return out;
  if (!HaveChatTypeface()) {
    out.boxes = PlainLines(text, text_colour, width);
  } else {
    try {
      out.boxes = MarkdownLayouter(text_colour, width).Run(ParseMarkdownBlocks(text));
    } catch (const std::exception& e) {
      spdlog::warn("[AI Agent] markdown layout failed: {}", e.what());
      out.boxes.clear();
    }
    if (out.boxes.empty()) out.boxes = PlainLines(text, text_colour, width);
  }
  out.height = BubbleHeight(out.boxes);
  return out;
}

void PaintMarkdownBoxes(zov::canvas::Canvas& canvas, const std::vector<ChatLayoutBox>& boxes,
                        zov::canvas::PointF origin, float bubble_width, uint32_t text_colour) {
  using zov::canvas::Paint;
  const float ox = origin.x;
  const float oy = origin.y;
  for (const ChatLayoutBox& box : boxes) {
    if (box.background) {
      const RectF r = box.box.Offset(ox, oy);
      canvas.DrawRoundRect(r, 4, Paint::Fill(box.kind == kChatBoxCode ? 0xFF141422 : 0x1E5A5A88));
      if (box.kind != kChatBoxCode)
        canvas.DrawLine(r.left, r.top, r.left, r.bottom, Paint::Stroke(0xFF5A5A88, 2));
    }
    if (box.kind == kChatBoxRule) {
      const float y = oy + box.top + box.height / 2;
      canvas.DrawLine(ox, y, ox + bubble_width - 32, y, Paint::Stroke(0x50C8C8DC, 1));
      continue;
    }
    for (const ChatTextRun& run : box.runs) {
      if (run.text.empty()) continue;
      const float x = ox + run.x;
      const float y = oy + run.baseline;
      const uint32_t colour = run.link ? kLinkColour : run.mono ? kCodeColour : text_colour;
      if (run.mono && box.kind != kChatBoxCode) {
        canvas.DrawRect(RectF{x - 2, y - run.size, x + run.width + 2, y + 4}, Paint::Fill(0xFF222236, false));
      }
      canvas.DrawText(run.text, x, y, MakeChatFont(run.bold, run.italic, run.mono, run.size), colour);
      if (run.link) canvas.DrawLine(x, y + 2, x + run.width, y + 2, Paint::Stroke(kLinkColour, 1));
    }
  }
}

}  // namespace quorvel::agent
