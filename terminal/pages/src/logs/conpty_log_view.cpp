/*
 * Draws a strategy's log as a scrolling, selectable text control with optional wrapping, a time
 * and level prefix and a system-level filter. Text comes in through AppendLine and
 * FlushPendingText, or as a full set through SetLines, and becomes lines_. Wrapping cuts lines_
 * into rows_, and the filter lists indexes into whichever of the two is shown in visible_, so a
 * change to one must rebuild those derived from it. Hit testing, selection, copying and painting
 * all reach the content through ResolveRow and share the same column positions. A wrap_width_ of
 * zero marks the rows as stale.
 */
#include "pages/logs/conpty_log_view.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "pages/theme/page_palette.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/text_measurer.h"
#include "zov/time_text.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;
using zov::canvas::TextMeasurer;

constexpr int kMaxContentHeight = 0x3FFF0000;
constexpr int kRowTextTop = 6;
// Given to a wrapped line that has plain text but no parsed segments; painting still adjusts it to
// the skin.
constexpr uint32_t kUnsegmentedWrapColour = 0xFFD4D4D4;

// Steps over one UTF-8 character by skipping continuation bytes, whose top two bits are 10. It
// moves at least one byte even on malformed text, so loops built on it end. The caller must pass a
// position inside the text.
size_t NextCharEnd(std::string_view text, size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

// Byte offsets where each character ends.
std::vector<size_t> CharEnds(std::string_view text) {
  // For "a中b" the result is {1, 4, 5}, as the middle character takes three bytes. Entry n-1 is the
  // byte length of the first n characters, which is how the wrap search and the hit test use it.
  std::vector<size_t> ends;
  for (size_t pos = 0; pos < text.size(); pos = NextCharEnd(text, pos))
    ends.push_back(NextCharEnd(text, pos));
  return ends;
}

// Counts the bytes that start a character, so "a中b" gives 3 where size() gives 5. Selection
// columns are in characters, not bytes.
size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Byte offset of character `column` (clamped to the text).
size_t ByteOfColumn(std::string_view text, int column) {
  // Walks from the start, so column 2 of "a中b" is byte 4. A column past the end gives the text's
  // size and a negative one gives 0.
  size_t pos = 0;
  for (int index = 0; index < column && pos < text.size(); ++index) pos = NextCharEnd(text, pos);
  return pos;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace

float CConPTYLogView::MeasureRun(const zov::canvas::FontSpec& font, std::string_view text) {
  auto& measurer = TextMeasurer();
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Wide characters do not fit the one-cell rule, so text with a byte outside ASCII is measured as
  // a whole.
  if (!ascii) return measurer.Advance(font, text);
  // The console's font is fixed-pitch: an ASCII run is its length times one
  // measured cell, which spares a text layout per line on busy logs.
  PitchCell& cell = font.bold ? bold_cell_ : normal_cell_;
  // The cell is kept per weight together with the measurer that produced it, and measured again
  // when the current measurer is another object. If ten digits take 70 units the cell is 7, and a
  // run of 12 characters is 84.
  if (cell.measurer != &measurer) {
    cell.measurer = &measurer;
    cell.advance = measurer.Advance(font, "0123456789") / 10.0f;
  }
  return cell.advance * static_cast<float>(text.size());
}

// Widens the time and tag columns for the lines from first_new_line on, then derives tag_x_ and
// message_x_. Within one measurer the widths only grow, so an append needs to look at just the new
// lines. Setting columns_measurer_ to null beforehand forces a full measurement from zero.
void CConPTYLogView::MeasureColumns(size_t first_new_line) {
  auto& measurer = TextMeasurer();
  if (columns_measurer_ != &measurer) {
    // Another measurer (font, zoom): every width is measured again.
    columns_measurer_ = &measurer;
    first_new_line = 0;
    widest_time_ = 0;
    widest_tag_ = 0;
  }
  // The levels the console holds: a longer tag arriving moves the message
  // column once, rather than every console making room for the longest.
  for (size_t index = first_new_line; index < lines_.size(); ++index) {
    const LogLine& line = lines_[index];
    if (!line.time.empty()) widest_time_ = std::max(widest_time_, MeasureRun(font_, line.time));
    widest_tag_ = std::max(widest_tag_, MeasureRun(font_, LogLevelTag(line.level)));
  }
  // The fixed columns while the text fits them; wider text moves them right.
  tag_x_ =
      std::max(kLogTagColumnX, static_cast<int>(std::ceil(kLogTimeColumnX + widest_time_)) + kLogColumnGap);
  message_x_ =
      std::max(kLogMessageColumnX, tag_x_ + static_cast<int>(std::ceil(widest_tag_)) + kLogColumnGap);
}

CConPTYLogView::CConPTYLogView()
    : font_("Consolas", kLogLineHeight - 4), bold_font_("Consolas", kLogLineHeight - 4, true) {}

CConPTYLogView::~CConPTYLogView() = default;

std::string_view CConPTYLogView::GetClass() const {
  return "LogWindow";
}

void* CConPTYLogView::GetInterface(std::string_view name) {
  // The result is a void pointer, so each interface name must return a pointer already cast to
  // that interface. The receiver casts it straight back, as FindStrategyLogView does, and with
  // several bases the addresses can differ.
  if (name == "LogWindow") return this;
  if (name == kStrategyLogViewInterface) return static_cast<IStrategyLogView*>(this);
  if (name == zov::uikit::kHeldLinesInterface) return static_cast<zov::uikit::IHeldLinesUI*>(this);
  return CControlUI::GetInterface(name);
}

uint32_t CConPTYLogView::DefaultForeground() const {
  return CurrentPagePalette().TextColor;
}

// ---------------------------------------------------------------- content

void CConPTYLogView::AppendLine(std::string_view text) {
  // Text is only collected here; FlushPendingText parses, wraps and scrolls once for the whole
  // batch. The line break keeps appended texts apart, and the text also goes to the "strategy_log"
  // logger when one is registered.
  if (text.empty()) return;
  pending_.append(text);
  pending_.append("\r\n");
  if (auto logger = spdlog::get("strategy_log")) logger->info("{}", text);
}

// Turns the collected text into lines and brings the derived state up to date in order: columns,
// wrapped rows, trimming, filter, scroll range. It ends at the newest line, and returns early when
// nothing is waiting.
void CConPTYLogView::FlushPendingText() {
  if (pending_.empty()) return;
  std::string text;
  text.swap(pending_);
  const uint32_t foreground = DefaultForeground();
  const size_t first_new = lines_.size();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Empty stretches between line breaks make no line.
    if (end > start) {
      for (LogLine& line : ParseLogText(std::string_view(text).substr(start, end - start), foreground)) {
        lines_.push_back(std::move(line));
      }
    }
    start = end + 1;
    // A "\r\n" pair is one break: in "a\r\nb" the search stops at 1, start becomes 2, and this
    // step moves it on to 3. A lone "\r" or "\n" also ends a line.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  // The old position is kept to see whether a wider time or tag moved the message column. If it
  // did not, the existing rows still fit and only the new lines are wrapped, which keeps a busy
  // log cheap.
  const int message_x = message_x_;
  MeasureColumns(first_new);
  if (message_x_ != message_x) {
    wrap_width_ = 0;  // the message column moved: every line wraps again
    rows_.clear();
  } else if (wrap_ && wrap_width_ > 0) {
    for (size_t index = first_new; index < lines_.size(); ++index)
      WrapLine(static_cast<int>(index), wrap_width_);
  }
  TrimToLimit();
  RebuildVisible();
  Layout(true);
  ScrollToEnd();
  Invalidate();
}

// Replaces the content with the given entries. An entry is split at its line feeds into several
// lines that share its level, so the system filter keeps or drops them together; null entries are
// skipped.
void CConPTYLogView::SetLines(const std::vector<std::shared_ptr<stStrategyLog>>& entries) {
  lines_.clear();
  rows_.clear();
  wrap_width_ = 0;
  lines_.reserve(entries.size() * 2);
  const uint32_t foreground = DefaultForeground();
  for (const auto& entry : entries) {
    if (!entry) continue;
    // Clamped so that the tag look-up and the filter work with a level inside the known range.
    const int level = std::clamp(entry->level, kLogLevelInfo, kLogLevelSystem);
    const std::string time = zov::FormatExchangeDateTime(entry->timestamp);
    std::string_view rest = entry->text;
    bool first_piece = true;
    while (true) {
      const size_t newline = rest.find('\n');
      const std::string_view piece = TrimBlanks(rest.substr(0, newline));
      LogLine line;
      line.level = level;
      line.plain = StripControls(piece);
      // Tested after trimming and removing control sequences, so a piece made of colour codes
      // alone leaves no blank row.
      if (!line.plain.empty()) {
        // Later pieces keep an empty time, and RowShowsPrefix then draws neither time nor tag for
        // them, so an entry of several lines shows its prefix once.
        if (first_piece) line.time = time;
        line.segments = ParseAnsi(piece, foreground);
        lines_.push_back(std::move(line));
      }
      first_piece = false;
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
  }
  // Forgetting the measurer makes MeasureColumns start from zero, so the widths of the former
  // lines do not hold the columns apart.
  columns_measurer_ = nullptr;
  MeasureColumns(0);
  TrimToLimit();
  ClearSelection();
  RebuildVisible();
  Layout(true);
  ScrollToEnd();
  Invalidate();
}

// Drops the text still waiting as well, so a later flush cannot bring back output from before the
// clear. The columns return to their least positions, and a selection being dragged is ended.
void CConPTYLogView::Clear() {
  lines_.clear();
  rows_.clear();
  visible_.clear();
  pending_.clear();
  wrap_width_ = 0;
  columns_measurer_ = nullptr;
  MeasureColumns(0);
  vertical_offset_ = 0;
  horizontal_offset_ = 0;
  ClearSelection();
  selecting_ = false;
  Layout(true);
  Invalidate();
}

int CConPTYLogView::GetLineCount() const {
  // Text waiting for a flush counts as one line, however many it will become, so a console with
  // unflushed output does not report itself empty.
  return static_cast<int>(lines_.size()) + (pending_.empty() ? 0 : 1);
}

int CConPTYLogView::HeldLineCount() const {
  // With the filter on, only parsed system lines count; waiting text has no level yet and is left
  // out.
  if (!system_only_) return GetLineCount();
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [](const LogLine& line) { return line.level == kLogLevelSystem; }));
}

void CConPTYLogView::SetWrap(bool on) {
  if (wrap_ == on) return;
  wrap_ = on;
  wrap_width_ = 0;
  rows_.clear();
  vertical_offset_ = 0;
  horizontal_offset_ = 0;
  ClearSelection();
  Layout(true);
  ScrollToEnd();
  RebuildVisible();
  Invalidate();
}

void CConPTYLogView::SetShowTimeLevel(bool on) {
  if (show_time_level_ == on) return;
  show_time_level_ = on;
  ClearSelection();
  // The prefix takes width from the message, so rows wrapped with or without it cannot be reused.
  // The selection goes too, because its columns count the prefix characters.
  wrap_width_ = 0;
  rows_.clear();
  Layout(true);
  Invalidate();
}

void CConPTYLogView::SetSystemOnly(bool on) {
  if (system_only_ == on) return;
  system_only_ = on;
  ClearSelection();
  // The filter's index list comes first, since Layout and ScrollToEnd take their row count from
  // it. The wrap width is the same as before, so Layout is told not to wrap again.
  RebuildVisible();
  vertical_offset_ = 0;
  horizontal_offset_ = 0;
  Layout(false);
  ScrollToEnd();
  Invalidate();
}

// Removes the oldest lines beyond kMaxLogLines. Rows and filter entries refer to lines by index,
// so both have to follow in the same step.
void CConPTYLogView::TrimToLimit() {
  if (lines_.size() <= kMaxLogLines) return;
  const size_t removed = lines_.size() - kMaxLogLines;
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(removed));
  // The rows of the remaining lines stay valid for the same width: drop the
  // rows of the removed lines and renumber the rest instead of measuring
  // 50,000 lines again on every tick at the limit.
  if (wrap_width_ > 0 && !rows_.empty()) {
    const auto first_kept = std::find_if(rows_.begin(), rows_.end(), [removed](const Row& row) {
      return row.line >= static_cast<int>(removed);
    });
    rows_.erase(rows_.begin(), first_kept);
    for (Row& row : rows_) row.line -= static_cast<int>(removed);
  } else {
    rows_.clear();
    wrap_width_ = 0;
  }
  RebuildVisible();
}

// Fills visible_ for the system filter: it holds indexes into rows_ when wrapping and into lines_
// otherwise. It must therefore run again after either list or the wrap mode changes. Without the
// filter it stays empty and is not consulted.
void CConPTYLogView::RebuildVisible() {
  visible_.clear();
  if (!system_only_) return;
  if (wrap_) {
    for (size_t index = 0; index < rows_.size(); ++index) {
      if (lines_[static_cast<size_t>(rows_[index].line)].level == kLogLevelSystem)
        visible_.push_back(static_cast<int>(index));
    }
  } else {
    for (size_t index = 0; index < lines_.size(); ++index) {
      if (lines_[index].level == kLogLevelSystem) visible_.push_back(static_cast<int>(index));
    }
  }
}

// ---------------------------------------------------------------- wrapping

namespace {

// Letters, digits and the marks inside numbers and codes ("3650.25", "09:30:00", "-1.5%").
bool WordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && (std::isalnum(u) != 0 || c == '.' || c == ':' || c == '%' || c == '_' || c == '-' ||
                      c == '+' || c == ',');
}

// A message column narrower than this (a narrow log beside its time and
// level) would wrap a word a row: the rows after a line's first then start
// under the time instead.
constexpr int kMinMessageColumn = 240;

// WrapLine uses this to size the later rows of a line and RowMessageX to place them. Both must get
// the same width, or the text would be wrapped for one start and drawn at another.
bool HangsAtLeft(bool prefix, int first_width) {
  return prefix && first_width < kMinMessageColumn;
}

// Whether cutting `text` at byte `cut` splits a word.
bool InsideWord(std::string_view text, size_t cut) {
  if (cut == 0 || cut >= text.size()) return false;
  return WordByte(text[cut - 1]) && WordByte(text[cut]);
}

}  // namespace

// Splits one line into rows and appends them to rows_, so lines have to be wrapped in index order.
// The width applies to the first row; later rows have their own, and segments keep their colours
// and weight across the cuts.
void CConPTYLogView::WrapLine(int line_index, int width) {
  const LogLine& line = lines_[static_cast<size_t>(line_index)];
  std::vector<LogSegment> fallback;
  const std::vector<LogSegment>* source = &line.segments;
  if (source->empty() && !line.plain.empty()) {
    fallback.push_back(LogSegment{line.plain, kUnsegmentedWrapColour, std::nullopt, false});
    source = &fallback;
  }
  if (source->empty()) {
    // A line without text still gets one row, so it keeps its place in the view.
    rows_.push_back(Row{line_index, true, {}});
    return;
  }
  Row row{line_index, true, {}};
  float remaining = static_cast<float>(width);
  // Later rows start 4 pixels further in, hence width - 4. When they hang at the left they gain
  // the prefix area instead: with message_x_ at 180, width 220 and a time column at 8, they get
  // 220 + 180 - 8 - 8 = 384.
  const int more =
      HangsAtLeft(show_time_level_, width) ? width + message_x_ - kLogTimeColumnX - 8 : width - 4;
  for (const LogSegment& segment : *source) {
    std::string_view text = segment.text;
    const auto& font = segment.bold ? bold_font_ : font_;
    while (!text.empty()) {
      const float advance = MeasureRun(font, text);
      if (advance <= remaining) {
        row.segments.push_back(
            LogSegment{std::string(text), segment.foreground, segment.background, segment.bold});
        remaining -= advance;
        break;
      }
      // The longest prefix of at least one character that fits.
      const std::vector<size_t> ends = CharEnds(text);
      // Binary search over character counts, which relies on a longer prefix being wider. best
      // starts at 1, so a row takes at least one character even when none fits and the loop keeps
      // moving forward.
      size_t low = 1;
      size_t high = ends.size();
      size_t best = 1;
      while (low <= high) {
        const size_t mid = (low + high) / 2;
        if (MeasureRun(font, text.substr(0, ends[mid - 1])) <= remaining) {
          best = mid;
          low = mid + 1;
        } else {
          high = mid - 1;
        }
      }
      size_t cut = ends[best - 1];
      // Break between words: back to the last cut that splits no number or word.
      if (InsideWord(text, cut)) {
        // Steps back to a cut between words. If 10 characters of "price 3650.25" fit, the cut
        // would fall after "3650"; fits drops from 10 to 7 and the cut lands at byte 6, leaving
        // "price " here and the whole number for the next row.
        size_t fits = best;
        while (fits > 1 && InsideWord(text, ends[fits - 2])) --fits;
        if (fits > 1) {
          cut = ends[fits - 2];
        } else if (!row.segments.empty()) {
          // The word starts this segment: it goes whole to the next row (a word
          // wider than a whole row is still cut).
          rows_.push_back(std::move(row));
          row = Row{line_index, false, {}};
          remaining = static_cast<float>(std::max(more, 1));
          // The same text is tried again on the new row. That row has no segments yet, so this
          // branch cannot be taken twice in a row and the loop ends.
          continue;
        }
      }
      row.segments.push_back(
          LogSegment{std::string(text.substr(0, cut)), segment.foreground, segment.background, segment.bold});
      rows_.push_back(std::move(row));
      row = Row{line_index, false, {}};
      remaining = static_cast<float>(std::max(more, 1));
      text.remove_prefix(cut);
    }
  }
  rows_.push_back(std::move(row));
}

void CConPTYLogView::RebuildRows(int width) {
  rows_.clear();
  rows_.reserve(lines_.size() * 2);
  // Recorded so that Layout and DoPaint can tell whether the rows still fit, and so that a flush
  // can wrap new lines to the same width.
  wrap_width_ = width;
  for (size_t index = 0; index < lines_.size(); ++index) WrapLine(static_cast<int>(index), width);
  RebuildVisible();
}

// ---------------------------------------------------------------- layout and scrolling

CContainerUI* CConPTYLogView::ParentContainer() const {
  return dynamic_cast<CContainerUI*>(parent_);
}

int CConPTYLogView::VisibleRowCount() const {
  if (system_only_) return static_cast<int>(visible_.size());
  return static_cast<int>(wrap_ ? rows_.size() : lines_.size());
}

int CConPTYLogView::ContentHeight() const {
  // Computed in 64 bits and capped before the cast, since the row count times the line height
  // could exceed an int. The extra 8 pixels leave a margin around the rows.
  const int64_t height = static_cast<int64_t>(VisibleRowCount()) * kLogLineHeight + 8;
  return static_cast<int>(std::min<int64_t>(height, kMaxContentHeight));
}

// Fits the control to its parent and sets the scroll bars. Wrapped text has a vertical range and
// no horizontal one; unwrapped text has a least width and a horizontal range, while its vertical
// offset is kept without the bar. Without a parent nothing changes.
void CConPTYLogView::Layout(bool rewrap) {
  CContainerUI* parent = ParentContainer();
  if (parent == nullptr) return;
  const int width = std::max(parent->GetWidth(), 1);
  const int height = std::max(parent->GetHeight(), 1);
  CScrollBarUI* vertical = parent->GetVerticalScrollBar();
  CScrollBarUI* horizontal = parent->GetHorizontalScrollBar();
  if (wrap_) {
    SetFixedWidth(width);
    SetFixedHeight(height);
    if (rewrap) {
      const int prefix = show_time_level_ ? (message_x_ - 4) : 0;
      // Must agree with the target in DoPaint, or the two would keep wrapping for each other. With
      // message_x_ at 180 and a width of 600, this gives 600 - 176 - 4 = 420, and painting gives
      // 600 - 180 = 420.
      const int target = std::max(width - prefix - 4, 40);
      // Wraps only when the width changed or the rows were dropped, and only when the message
      // column is wider than the 40 pixel minimum. A parent too narrow for that, as during set-up,
      // does not trigger a costly wrap here.
      if ((target != wrap_width_ || (!lines_.empty() && rows_.empty())) && prefix + 44 < width)
        RebuildRows(target);
    }
    if (horizontal != nullptr) {
      horizontal->SetScrollRange(0);
      horizontal->SetScrollPos(0);
    }
    horizontal_offset_ = 0;
    const int range = std::max(0, ContentHeight() - height);
    // Fewer rows or a taller view can leave the old offset beyond the end, so it is clamped before
    // the bar gets it.
    vertical_offset_ = std::clamp(vertical_offset_, 0, range);
    if (vertical != nullptr) {
      vertical->SetScrollRange(range);
      vertical->SetScrollPos(vertical_offset_);
    }
    return;
  }
  SetFixedHeight(height);
  SetFixedWidth(std::max(width, kLogNoWrapMinWidth));
  if (vertical != nullptr) {
    vertical->SetScrollRange(0);
    vertical->SetScrollPos(0);
  }
  vertical_offset_ = std::clamp(vertical_offset_, 0, std::max(0, ContentHeight() - height));
  const int range = width < kLogNoWrapMinWidth ? kLogNoWrapMinWidth - width : 0;
  horizontal_offset_ = std::clamp(horizontal_offset_, 0, range);
  if (horizontal != nullptr) {
    horizontal->SetScrollRange(range);
    horizontal->SetScrollPos(horizontal_offset_);
  }
}

void CConPTYLogView::ScrollToEnd() {
  CContainerUI* parent = ParentContainer();
  const int height = std::max(parent != nullptr ? parent->GetHeight() : GetHeight(), 1);
  // Content shorter than the view gives an offset of 0. The bar is told only when wrapping, since
  // Layout gives it no range otherwise.
  vertical_offset_ = std::max(0, ContentHeight() - height);
  if (wrap_ && parent != nullptr && parent->GetVerticalScrollBar() != nullptr) {
    parent->GetVerticalScrollBar()->SetScrollPos(vertical_offset_);
  }
}

void CConPTYLogView::OnScroll() {
  CContainerUI* parent = ParentContainer();
  if (parent == nullptr) return;
  // Takes the position from the bar that is active in the current mode; the other offset is left
  // alone.
  if (wrap_) {
    if (CScrollBarUI* bar = parent->GetVerticalScrollBar()) {
      const int height = std::max(parent->GetHeight(), 1);
      vertical_offset_ = std::clamp(bar->GetScrollPos(), 0, std::max(0, ContentHeight() - height));
    }
  } else if (CScrollBarUI* bar = parent->GetHorizontalScrollBar()) {
    horizontal_offset_ = bar->GetScrollPos();
  }
  Invalidate();
}

CScrollBarUI* CConPTYLogView::GetVerticalScrollBar() {
  CContainerUI* parent = ParentContainer();
  return parent != nullptr ? parent->GetVerticalScrollBar() : nullptr;
}

CScrollBarUI* CConPTYLogView::GetHorizontalScrollBar() {
  CContainerUI* parent = ParentContainer();
  return parent != nullptr ? parent->GetHorizontalScrollBar() : nullptr;
}

// ---------------------------------------------------------------- rows as shown

bool CConPTYLogView::ResolveRow(int index, int& line, const Row*& row) const {
  row = nullptr;
  if (system_only_) {
    if (index < 0 || index >= static_cast<int>(visible_.size())) return false;
    index = visible_[static_cast<size_t>(index)];
  }
  if (wrap_) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    row = &rows_[static_cast<size_t>(index)];
    line = row->line;
    return true;
  }
  if (index < 0 || index >= static_cast<int>(lines_.size())) return false;
  line = index;
  return true;
}

// The prefix belongs to a line's first row and needs a time. RowText, HitTest, ColumnToX and
// DoPaint share this test, so the columns match what is drawn.
bool CConPTYLogView::RowShowsPrefix(int line, const Row* row) const {
  return show_time_level_ && (row == nullptr || row->first) &&
         !lines_[static_cast<size_t>(line)].time.empty();
}

int CConPTYLogView::RowMessageX(const Row* row) const {
  const int start = show_time_level_ ? message_x_ : kLogTimeColumnX;
  if (row == nullptr || row->first) return start;
  return HangsAtLeft(show_time_level_, wrap_width_) ? kLogTimeColumnX + 4 : start + 4;
}

int CConPTYLogView::MessageX(int index) const {
  int line_index = 0;
  const Row* row = nullptr;
  if (!ResolveRow(index, line_index, row)) return RowMessageX(nullptr);
  return RowMessageX(row);
}

// The text that selection columns refer to: time, space, tag, space, then the message when the
// prefix is shown. HitTest and ColumnToX depend on this layout with its two single spaces.
std::string CConPTYLogView::RowText(int index) const {
  int line_index = 0;
  const Row* row = nullptr;
  if (!ResolveRow(index, line_index, row)) return {};
  const LogLine& line = lines_[static_cast<size_t>(line_index)];
  std::string text;
  if (RowShowsPrefix(line_index, row)) {
    text = line.time + " " + std::string(LogLevelTag(line.level)) + " ";
  }
  const std::vector<LogSegment>& segments = row != nullptr ? row->segments : line.segments;
  if (row == nullptr && segments.empty()) return text + line.plain;
  for (const LogSegment& segment : segments) text += segment.text;
  return text;
}

// ---------------------------------------------------------------- selection

void CConPTYLogView::ClearSelection() {
  anchor_ = Cell{};
  caret_ = Cell{};
}

// Turns a point into a row and a character column. Points above or below the content clamp to the
// first or last row, which lets a drag run outside the control; an empty log gives the first cell.
CConPTYLogView::Cell CConPTYLogView::HitTest(int x, int y) const {
  const int count = VisibleRowCount();
  if (count == 0) return Cell{0, 0};
  const int row_index = std::clamp((vertical_offset_ + y - rc_item_.top - 4) / kLogLineHeight, 0, count - 1);
  const std::string text = RowText(row_index);
  if (text.empty()) return Cell{row_index, 0};
  auto& measurer = TextMeasurer();
  auto column_at = [&](std::string_view part, int pixels) {
    // Counts the characters that lie wholly left of the point. With 7 pixel cells, 20 pixels give
    // column 2, as the third character would end at 21.
    if (pixels < 1) return 0;
    int best = 0;
    const std::vector<size_t> ends = CharEnds(part);
    for (size_t index = 0; index < ends.size(); ++index) {
      if (measurer.Advance(font_, part.substr(0, ends[index])) > static_cast<float>(pixels)) break;
      best = static_cast<int>(index) + 1;
    }
    return best;
  };
  // The horizontal offset counts only without wrapping, as in DoPaint.
  const int x_content = x - rc_item_.left + (wrap_ ? 0 : horizontal_offset_);
  int line_index = 0;
  const Row* row = nullptr;
  ResolveRow(row_index, line_index, row);
  const int length = static_cast<int>(CharCount(text));
  if (RowShowsPrefix(line_index, row)) {
    const LogLine& line = lines_[static_cast<size_t>(line_index)];
    const int time_length = static_cast<int>(CharCount(line.time));
    const std::string_view tag = LogLevelTag(line.level);
    if (x_content <= tag_x_) return Cell{row_index, column_at(line.time, x_content - kLogTimeColumnX)};
    if (x_content <= message_x_) {
      // The tag starts one column after the time, past the joining space. With a time of 8
      // characters and a tag of 4, the tag begins at column 9 and the message at 14.
      return Cell{row_index, std::min(time_length + 1 + column_at(tag, x_content - tag_x_), length)};
    }
    const std::string_view message = std::string_view(text).substr(line.time.size() + tag.size() + 2);
    return Cell{row_index,
                time_length + static_cast<int>(tag.size()) + 2 + column_at(message, x_content - message_x_)};
  }
  return Cell{row_index, column_at(text, x_content - RowMessageX(row))};
}

// The reverse of HitTest: gives the x of a character column, relative to the content's left edge,
// for the selection band. Each part is measured from its own column start, because the gaps
// between time, tag and message are wider than the single spaces in RowText.
int CConPTYLogView::ColumnToX(int row_index, int column) const {
  const std::string text = RowText(row_index);
  auto& measurer = TextMeasurer();
  auto width_of = [&](std::string_view part, int chars) {
    return static_cast<int>(measurer.Advance(font_, part.substr(0, ByteOfColumn(part, chars))));
  };
  int line_index = 0;
  const Row* row = nullptr;
  if (!ResolveRow(row_index, line_index, row)) return RowMessageX(nullptr);
  if (!RowShowsPrefix(line_index, row)) return RowMessageX(row) + width_of(text, column);
  const LogLine& line = lines_[static_cast<size_t>(line_index)];
  const int time_length = static_cast<int>(CharCount(line.time));
  const std::string_view tag = LogLevelTag(line.level);
  const int tag_length = static_cast<int>(tag.size());
  if (column <= time_length) return kLogTimeColumnX + width_of(line.time, column);
  if (column == time_length + 1) return tag_x_;
  if (column <= time_length + 1 + tag_length) return tag_x_ + width_of(tag, column - time_length - 1);
  if (column == time_length + 2 + tag_length) return message_x_;
  const std::string_view message = std::string_view(text).substr(line.time.size() + tag.size() + 2);
  return message_x_ + width_of(message, column - time_length - tag_length - 2);
}

std::string CConPTYLogView::SelectedText() const {
  const int count = VisibleRowCount();
  if (anchor_.row < 0 || caret_.row < 0 || count == 0) return {};
  Cell from = anchor_;
  Cell to = caret_;
  // A drag can go upwards or to the left, so the ends are put in reading order before the rows are
  // walked.
  if (to.row < from.row || (to.row == from.row && to.column < from.column)) std::swap(from, to);
  const int first = std::clamp(from.row, 0, count - 1);
  const int last = std::clamp(to.row, 0, count - 1);
  std::string out;
  for (int row = first; row <= last; ++row) {
    const std::string text = RowText(row);
    const int length = static_cast<int>(CharCount(text));
    // Only the first and last rows are cut by the selection; rows between are taken whole. The
    // clamps keep old positions valid when the rows have changed since the drag.
    const int begin = std::clamp(row == first ? from.column : 0, 0, length);
    const int end = std::clamp(row == last ? to.column : length, begin, length);
    const size_t begin_byte = ByteOfColumn(text, begin);
    const std::string part = text.substr(begin_byte, ByteOfColumn(text, end) - begin_byte);
    if (part.empty()) continue;
    // Breaks go between rows as shown, so a wrapped line is copied with a break at each wrap. Rows
    // that contribute nothing add no break.
    if (!out.empty()) out += "\r\n";
    out += part;
  }
  return out;
}

void CConPTYLogView::CopySelection() const {
  const std::string text = SelectedText();
  if (!text.empty()) zov::uikit::Clipboard().SetText(text);
}

void CConPTYLogView::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      anchor_ = caret_ = HitTest(event.ptMouse.x, event.ptMouse.y);
      selecting_ = true;
      SetFocus();
      // With the capture held, moves and the release arrive even when the mouse leaves the
      // control, so a drag ends properly.
      if (manager_ != nullptr) manager_->SetCapture();
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if (selecting_) {
        const Cell cell = HitTest(event.ptMouse.x, event.ptMouse.y);
        if (cell.row != caret_.row || cell.column != caret_.column) {
          caret_ = cell;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if (selecting_) {
        if (manager_ != nullptr) manager_->ReleaseCapture();
        // A click without movement leaves no selection behind.
        if (caret_.row == anchor_.row && caret_.column == anchor_.column) ClearSelection();
        selecting_ = false;
      }
      return;
    case UIEVENT_RBUTTONDOWN:
      // A right click copies the selection and then drops it; without a selection it does nothing.
      if (anchor_.row >= 0 && caret_.row >= 0) {
        CopySelection();
        ClearSelection();
        selecting_ = false;
        Invalidate();
      }
      return;
    case UIEVENT_KEYDOWN: {
      // Takes the modifier from the event or from the key state, where a negative value means the
      // key is down.
      const bool ctrl = (event.wKeyState & MK_CONTROL) != 0 || zov::uikit::GetKeyState(VK_CONTROL) < 0;
      if (ctrl && (event.chKey == 'C' || event.chKey == 'c') && anchor_.row >= 0 && caret_.row >= 0) {
        CopySelection();
        return;
      }
      break;
    }
    case UIEVENT_SCROLLWHEEL: {
      // The wheel moves the offset directly in both modes, so unwrapped text scrolls vertically
      // although its bar has no range.
      const int step = event.wParam == SB_LINEUP ? -kLogWheelStep : kLogWheelStep;
      vertical_offset_ = std::clamp(vertical_offset_ + step, 0, std::max(0, ContentHeight() - GetHeight()));
      CContainerUI* parent = ParentContainer();
      if (wrap_ && parent != nullptr && parent->GetVerticalScrollBar() != nullptr) {
        parent->GetVerticalScrollBar()->SetScrollPos(vertical_offset_);
      }
      Invalidate();
      return;
    }
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

// ---------------------------------------------------------------- painting

void CConPTYLogView::DoPaint(zov::canvas::Canvas& canvas, const RECT& paint_rect) {
  CControlUI::DoPaint(canvas, paint_rect);
  const int width = GetWidth();
  const int height = GetHeight();
  if (width <= 0 || height <= 0) return;
  // A change of measurer shows up here. Clearing wrap_width_ makes the check below wrap again,
  // since the target is at least 40 and cannot equal it.
  if (columns_measurer_ != &TextMeasurer()) {
    MeasureColumns(0);
    wrap_width_ = 0;
  }
  if (wrap_) {
    const int target = std::max(show_time_level_ ? width - message_x_ : width - 4, 40);
    if (target != wrap_width_ || (!lines_.empty() && rows_.empty())) RebuildRows(target);
    if (rows_.empty()) return;
  } else if (lines_.empty()) {
    return;
  }
  const PagePalette palette = CurrentPagePalette();
  const bool light = IsLightSkin(palette);
  zov::canvas::CanvasSaver saver(canvas);
  canvas.ClipRect(zov::canvas::RectF{static_cast<float>(rc_item_.left), static_cast<float>(rc_item_.top),
                                     static_cast<float>(rc_item_.right),
                                     static_cast<float>(rc_item_.bottom)});
  canvas.Clear(zov::canvas::Color(palette.WindowBackground));
  const int count = VisibleRowCount();
  // Only rows near the view are visited, so a long log costs no more to paint than a short one.
  // The 2 extra rows cover those partly visible at the edges, and the loop below skips what falls
  // outside.
  const int first = std::max(0, (vertical_offset_ - 4) / kLogLineHeight);
  const int end = std::min(count, height / kLogLineHeight + first + 2);
  const float left = static_cast<float>(rc_item_.left - (wrap_ ? 0 : horizontal_offset_));
  const float top = static_cast<float>(rc_item_.top);
  const float ascent = TextMeasurer().Metrics(font_).ascent;

  // The selection is painted first so the text stays readable on top of it.
  if (anchor_.row >= 0 && caret_.row >= 0) {
    Cell from = anchor_;
    Cell to = caret_;
    if (to.row < from.row || (to.row == from.row && to.column < from.column)) std::swap(from, to);
    for (int row = std::max(first, from.row); row < end && row <= to.row; ++row) {
      const int length = static_cast<int>(CharCount(RowText(row)));
      const int x0 = ColumnToX(row, row == from.row ? from.column : 0);
      // At least one pixel wide, so an empty row inside the selection still shows a mark.
      const int x1 = std::max(ColumnToX(row, row == to.row ? to.column : length), x0 + 1);
      const float y = top + static_cast<float>(row * kLogLineHeight - vertical_offset_);
      zov::canvas::Paint band;
      band.color = zov::canvas::Color(palette.AccentColor);
      canvas.DrawRect(zov::canvas::RectF{left + static_cast<float>(x0), y + 5, left + static_cast<float>(x1),
                                         y + kLogLineHeight + 3},
                      band);
    }
  }

  for (int index = first; index < end; ++index) {
    int line_index = 0;
    const Row* row = nullptr;
    if (!ResolveRow(index, line_index, row)) continue;
    const int y = index * kLogLineHeight - vertical_offset_;
    if (y + 4 + kLogLineHeight <= 0) continue;
    if (y + 4 >= height) break;
    const float baseline = top + static_cast<float>(y + kRowTextTop) + ascent;
    const LogLine& line = lines_[static_cast<size_t>(line_index)];
    if (RowShowsPrefix(line_index, row)) {
      canvas.DrawText(line.time, left + kLogTimeColumnX, baseline, font_,
                      zov::canvas::Color(palette.SecondaryTextColor));
      // Info and other levels keep the fall colour, warnings and system lines take the accent, and
      // errors the rise colour.
      uint32_t tag_colour = palette.FallColor;
      if (line.level == kLogLevelWarning || line.level == kLogLevelSystem) tag_colour = palette.AccentColor;
      if (line.level == kLogLevelError) tag_colour = palette.RiseColor;
      canvas.DrawText(LogLevelTag(line.level), left + tag_x_, baseline, font_,
                      zov::canvas::Color(tag_colour));
    }
    float x = left + static_cast<float>(RowMessageX(row));
    const std::vector<LogSegment>& segments = row != nullptr ? row->segments : line.segments;
    if (row == nullptr && segments.empty()) {
      canvas.DrawText(line.plain, x, baseline, font_, zov::canvas::Color(palette.TextColor));
      continue;
    }
    for (const LogSegment& segment : segments) {
      const auto& font = segment.bold ? bold_font_ : font_;
      // The same measurement WrapLine used, so segments join without gaps and a row ends where
      // wrapping expected it to.
      const float advance = MeasureRun(font, segment.text);
      if (segment.background) {
        zov::canvas::Paint fill;
        fill.color = zov::canvas::Color(*segment.background);
        canvas.DrawRect(zov::canvas::RectF{x, top + static_cast<float>(y + 4), x + advance,
                                           top + static_cast<float>(y + 4 + kLogLineHeight)},
                        fill);
      }
      // Colours from the log text are adjusted to the light or dark skin at paint time, so the
      // stored segments need no new parse when the skin changes.
      const uint32_t colour = AdjustForegroundForSkin(segment.foreground, light, palette.TextColor);
      canvas.DrawText(segment.text, x, baseline, font, zov::canvas::Color(colour));
      x += advance;
    }
  }
}

// ---------------------------------------------------------------- lookup

IStrategyLogView* FindStrategyLogView(CPaintManagerUI& manager, std::string_view view_key) {
  if (view_key.empty()) return nullptr;
  CControlUI* control = manager.FindControl("label.stgylog." + std::string(view_key));
  if (control == nullptr) return nullptr;
  // A control that is found but may be of another class is asked for the interface by name, and
  // the cast undoes the one made in GetInterface. An empty key or an unknown name gives null,
  // which callers have to check.
  return static_cast<IStrategyLogView*>(control->GetInterface(kStrategyLogViewInterface));
}

}  // namespace quorvel::pages
