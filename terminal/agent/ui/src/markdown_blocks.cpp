#include "agent/ui/markdown_blocks.h"

#include <zov/ascii_text.h>

#include <cctype>

namespace quorvel::agent {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

MarkdownBlock KindBlock(MarkdownBlockKind kind) {
  MarkdownBlock block;
  block.kind = kind;
  return block;
}

MarkdownBlock SpansBlock(MarkdownBlockKind kind, std::string_view text) {
  MarkdownBlock block;
  block.kind = kind;
  block.spans = ParseInlineSpans(text);
  return block;
}

}  // namespace

void AppendSpan(std::vector<MarkdownSpan>& spans, std::string_view text, SpanStyle style) {
  if (text.empty()) return;
  if (!spans.empty() && spans.back().style == style) {
    spans.back().text.append(text);
    return;
  }
  spans.push_back({std::string(text), style});
}

std::vector<std::string> SplitMarkdownLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = text.find('\n', start);
    std::string_view piece =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

bool IsHorizontalRule(std::string_view line) {
  const std::string_view t = zov::Trim(line);
  if (t.size() < 3) return false;
  bool marker = false;
  for (char c : t) {
    if (c == '-' || c == '*' || c == '_') {
      marker = true;
    } else if (c != ' ') {
      return false;
    }
  }
  return marker;
}

std::vector<MarkdownSpan> ParseInlineSpans(std::string_view text) {
  std::vector<MarkdownSpan> spans;
  std::string pending;
  auto flush = [&] {
    AppendSpan(spans, pending, SpanStyle::Plain);
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
        const size_t paren = text.find(')', close + 2);
        if (paren != std::string_view::npos) {
          flush();
          AppendSpan(spans, text.substr(i + 1, close - i - 1), SpanStyle::Link);
          i = paren + 1;
          continue;
        }
      }
    } else if (c == '`') {
      const size_t close = text.find('`', i + 1);
      if (close != std::string_view::npos) {
        flush();
        AppendSpan(spans, text.substr(i + 1, close - i - 1), SpanStyle::Code);
        i = close + 1;
        continue;
      }
    } else if (c == '*' || c == '_') {
      if (i + 1 < text.size() && text[i + 1] == c) {
        const char pair[2] = {c, c};
        const size_t close = text.find(std::string_view(pair, 2), i + 2);
        if (close != std::string_view::npos) {
          flush();
          AppendSpan(spans, text.substr(i + 2, close - i - 2), SpanStyle::Bold);
          i = close + 2;
          continue;
        }
      }
      const size_t close = text.find(c, i + 1);
      if (close != std::string_view::npos && close != i + 1) {
        flush();
        AppendSpan(spans, text.substr(i + 1, close - i - 1), SpanStyle::Italic);
        i = close + 1;
        continue;
      }
    }
    pending.push_back(c);
    ++i;
  }
  flush();
  return spans;
}

MarkdownBlock MakeHeadingBlock(int32_t level, std::string_view text) {
  MarkdownBlock block;
  block.kind = MarkdownBlockKind::Heading;
  block.heading_level = level;
  block.spans = ParseInlineSpans(text);
  if (block.spans.empty()) block.spans.push_back({std::string(text), SpanStyle::Bold});
  for (auto& span : block.spans) {
    if (span.style == SpanStyle::Plain) span.style = SpanStyle::Bold;
  }
  return block;
}

std::vector<MarkdownBlock> ParseMarkdownBlocks(std::string_view text) {
  std::vector<MarkdownBlock> blocks;
  if (text.empty()) return blocks;
  bool in_fence = false;
  std::string fence;
  for (const std::string& line : SplitMarkdownLines(text)) {
    const std::string_view trimmed = zov::Trim(line);
    if (in_fence) {
      if (trimmed == fence) {
        in_fence = false;
      } else {
        MarkdownBlock code;
        code.kind = MarkdownBlockKind::Code;
        code.code_text = line;
        blocks.push_back(std::move(code));
      }
      continue;
    }
    if (trimmed.size() >= 3 && (StartsWith(trimmed, "```") || StartsWith(trimmed, "~~~"))) {
      in_fence = true;
      fence = std::string(trimmed.substr(0, 3));
      continue;
    }
    if (trimmed.empty()) {
      blocks.push_back(KindBlock(MarkdownBlockKind::Blank));
      continue;
    }
    if (IsHorizontalRule(trimmed)) {
      blocks.push_back(KindBlock(MarkdownBlockKind::Rule));
      continue;
    }
    if (StartsWith(trimmed, "### ")) {
      blocks.push_back(MakeHeadingBlock(3, trimmed.substr(4)));
      continue;
    }
    if (StartsWith(trimmed, "## ")) {
      blocks.push_back(MakeHeadingBlock(2, trimmed.substr(3)));
      continue;
    }
    if (StartsWith(trimmed, "# ")) {
      blocks.push_back(MakeHeadingBlock(1, trimmed.substr(2)));
      continue;
    }
    if (trimmed[0] == '>') {
      std::string_view rest = trimmed.substr(1);
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      blocks.push_back(SpansBlock(MarkdownBlockKind::Quote, rest));
      continue;
    }
    if (StartsWith(trimmed, "- ") || StartsWith(trimmed, "* ")) {
      blocks.push_back(SpansBlock(MarkdownBlockKind::Bullet, trimmed.substr(2)));
      continue;
    }
    size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') ++digits;
    if (digits > 0 && digits + 1 < trimmed.size() && trimmed[digits] == '.' && trimmed[digits + 1] == ' ') {
      // Wraps like the 32-bit accumulator it has always been; no list needs more.
      uint32_t number = 0;
      for (size_t k = 0; k < digits; ++k) number = number * 10u + static_cast<uint32_t>(trimmed[k] - '0');
      MarkdownBlock block = SpansBlock(MarkdownBlockKind::Ordered, trimmed.substr(digits + 2));
      block.list_number = static_cast<int32_t>(number);
      blocks.push_back(std::move(block));
      continue;
    }
    MarkdownBlock paragraph = SpansBlock(MarkdownBlockKind::Paragraph, trimmed);
    if (paragraph.spans.empty()) paragraph.spans.push_back({std::string(trimmed), SpanStyle::Plain});
    blocks.push_back(std::move(paragraph));
  }
  if (in_fence) {
    MarkdownBlock code;
    code.kind = MarkdownBlockKind::Code;
    code.code_text = kUnclosedCodeBlockText;
    blocks.push_back(std::move(code));
  }
  return blocks;
}

}  // namespace quorvel::agent
