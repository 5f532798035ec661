#pragma once
// The chat's own small Markdown dialect: one block per source line, inline
// spans that do not nest. Tables, setext headings, images, escapes and HTML
// are paragraphs with whatever markers they hold.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::agent {

enum class MarkdownBlockKind : uint8_t {
  Paragraph = 0,
  Heading = 1,
  Bullet = 2,
  Ordered = 3,
  Quote = 4,
  Code = 5,
  Rule = 6,
  Blank = 7
};

// BoldItalic is made by the layout only.
enum class SpanStyle : uint8_t { Plain = 0, Bold = 1, Italic = 2, BoldItalic = 3, Code = 4, Link = 5 };

struct MarkdownSpan {
  std::string text;
  SpanStyle style = SpanStyle::Plain;
  friend bool operator==(const MarkdownSpan&, const MarkdownSpan&) = default;
};

struct MarkdownBlock {
  MarkdownBlockKind kind = MarkdownBlockKind::Paragraph;
  int32_t heading_level = 0;  // 1..3 for headings
  int32_t list_number = 0;    // for Ordered
  std::vector<MarkdownSpan> spans;
  std::string code_text;  // for Code
};

// Text of the block that stands for a fence left open at the end.
inline constexpr const char* kUnclosedCodeBlockText = "[未闭合的代码块]";

std::vector<MarkdownBlock> ParseMarkdownBlocks(std::string_view text);
std::vector<MarkdownSpan> ParseInlineSpans(std::string_view text);
bool IsHorizontalRule(std::string_view line);
MarkdownBlock MakeHeadingBlock(int32_t level, std::string_view text);
// Cut at every line feed, one trailing carriage return dropped from each piece.
std::vector<std::string> SplitMarkdownLines(std::string_view text);
// Appends, or extends the last span when it has the same style; empty text adds nothing.
void AppendSpan(std::vector<MarkdownSpan>& spans, std::string_view text, SpanStyle style);

}  // namespace quorvel::agent
