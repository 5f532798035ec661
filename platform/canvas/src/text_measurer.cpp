/*
 * Breaks text into lines by measured width, sizes blocks of text from those lines, and holds the
 * process-wide choice of measurer. MeasureBlock calls WrapLines, which hands each paragraph to
 * WrapParagraph, and that asks the measurer's own Advance for widths. Unless a measurer has been
 * set, TextMeasurer gives the Pango one.
 */
#include "zov/canvas/text_measurer.h"

#include <algorithm>
#include <atomic>

#include "utf8.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/pango_text_measurer.h"
#include "zov/canvas/text_flags.h"

namespace zov::canvas {

namespace {

// Null selects Pango. The pointer is not owned, so an injected measurer must outlive its use here.
std::atomic<ITextMeasurer*> g_measurer{nullptr};

// A break is allowed before a wide character and after a space or a wide one.
bool BreaksAround(char32_t cp) {
  return cp == ' ' || FixedAdvanceTextMeasurer::IsWide(cp);
}

// Splits one paragraph (no line feeds) into lines no wider than max_width.
void WrapParagraph(ITextMeasurer& m, const FontSpec& font, std::string_view para, float max_width,
                   std::vector<std::string>* out) {
  // A blank paragraph still yields a line, so it keeps its height in the block.
  if (para.empty()) {
    out->emplace_back();
    return;
  }
  size_t line_start = 0;
  size_t last_break = std::string_view::npos;  // byte offset where the next line may start
  size_t pos = 0;
  while (pos < para.size()) {
    char32_t cp;
    size_t len = detail::DecodeUtf8(para, pos, &cp);
    size_t end = pos + len;
    if (FixedAdvanceTextMeasurer::IsWide(cp) && pos > line_start) last_break = pos;
    std::string_view candidate = para.substr(line_start, end - line_start);
    // Trailing spaces hang past the edge rather than forcing a break.
    std::string_view trimmed = candidate.substr(0, candidate.find_last_not_of(' ') + 1);
    // A line always takes its first character, however narrow max_width is, so the loop advances.
    if (pos > line_start && !trimmed.empty() && m.Advance(font, trimmed) > max_width) {
      // With one unit a character and max_width 5, "ab cdef" overflows at "e" and is cut after the
      // space, giving "ab" and "cdef". "abcdef" has no break and is cut at pos, giving "abcde" and
      // "f".
      size_t cut = (last_break != std::string_view::npos && last_break > line_start) ? last_break : pos;
      std::string_view line = para.substr(line_start, cut - line_start);
      out->emplace_back(line.substr(0, line.find_last_not_of(' ') + 1));
      line_start = cut;
      while (line_start < para.size() && para[line_start] == ' ') ++line_start;
      last_break = std::string_view::npos;
      // Characters after the cut are measured again as part of the new line.
      pos = line_start;
      continue;
    }
    if (cp == ' ' || BreaksAround(cp)) last_break = end;
    pos = end;
  }
  if (line_start < para.size()) {
    std::string_view rest = para.substr(line_start);
    out->emplace_back(rest.substr(0, rest.find_last_not_of(' ') + 1));
  }
}

}  // namespace

std::vector<std::string> ITextMeasurer::WrapLines(const FontSpec& font, std::string_view text,
                                                  float max_width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view para =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line.
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    WrapParagraph(*this, font, para, max_width, &lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

SizeF ITextMeasurer::MeasureBlock(const FontSpec& font, std::string_view text, float max_width,
                                  uint32_t flags) {
  FontMetrics m = Metrics(font);
  if (text.empty()) return {0, m.line_height};
  std::vector<std::string> lines;
  if (flags & kTextSingleLine) {
    std::string one(text);
    std::replace(one.begin(), one.end(), '\n', ' ');
    lines.push_back(std::move(one));
  } else if (flags & kTextWordBreak) {
    lines = WrapLines(font, text, max_width);
  } else {
    // A width no real text reaches, so only line feeds break lines.
    lines = WrapLines(font, text, 1e9f);
  }
  float width = 0;
  for (const std::string& line : lines) width = std::max(width, Advance(font, line));
  // Text to be shortened takes at most max_width: lines of 30 and 50 with a limit of 40 measure 40
  // wide.
  if ((flags & (kTextEndEllipsis | kTextPathEllipsis)) && max_width > 0) width = std::min(width, max_width);
  return {width, m.line_height * float(std::max<size_t>(1, lines.size()))};
}

ITextMeasurer& TextMeasurer() {
  ITextMeasurer* injected = g_measurer.load();
  return injected ? *injected : PangoTextMeasurer::Instance();
}

void SetTextMeasurer(ITextMeasurer* measurer) {
  g_measurer = measurer;
}

// Scopes must end in reverse order of creation, as each puts back the measurer it replaced.
ScopedTextMeasurer::ScopedTextMeasurer(ITextMeasurer& measurer) : previous_(g_measurer.exchange(&measurer)) {}
ScopedTextMeasurer::~ScopedTextMeasurer() {
  g_measurer = previous_;
}

}  // namespace zov::canvas
