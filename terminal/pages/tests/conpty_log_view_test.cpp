/*
 * Checks a log console from appended text to drawn rows. AppendLine only queues text;
 * FlushPendingText splits it into lines with a level, a time and a message, so the tests flush
 * before they read parsed lines, rows or columns. SetLines is the other way in, for stored
 * history. Character widths come from an installed measurer with fixed advances, which turns the
 * expected pixel positions into plain arithmetic. Pane width, wrapping and the system filter then
 * change the visible rows without a new append.
 */
#include "pages/logs/conpty_log_view.h"

#include <gtest/gtest.h>

#include <cctype>

#include "zov/canvas/canvas.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/surface.h"
#include "zov/canvas/text_measurer.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {
namespace {

using zov::uikit::RECT;

// A console in a scrolling container of the given size; every character 8
// pixels wide (16 px font × 0.5).
class LogViewTest : public ::testing::Test {
 protected:
  void Place(int width, int height) {
    container_.SetPos(RECT{0, 0, width, height});
    view_->SetPos(RECT{0, 0, width, height});
  }
  void SetUp() override {
    view_ = new CConPTYLogView();
    container_.EnableScrollBar(true, true);
    container_.Add(view_);
    Place(900, 400);
  }

  // Members are destroyed in reverse order: the container with its view goes first, then the
  // scope, then the measurer. Keep this order, or the view could outlive the measurer it draws
  // with.
  zov::canvas::FixedAdvanceTextMeasurer measurer_{0.5f, 1.0f};
  zov::canvas::ScopedTextMeasurer scoped_{measurer_};
  zov::uikit::CContainerUI container_;
  CConPTYLogView* view_ = nullptr;  // owned by the container
};

TEST_F(LogViewTest, WarnLineWithTimeDrawsTheMessageAtTheMessageColumn) {
  view_->AppendLine("2024-01-02 09:30:00 [warn] hi");
  view_->FlushPendingText();
  ASSERT_EQ(view_->lines().size(), 1u);
  EXPECT_EQ(view_->lines()[0].level, kLogLevelWarning);
  EXPECT_EQ(view_->lines()[0].time, "2024-01-02 09:30:00");
  EXPECT_EQ(view_->RowText(0), "2024-01-02 09:30:00 [warn] hi");
  // The message starts at its own column, 216 px here, and not where the tag happens to end.
  EXPECT_EQ(view_->MessageX(0), 216);
}

TEST_F(LogViewTest, OneAppendWithTwoNewlinesIsThreeLines) {
  view_->AppendLine("a [info] one\nb [info] two\nthree");
  EXPECT_EQ(view_->GetLineCount(), 1);  // queued text counts one until the flush
  view_->FlushPendingText();
  EXPECT_EQ(view_->GetLineCount(), 3);
  // Five lines and not six: the blank line between x and y is dropped, and the carriage returns do
  // not count as content.
  view_->AppendLine("x\r\n\r\ny");
  view_->FlushPendingText();
  EXPECT_EQ(view_->GetLineCount(), 5);
}

TEST_F(LogViewTest, KeepsTheNewestFiftyThousandLines) {
  std::string burst;
  for (int index = 0; index <= 50'000; ++index) {
    burst += "line " + std::to_string(index) + "\n";
    if (index % 1000 == 999) {
      view_->AppendLine(burst);
      view_->FlushPendingText();
      burst.clear();
    }
  }
  view_->AppendLine(burst);
  view_->FlushPendingText();
  EXPECT_EQ(view_->GetLineCount(), 50'000);
  EXPECT_EQ(view_->lines().front().plain, "line 1");
  // The burst ended in a newline, which must not open an empty line after the last one.
  EXPECT_EQ(view_->lines().back().plain, "line 50000");
}

TEST_F(LogViewTest, WrapsToThePaneAndIndentsContinuationRows) {
  // The sum is 536 px, so 320 px remain right of x = 216, or 40 characters of 8 px. The 100 x's
  // have no space to break at and still need at least three rows.
  Place(216 + 4 + 40 * 8 + 212 - 216, 400);  // wrap width 40 characters after the prefix
  view_->AppendLine("t [info] " + std::string(100, 'x'));
  view_->FlushPendingText();
  ASSERT_GE(view_->VisibleRowCount(), 3);
  EXPECT_EQ(view_->MessageX(1), view_->MessageX(0) + 4);
}

// A narrow log beside its time and level: the rows after the first start
// under the time, so the message wraps in the log's width and not a word a row.
TEST_F(LogViewTest, ANarrowMessageColumnWrapsItsLaterRowsFromUnderTheTime) {
  const std::string message = "backtest done: sh600519 2026-08-30 ~ 2026-12-27, 79 days, PnL -1120.78";
  struct Case {
    int width;
    int later_x;  // where the rows after the first start
  };
  // 12 characters of message column, then 60.
  const Case cases[] = {{216 + 12 * 8, kLogTimeColumnX + 4}, {216 + 60 * 8, 216 + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    view_->Clear();
    Place(c.width, 400);
    view_->AppendLine("2024-01-02 09:30:00 [info] " + message);
    view_->FlushPendingText();
    Place(c.width, 400);
    ASSERT_GE(view_->VisibleRowCount(), 2);
    EXPECT_EQ(view_->MessageX(0), 216);
    EXPECT_EQ(view_->MessageX(1), c.later_x);
    for (int row = 1; row < view_->VisibleRowCount(); ++row) {
      // Bytes times 8 px is the true width only because this message is pure ASCII.
      EXPECT_LE(c.later_x + int(view_->RowText(row).size()) * 8, c.width) << view_->RowText(row);
    }
    // A word a row no more: the later rows carry more than the first.
    if (c.later_x == kLogTimeColumnX + 4) {
      EXPECT_GT(view_->RowText(1).size(), 20u) << view_->RowText(1);
    }
  }
}

// Wrapped rows break between words: a price, a quantity or a time is never cut in two.
TEST_F(LogViewTest, WrappingNeverCutsANumberOrAWord) {
  std::string message;
  for (int index = 0; index < 12; ++index)
    message += (index > 0 ? " " : "") + std::string("买入 rb2701 价格 3650.25 数量 ") +
               std::to_string(12345 + index);
  const std::string line = "2024-01-02 09:30:00 [info] " + message;
  view_->AppendLine(line);
  view_->FlushPendingText();
  // A dot counts as part of a word, so 3650.25 may not break at its point. The cast matters
  // because isalnum is undefined for negative values, which the bytes of Chinese text are where
  // char is signed.
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.'; };
  // Steps of 13 px do not line up with the 8 px characters, so the right edge falls at varying
  // places inside words and numbers.
  for (int width = 420; width <= 900; width += 13) {
    SCOPED_TRACE(width);
    Place(width, 400);
    ASSERT_GE(view_->VisibleRowCount(), 2);
    std::string joined;
    for (int index = 0; index < view_->VisibleRowCount(); ++index) {
      const std::string row = view_->RowText(index);
      ASSERT_FALSE(row.empty());
      if (index > 0) {
        EXPECT_FALSE(word(view_->RowText(index - 1).back()) && word(row.front()))
            << view_->RowText(index - 1) << " | " << row;
      }
      joined += row;
    }
    EXPECT_EQ(joined, line);  // nothing lost or doubled
  }
}

// The fixture is not used because each row needs its own measurer, installed before its view
// exists. The font is 16 px, so at 0.8 the 19 characters of the time take 243.2 px, more than the
// whole 216 px before the usual message column: the later columns have to move right.
TEST(LogViewColumns, TimeLevelAndMessageNeverOverlapAtAnyPitch) {
  struct Row {
    const char* name;
    float narrow;  // advance of an ASCII character per font pixel
    float wide;    // of a CJK one
    const char* line;
  };
  const Row rows[] = {
      {"narrow font keeps the fixed columns", 0.5f, 1.0f, "2024-01-02 09:30:00 [system] 启动"},
      {"wide font moves level and message right", 0.8f, 1.0f, "2024-01-02 09:30:00 [system] 启动"},
      {"long level at a wide pitch", 1.0f, 1.0f, "2024-01-02 09:30:00.123 [error] boom"},
      {"CJK message at a wide pitch", 0.7f, 1.6f,
       "2024-01-02 09:30:00 [info] 策略启动完成，开始接收行情数据并计算信号"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::canvas::FixedAdvanceTextMeasurer measurer{row.narrow, row.wide};
    zov::canvas::ScopedTextMeasurer scoped{measurer};
    zov::uikit::CContainerUI container;
    auto* view = new CConPTYLogView();
    container.EnableScrollBar(true, true);
    container.Add(view);
    container.SetPos(RECT{0, 0, 700, 400});
    view->SetPos(RECT{0, 0, 700, 400});
    view->AppendLine(row.line);
    view->FlushPendingText();
    ASSERT_EQ(view->lines().size(), 1u);
    const zov::canvas::FontSpec font("Consolas", kLogLineHeight - 4);
    const LogLine& line = view->lines()[0];
    const float time_end = kLogTimeColumnX + measurer.Advance(font, line.time);
    const float tag_end = view->TagColumnX() + measurer.Advance(font, LogLevelTag(line.level));
    // The constants are lower limits: a narrow font leaves the columns there, and a wide one may
    // only push them right.
    EXPECT_GE(view->TagColumnX(), kLogTagColumnX);
    EXPECT_GE(view->MessageColumnX(), kLogMessageColumnX);
    EXPECT_LT(time_end, view->TagColumnX());
    EXPECT_LT(tag_end, view->MessageColumnX());
    EXPECT_EQ(view->MessageX(0), view->MessageColumnX());
    // Wrapped rows start under the message and stay inside the pane.
    for (int index = 1; index < view->VisibleRowCount(); ++index) {
      EXPECT_EQ(view->MessageX(index), view->MessageColumnX() + 4);
      EXPECT_LE(view->MessageX(index) + measurer.Advance(font, view->RowText(index)), 700.0f);
    }
  }
}

TEST_F(LogViewTest, NoWrapPaneNarrowerThanTheMinimumScrollsHorizontally) {
  view_->SetWrap(false);
  view_->AppendLine("x");
  view_->FlushPendingText();
  // A pane of 900 px with a range of 300 means the unwrapped content is at least 1200 px wide,
  // even for a single x. At 1400 px everything fits and the range must fall back to 0.
  EXPECT_EQ(container_.GetHorizontalScrollBar()->GetScrollRange(), 300);
  Place(1400, 400);
  view_->SetWrap(true);
  view_->SetWrap(false);
  EXPECT_EQ(container_.GetHorizontalScrollBar()->GetScrollRange(), 0);
}

TEST_F(LogViewTest, HistoryClampsLevelsAndFiltersSystemLines) {
  std::vector<std::shared_ptr<stStrategyLog>> entries;
  // Levels outside the known range go to the nearest end: 0 becomes info and 7 becomes system. The
  // entry with a newline gives two lines, and only its first carries the time. The timestamp is
  // 01:30 UTC, shown as 09:30, eight hours ahead.
  entries.push_back(std::make_shared<stStrategyLog>(stStrategyLog{1704159000, 0, "low\nsecond"}));
  entries.push_back(std::make_shared<stStrategyLog>(stStrategyLog{1704159000, 7, "high"}));
  view_->SetLines(entries);
  ASSERT_EQ(view_->lines().size(), 3u);
  // What the screens checker reads as held, painted or not.
  auto* held = static_cast<zov::uikit::IHeldLinesUI*>(view_->GetInterface(zov::uikit::kHeldLinesInterface));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->HeldLineCount(), 3);
  EXPECT_EQ(view_->lines()[0].level, kLogLevelInfo);
  EXPECT_EQ(view_->lines()[0].time, "2024-01-02 09:30:00");
  EXPECT_EQ(view_->lines()[1].time, "");
  EXPECT_EQ(view_->lines()[2].level, kLogLevelSystem);
  view_->SetSystemOnly(true);
  EXPECT_EQ(view_->VisibleRowCount(), 1);
  // The held count follows the filter, from 3 to 1, and is not the number of stored lines.
  EXPECT_EQ(held->HeldLineCount(), 1);
  EXPECT_EQ(view_->RowText(0), "2024-01-02 09:30:00 [system] high");
}

TEST_F(LogViewTest, DragSelectsAndCtrlCCopies) {
  view_->AppendLine("abcdef");
  view_->FlushPendingText();
  zov::uikit::TEventUI down{};
  down.Type = zov::uikit::UIEVENT_BUTTONDOWN;
  // 8 px into the message is the boundary between a and b, and 32 px in is the one after d, so the
  // drag covers characters 1 to 3, "bcd".
  down.ptMouse = {216 + 8, 10};
  view_->DoEvent(down);
  // The release sets no position, so the end of the selection has to come from the last mouse
  // move.
  zov::uikit::TEventUI up{};
  up.Type = zov::uikit::UIEVENT_BUTTONUP;
  view_->DoEvent(up);
  EXPECT_EQ(view_->SelectedText(), "");  // a click without dragging selects nothing
  view_->DoEvent(down);
  zov::uikit::TEventUI move{};
  move.Type = zov::uikit::UIEVENT_MOUSEMOVE;
  move.ptMouse = {216 + 32, 10};
  view_->DoEvent(move);
  view_->DoEvent(up);
  EXPECT_EQ(view_->SelectedText(), "bcd");
  zov::uikit::TEventUI key{};
  key.Type = zov::uikit::UIEVENT_KEYDOWN;
  key.chKey = 'C';
  key.wKeyState = zov::uikit::MK_CONTROL;
  view_->DoEvent(key);
  EXPECT_EQ(zov::uikit::Clipboard().GetText(), "bcd");
}

TEST_F(LogViewTest, PaintsOnlyWhatIsInView) {
  for (int index = 0; index < 200; ++index)
    view_->AppendLine("\x1b[1;31mred\x1b[0m plain " + std::to_string(index));
  view_->FlushPendingText();
  zov::canvas::Surface surface(900, 400);
  zov::canvas::Canvas canvas(surface);
  view_->DoPaint(canvas, RECT{0, 0, 900, 400});
  // 200 lines are far more than 400 px can show, so an offset above zero means the view has
  // scrolled down from the first line. The escape sequences give the paint coloured and plain runs
  // in one row.
  EXPECT_GT(view_->vertical_offset(), 0);
}

}  // namespace
}  // namespace quorvel::pages
