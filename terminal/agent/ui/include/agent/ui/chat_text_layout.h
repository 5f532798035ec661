#pragma once
// Text machinery of the agent chat: typefaces and fonts, ink-width measuring,
// wrapping by code points, and the layout and painting of a Markdown message
// inside its bubble. Measures through zov::canvas::TextMeasurer(), so tests
// inject a deterministic measurer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zov/canvas/font_spec.h"
#include "zov/canvas/geometry.h"

namespace zov::canvas {
class Canvas;
}

namespace quorvel::agent {

struct ChatTextRun {
  std::string text;
  float x = 0;         // from the content area's left
  float baseline = 0;  // from the content area's top
  float width = 0;     // ink width; 0 for code-box lines
  float size = 13.5f;
  uint32_t colour = 0;
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool link = false;
};

enum ChatLayoutBoxKind : int32_t { kChatBoxText = 0, kChatBoxCode = 1, kChatBoxRule = 2 };

struct ChatLayoutBox {
  int32_t kind = kChatBoxText;
  float top = 0;
  float height = 0;
  zov::canvas::RectF box;   // background box in content coordinates; zero when none
  bool background = false;  // code boxes and the first line of a quote
  std::vector<ChatTextRun> runs;
};

struct MarkdownLayout {
  std::vector<ChatLayoutBox> boxes;
  int32_t height = 37;
};

// Resolved family names through the canvas's substitution table, looked up
// once per process; empty when nothing matches.
const std::string& GetBodyTypeface();
const std::string& GetUiTypeface();
// "Consolas" for mono, else the body family; cached per (mono).
const std::string& MatchStyledTypeface(bool bold, bool italic, bool mono);
// One cached font per (bold, italic, mono, size).
const zov::canvas::FontSpec& MakeChatFont(bool bold, bool italic, bool mono, float size);
// False when neither base typeface is available: layout and painting do nothing.
bool HaveChatTypeface();

// Width of the ink bounds; 0 for empty or blank text.
float MeasureInkWidth(const zov::canvas::FontSpec& font, std::string_view text);

struct WrappedLine {
  std::string text;
  float width = 0;      // ink width
  float ink_right = 0;  // right ink edge from the pen's start; where the next run begins
};
// Wraps by code points only (no breaking at spaces), measuring each line
// incrementally; widths come with the lines.
std::vector<WrappedLine> WrapTextCharsMeasured(std::string_view line, const zov::canvas::FontSpec& font,
                                               float max_width);
std::vector<std::string> WrapTextChars(std::string_view line, const zov::canvas::FontSpec& font,
                                       float max_width);
// Split at line feeds, each piece wrapped; an empty result is one empty line.
std::vector<WrappedLine> WrapTextLinesMeasured(std::string_view text, const zov::canvas::FontSpec& font,
                                               float max_width);
std::vector<std::string> WrapTextLines(std::string_view text, const zov::canvas::FontSpec& font,
                                       float max_width);

// `width` is the content width of the bubble.
MarkdownLayout LayoutMarkdownMessage(std::string_view text, uint32_t text_colour, float width);
// Draws one bubble's boxes; the caller has clipped to the bubble.
void PaintMarkdownBoxes(zov::canvas::Canvas& canvas, const std::vector<ChatLayoutBox>& boxes,
                        zov::canvas::PointF origin, float bubble_width, uint32_t text_colour);

}  // namespace quorvel::agent
