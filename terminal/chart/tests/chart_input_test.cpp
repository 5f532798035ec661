// Input through the headless kit host: range drag, Esc order, cross-hair
// callback, zoom, splitter limits, button menus and the formula key.

#include <fstream>

#include "chart_window_fixture.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"
#include "zov/time_text.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::chart::testing {
namespace {

using zov::uikit::MouseButton;
using zov::uikit::POINT;

// Drives the chart with host messages at fixed pixels and then reads its state or the text runs of
// the last paint. SetUp doesn't call the base's, so chart_ and host_ must already exist once the
// fixture is constructed.
class ChartInputTest : public ChartWindowTest {
 protected:
  void SetUp() override {
    chart_->UpdateKLineData("rb2505", WalkBars(300));
    // The first paint lays out the panes and button rectangles that the mouse positions in the
    // tests rely on.
    Paint();
  }
  // Sends a whole drag and then pumps the host, so work queued by the release is done before the
  // caller looks at the chart.
  void RightDrag(POINT from, POINT to) {
    host_.MouseDown(Hwnd(), from, MouseButton::kRight);
    host_.MouseMove(Hwnd(), to);
    host_.MouseUp(Hwnd(), to, MouseButton::kRight);
    Pump();
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = files_.File(name);
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before its path is handed out.
    std::ofstream(path) << text;
    return path;
  }
  zov::testing::TempDir files_{"chart_input"};
};

TEST_F(ChartInputTest, RightDragShowsStatisticsOnlyForARealDrag) {
  struct Case {
    POINT to;
    bool shown;
  };
  // Ten pixels straight across are still a click; one more pixel down makes it a drag. The click
  // comes first, while no statistics from an earlier drag can be showing.
  for (const Case& c : {Case{{410, 200}, false}, Case{{410, 201}, true}}) {
    RightDrag({400, 200}, c.to);
    EXPECT_EQ(chart_->m_rangeShown, c.shown) << c.to.y;
    // FindRun searches the painted text, so the new state has to be painted first.
    Paint();
    EXPECT_EQ(FindRun("K线数") != nullptr, c.shown);
    if (c.shown) {
      int rows = 0;
      for (const char* label :
           {"起始时间", "结束时间", "起始价", "结束价", "最高价", "最低价", "涨跌额", "涨跌幅", "振幅",
            "总成交量", "均成交量", "最大量", "总成交额", "均成交额", "阳/阴/平", "K线数"}) {
        rows += FindRun(label) != nullptr;
      }
      // One for each label in the list; a missing row lowers the sum.
      EXPECT_EQ(rows, 16);
    }
  }
}

TEST_F(ChartInputTest, RangeStatisticsClampBothEnds) {
  // The points are set directly, as a mouse inside the window can't reach this far out. Both must
  // clamp to real bars, 0 and 299 for the 300 loaded.
  chart_->m_rangeStartPt = {-5000, 100};
  chart_->m_rangeEndPt = {50000, 120};
  chart_->ComputeRangeStatistics();
  EXPECT_EQ(chart_->m_rangeBars.first, 0);
  EXPECT_EQ(chart_->m_rangeBars.second, 299);
}

TEST_F(ChartInputTest, EscEndsARangeDragBeforeItHidesTheCrossHair) {
  host_.DoubleClick(Hwnd(), {300, 200});
  // 0x40 is the bit that tells whether the cross-hair is shown.
  ASSERT_TRUE(chart_->m_crossFlags & 0x40);
  host_.MouseDown(Hwnd(), {400, 200}, MouseButton::kRight);
  host_.MouseMove(Hwnd(), {450, 250});
  // Esc arrives while the right button is still down. The drag takes the first press and the
  // cross-hair only the second, so one key press never cancels both.
  host_.KeyDown(Hwnd(), zov::uikit::VK_ESCAPE);
  EXPECT_FALSE(chart_->m_rangeSelecting);
  EXPECT_TRUE(chart_->m_crossFlags & 0x40);
  host_.KeyDown(Hwnd(), zov::uikit::VK_ESCAPE);
  EXPECT_FALSE(chart_->m_crossFlags & 0x40);
}

TEST_F(ChartInputTest, DoubleClickTellsTheCursorCallback) {
  std::vector<std::tuple<CKLineCharts*, int64_t, bool>> calls;
  chart_->SetCursorMovedCallback(
      [&](CKLineCharts* c, int64_t t, bool shown) { calls.emplace_back(c, t, shown); });
  host_.DoubleClick(Hwnd(), {300, 200});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<0>(calls[0]), chart_);
  // The callback gets the time of the bar under the cross-hair and not its index, so the receiver
  // needn't hold the same bars.
  EXPECT_EQ(std::get<1>(calls[0]), chart_->m_bars[chart_->m_cursorIndex].time);
  EXPECT_TRUE(std::get<2>(calls[0]));
}

TEST_F(ChartInputTest, WheelAndKeysZoomOneLevel) {
  const int level = chart_->m_zoomLevel;
  // 120 is one wheel notch: positive zooms in by one level, negative out by one.
  host_.Wheel(Hwnd(), {300, 200}, 120);
  EXPECT_EQ(chart_->m_zoomLevel, level + 1);
  clock_.Advance(50);  // a new input, not a second delivery of the same one
  host_.Wheel(Hwnd(), {300, 200}, -120);
  EXPECT_EQ(chart_->m_zoomLevel, level);
  // Keys go to the focused control, while wheel messages are sent to a point and need no focus.
  chart_->SetFocus();
  host_.KeyDown(Hwnd(), zov::uikit::VK_DOWN);
  EXPECT_EQ(chart_->m_zoomLevel, level - 1);
  EXPECT_EQ(chart_->m_lastVisible, 299) << "the right edge stays";
}

// After wheel notches and Left the keyboard cross-hair stands on the bar under
// it, and its box reads that bar: the index kept across a zoom read a bar far
// from the line, and stepping whole pixels drifted off the bars.
struct CrossHairCase {
  // Also becomes the suffix of the generated test name, so it must be unique and made of letters,
  // digits or underscores.
  const char* name;
  int notches;  // wheel steps at the mouse
  int delta;    // 120 zooms in, -120 out
  int lefts;    // Left presses after them
};

// Named in test listings by its case, not by its bytes.
void PrintTo(const CrossHairCase& row, std::ostream* out) {
  *out << row.name;
}

// Takes the loaded chart from the input fixture and one row of the table as its parameter, so each
// row starts from a new, unzoomed chart.
class CrossHairAfterZoomTest : public ChartInputTest, public ::testing::WithParamInterface<CrossHairCase> {};

TEST_P(CrossHairAfterZoomTest, ReadsTheBarUnderIt) {
  const CrossHairCase& row = GetParam();
  const POINT mouse{500, 200};
  host_.MouseMove(Hwnd(), mouse);
  for (int n = 0; n < row.notches; ++n) {
    clock_.Advance(50);
    host_.Wheel(Hwnd(), mouse, row.delta);
  }
  Paint();
  chart_->SetFocus();
  // The first Left only brings up the cross-hair on the bar under the mouse; each further one
  // moves it one bar to the older side.
  for (int n = 0; n < row.lefts; ++n) host_.KeyDown(Hwnd(), zov::uikit::VK_LEFT);
  Paint();
  ASSERT_TRUE(chart_->m_crossFlags & 0x40);
  const int index = chart_->m_cursorIndex;
  // Fatal, because the index is used further down to read m_bars.
  ASSERT_GE(index, chart_->m_firstVisible);
  ASSERT_LE(index, chart_->m_lastVisible);
  // Goes back from the line's pixel to a bar, so a line and an index that have drifted apart show
  // up here even if each looks plausible alone.
  EXPECT_EQ(chart_->BarIndexAtX(chart_->m_crossPoint.x), index)
      << "zoom level " << chart_->m_zoomLevel << ", cross-hair at x " << chart_->m_crossPoint.x;
  // Left steps one bar from the one under the mouse.
  const int under_mouse = chart_->BarIndexAtX(mouse.x);
  // Four presses make three steps: with bar 250 under the mouse the index is 247. At the left edge
  // it stops at the first visible bar.
  EXPECT_EQ(index, std::max(chart_->m_firstVisible, under_mouse - (row.lefts - 1)));
  const auto& bar = chart_->m_bars[static_cast<size_t>(index)];
  EXPECT_NE(FindRun(zov::FormatCalendar(bar.tm, "%Y%m%d")), nullptr) << "the box shows the bar's date";
  EXPECT_EQ(chart_->m_crossPoint.y, mouse.y) << "the line's height stays";
}

// Covers the default zoom, several steps in and three out, since the width of a bar, and with it
// the rounding between pixels and bars, changes with the level.
INSTANTIATE_TEST_SUITE_P(ZoomLevels, CrossHairAfterZoomTest,
                         ::testing::Values(CrossHairCase{"NoZoomOneLeft", 0, 120, 1},
                                           CrossHairCase{"OneInOneLeft", 1, 120, 1},
                                           CrossHairCase{"ThreeInOneLeft", 3, 120, 1},
                                           CrossHairCase{"ThreeInFourLefts", 3, 120, 4},
                                           CrossHairCase{"FiveInOneLeft", 5, 120, 1},
                                           CrossHairCase{"ThreeOutOneLeft", 3, -120, 1},
                                           CrossHairCase{"ThreeOutFourLefts", 3, -120, 4}),
                         [](const ::testing::TestParamInfo<CrossHairCase>& info) { return info.param.name; });

TEST_F(ChartInputTest, SplitterStopsAtItsLimits) {
  // There is no splitter to drag until a sub pane is open below the main one.
  chart_->ToggleSubIndicator(kSubMacd);
  Paint();
  const int top = chart_->m_subAreaTop;
  // Two pixels off the line still count as on the splitter; 60 pixels above it the normal arrow
  // returns.
  host_.MouseMove(Hwnd(), {300, top + 2});
  EXPECT_EQ(host_.CursorOf(Hwnd()), zov::uikit::CursorShape::kSizeNS) << "hover over the splitter band";
  host_.MouseMove(Hwnd(), {300, top - 60});
  EXPECT_EQ(host_.CursorOf(Hwnd()), zov::uikit::CursorShape::kArrow);
  host_.MouseDown(Hwnd(), {300, top});
  ASSERT_TRUE(chart_->m_splitterDragging);
  EXPECT_EQ(host_.CursorOf(Hwnd()), zov::uikit::CursorShape::kSizeNS);
  host_.MouseMove(Hwnd(), {300, 5});
  const auto& rc = chart_->GetPos();
  // The drag goes to y 5, but the line stops 110 pixels below the chart's top so that the main
  // pane keeps some height. At the other end 78 pixels stay for the sub panes.
  EXPECT_EQ(chart_->m_subAreaTop, rc.top + 110);
  host_.MouseMove(Hwnd(), {300, kHeight - 2});
  EXPECT_EQ(chart_->m_subAreaTop, rc.bottom - 78);
  host_.MouseUp(Hwnd(), {300, kHeight - 2});
  EXPECT_FALSE(chart_->m_splitterDragging);
}

TEST_F(ChartInputTest, ButtonMenus) {
  std::vector<std::vector<ChartMenuItem>> shown;
  int answer = 201;
  // Replaces the popup: it records the items offered and returns the id that the user would have
  // picked. answer is captured by reference, so changing it later changes the next pick.
  SetChartMenuPresenter([&](CKLineCharts*, const std::vector<ChartMenuItem>& items, POINT) {
    shown.push_back(items);
    return answer;
  });
  std::vector<KLineAdjustMode> modes;
  SetDefaultAdjustModeHandler([&](CKLineCharts*, KLineAdjustMode mode) { modes.push_back(mode); });
  const auto& adjust = chart_->m_adjustButtonRect;
  host_.Click(Hwnd(), {adjust.x + 10, adjust.y + 10});
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0], kAdjustNone);
  // The handler above only records the request, so the chart's own mode must be unchanged after
  // the click.
  EXPECT_EQ(chart_->m_adjustMode, kAdjustForward) << "the handler sets the mode";

  chart_->m_showPeriodButton = true;
  int selected = -1;
  chart_->m_onPeriodSelected = [&](CKLineCharts*, int index) { selected = index; };
  // The period button gets its rectangle when it is painted, so it can't be clicked before this.
  Paint();
  answer = 106;
  const auto& period = chart_->m_periodButtonRect;
  host_.Click(Hwnd(), {period.x + 10, period.y + 10});
  ASSERT_EQ(shown.size(), 2u);
  std::vector<int> ids;
  for (const auto& item : shown[1]) {
    ids.push_back(item.id);
    EXPECT_FALSE(item.checked);
  }
  // The ids follow the order on screen, not the numbers. An id is 100 plus the period index, which
  // is how 106 arrives at the callback as 6.
  EXPECT_EQ(ids, (std::vector<int>{109, 100, 110, 101, 102, 103, 104, 105, 106, 107, 108, 111, 112, 113}));
  EXPECT_EQ(selected, 6);
}

TEST_F(ChartInputTest, FormulaKeyLoadsCompilesAndRecompiles) {
  // Queued before the key press, because the file dialog asks for its answer while the key is
  // being handled.
  dialogs_.QueueFileAnswer(WriteFile("mai_ok", "DIF: EMA(CLOSE,SHORT_LEN)-EMA(CLOSE,LONG_LEN);"));
  chart_->SetFocus();
  host_.KeyDown(Hwnd(), 'M', true, true);
  ASSERT_TRUE(chart_->m_maiActive) << chart_->m_maiError;
  Paint();
  const auto* title = FindRun("MAI(12,26,9)  ");
  ASSERT_NE(title, nullptr);
  const ChartTextRun* dif = nullptr;
  for (const auto& run : runs_) {
    // The row is compared too, so that a "DIF:" label in another pane isn't mistaken for the
    // formula's.
    if (run.text.rfind("DIF:", 0) == 0 && run.y == title->y) dif = &run;
  }
  ASSERT_NE(dif, nullptr);
  EXPECT_GT(dif->x, title->x);

  auto params = chart_->m_formulaParams;
  // A copy, not a reference: the recompile replaces the overlay's lines, and a reference would
  // compare the new values with themselves or dangle.
  const auto before = chart_->m_maiOverlay.lines.at("DIF");
  params.shortLen = 5;
  chart_->SetIndicatorFormulaParams(params);
  EXPECT_NE(chart_->m_maiOverlay.lines.at("DIF"), before) << "recompiled with SHORT_LEN:=5";
}

TEST_F(ChartInputTest, FormulaErrorsLeaveNoPane) {
  zov::testing::LogCapture log;
  dialogs_.QueueFileAnswer(WriteFile("mai_bad", "DIF: EMA(CLOSE,;"));
  chart_->LoadMaiFormulaFile();
  EXPECT_FALSE(chart_->m_maiActive);
  // A failed compile is reported in both places, a message box for the user and a log line, and
  // leaves the formula inactive.
  ASSERT_EQ(dialogs_.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes()[0].caption, "Mai formula");
  EXPECT_TRUE(log.Contains("[MaiFormula] compile failed: "));
  EXPECT_EQ(chart_->FindMaiPaneIndex(), -1);

  // 1,048,577 bytes, one more than 1 MiB. The file is refused with a second message box, and no
  // formula becomes active.
  dialogs_.QueueFileAnswer(WriteFile("mai_big", std::string((1 << 20) + 1, ' ')));
  chart_->LoadMaiFormulaFile();
  EXPECT_EQ(dialogs_.message_boxes().size(), 2u);
  EXPECT_TRUE(log.Contains("[MaiFormula]"));
  EXPECT_FALSE(chart_->m_maiActive);

  // Fills the five sub panes. The formula then compiles and is active, but gets no pane of its
  // own, which FindMaiPaneIndex reports as -1.
  for (uint32_t bit : {kSubVol, kSubMacd, kSubKdj, kSubRsi, kSubAtr}) chart_->ToggleSubIndicator(bit);
  chart_->CompileMaiFormula("X: CLOSE;");
  EXPECT_TRUE(chart_->m_maiActive);
  EXPECT_EQ(chart_->m_subPaneList.size(), 5u);
  EXPECT_EQ(chart_->FindMaiPaneIndex(), -1) << "with five panes no formula pane is added";
}

TEST_F(ChartInputTest, PanRepaintsAtMostOncePerIntervalOnTheHostClock) {
  chart_->m_infoBoxRect = {0, 0, 0, 0};  // keep the press off the information box
  const int first = chart_->m_firstVisible;
  host_.MouseDown(Hwnd(), {600, 200});
  // Moves the clock well past any paint caused by the press, so the first move is free to repaint.
  clock_.Advance(100);
  struct Step {
    int advance_ms;
    int x;
    bool repaint;
  };
  // The times add up from the last repaint, not the last move: 5 ms is too soon, 5 + 11 = 16 ms is
  // enough, and 15 ms after that is again too soon. The interval therefore lies above 15 and at
  // most at 16 ms.
  const Step steps[] = {{0, 610, true}, {5, 620, false}, {11, 630, true}, {15, 640, false}};
  for (const auto& step : steps) {
    clock_.Advance(step.advance_ms);
    const int before = host_.InvalidateCount(Hwnd());
    host_.MouseMove(Hwnd(), {step.x, 200});
    EXPECT_EQ(host_.InvalidateCount(Hwnd()) > before, step.repaint) << step.x;
  }
  EXPECT_LT(chart_->m_firstVisible, first) << "dragging right shows older bars";
  host_.MouseUp(Hwnd(), {640, 200});
  // The release must clear the panning bit, or later moves without a button would go on dragging
  // the chart.
  EXPECT_EQ(chart_->m_panFlags & 0x40, 0u);
}

}  // namespace
}  // namespace quorvel::chart::testing
