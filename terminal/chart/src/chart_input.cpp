// Input: button menus, click, pan, splitter, information-box drag, cross-hair,
// zoom, range selection, hovers and the formula key.
#include "chart_input.h"

#include <algorithm>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/win_messages.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::chart {

using namespace zov::uikit;

namespace {

// Last pan repaint, shared by every chart of the process.
uint32_t g_lastPanRepaint = 0;

// The cut to 32 bits wraps, which the unsigned subtraction in Pan tolerates: from 0xFFFFFFF0 to
// 0x10 still gives 32 ms.
uint32_t TickNow() {
  return static_cast<uint32_t>(CurrentHost().Clock().SteadyMs());
}

// Half-open test: a rectangle at x 10 with width 20 holds 10 to 29, and one with zero width or
// height holds nothing.
bool InRect(const ChartRect& r, POINT pt) {
  return pt.x >= r.x && pt.x < r.x + r.w && pt.y >= r.y && pt.y < r.y + r.h;
}

// Without a manager or a window object the point comes back unconverted, so callers need no
// failure path.
POINT ToScreen(CKLineCharts& c, POINT pt) {
  if (c.GetManager() == nullptr) return pt;
  if (auto* window = CWindowWnd::FromHandle(c.GetManager()->GetPaintWindow()))
    return window->ClientToScreen(pt);
  return pt;
}

}  // namespace

// A hidden cross-hair is reported with time 0. A shown one is reported only while m_cursorIndex
// lies within m_bars, so an empty chart or a stale index sends nothing.
void ChartInput::TellCursor(bool shown) {
  auto& c = chart_;
  if (c.m_suppressCursorCallback || !c.m_onCursorMoved) return;
  if (!shown) {
    c.m_onCursorMoved(&c, 0, false);
  } else if (!c.m_bars.empty() && c.m_cursorIndex >= 0 && c.m_cursorIndex < int(c.m_bars.size())) {
    c.m_onCursorMoved(&c, c.m_bars[c.m_cursorIndex].time, true);
  }
}

void ChartInput::Zoom(bool zoom_in) {
  auto& c = chart_;
  c.m_zoomLevel =
      zoom_in ? std::min(c.m_zoomLevel + 1, c.m_zoomMax) : std::max(c.m_zoomLevel - 1, c.m_zoomMin);
  c.ApplyZoomLevel();
  const int count = int(c.m_bars.size());
  // The right-most visible bar is the anchor of a zoom. With an 800 pixel pane, slot width 8 and 5
  // padding bars, 95 bars are visible; if the last was 299, the window becomes 205 to 299.
  c.m_visibleBars = std::max(1, int(c.m_mainPaneW / c.m_slotWidth) - c.m_rightPadBars);
  c.m_firstVisible = std::max(0, c.m_lastVisible - c.m_visibleBars + 1);
  c.m_lastVisible = c.m_firstVisible + c.m_visibleBars - 1;
  // Near the start of the data the window can run past the end and is pulled back. With no bars it
  // ends as first 0, last -1, which is why other methods test m_lastVisible < 0.
  if (c.m_lastVisible >= count) {
    c.m_lastVisible = count - 1;
    c.m_firstVisible = std::max(0, count - c.m_visibleBars);
  }
}

void ChartInput::Relayout() {
  chart_.RecalcLayout();
  chart_.Invalidate();
}

void ChartInput::ReadBarUnderCrossHair() {
  auto& c = chart_;
  if (!(c.m_crossFlags & 0x40) || c.m_bars.empty() || c.m_lastVisible < 0) return;
  c.m_cursorIndex = c.BarIndexAtX(c.m_crossPoint.x);
  TellCursor(true);
}

// The caller must make sure there are visible bars, because std::clamp needs its low bound not
// above its high one. Clamping also keeps the line inside the window instead of scrolling it.
void ChartInput::StandCrossHairOn(int index) {
  auto& c = chart_;
  index = std::clamp(index, c.m_firstVisible, c.m_lastVisible);
  c.m_cursorIndex = index;
  c.m_crossPoint.x = static_cast<int>(c.BarCentreX(index));
}

// The band ignores x and includes both ends: with m_subAreaTop at 400 it covers y 396 to 405.
bool ChartInput::OnSplitter(POINT pt) const {
  const auto& c = chart_;
  return c.m_subPaneHeight > 0 && !c.m_subPaneList.empty() && pt.y >= c.m_subAreaTop - 4 &&
         pt.y <= c.m_subAreaTop + 5;
}

void ChartInput::ShowAdjustMenu() {
  auto& c = chart_;
  const POINT at =
      ToScreen(c, POINT{c.m_adjustButtonRect.x, c.m_adjustButtonRect.y + c.m_adjustButtonRect.h});
  const int id = ShowChartMenu(
      &c, {{200, app::Tr("前复权"), c.m_adjustMode == 1}, {201, app::Tr("不复权"), c.m_adjustMode != 1}}, at);
  if (id != 200 && id != 201) return;
  const auto mode = id == 200 ? kAdjustForward : kAdjustNone;
  // With a callback or default handler present, the mode is only passed on and m_adjustMode is not
  // written here; the last branch is the one that sets it directly.
  if (c.m_onAdjustModeChanged) {
    c.m_onAdjustModeChanged(&c, mode);
  } else if (DefaultAdjustModeHandler()) {
    DefaultAdjustModeHandler()(&c, mode);
  } else {
    c.m_adjustMode = mode;
    c.Invalidate();
  }
}

void ChartInput::ShowPeriodMenu() {
  auto& c = chart_;
  std::vector<ChartMenuItem> items;
  // The list gives display order, while each id carries the period index. The first entry has id
  // 109, and choosing it hands 9 to the callback.
  for (int index : {9, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13})
    items.push_back({100 + index, app::Tr(ChartPeriodOf(index).label), false});
  const POINT at =
      ToScreen(c, POINT{c.m_periodButtonRect.x, c.m_periodButtonRect.y + c.m_periodButtonRect.h});
  const int id = ShowChartMenu(&c, items, at);
  if (id >= 100 && id <= 113) c.m_onPeriodSelected(&c, id - 100);
}

bool ChartInput::OnButtonDown(POINT pt) {
  auto& c = chart_;
  // The menu buttons are tested before IsEnabled, so they also answer on a disabled chart. A
  // period button without a callback falls through to an ordinary press.
  if (c.m_showAdjustButton && InRect(c.m_adjustButtonRect, pt)) {
    ShowAdjustMenu();
    return false;
  }
  if (c.m_showPeriodButton && c.m_onPeriodSelected && InRect(c.m_periodButtonRect, pt)) {
    ShowPeriodMenu();
    return false;
  }
  if (!c.IsEnabled()) return true;
  if (OnSplitter(pt)) {
    c.m_splitterDragging = true;
    cursor_shape_ = kChartCursorSizeNS;
    if (c.GetManager()) c.GetManager()->SetCapture();
    c.Invalidate();
    return false;
  }
  if (c.GetManager()) c.GetManager()->SendNotify(&c, DUI_MSGTYPE_CLICK);
  c.SetFocus();
  c.m_panFlags |= 0x40;
  // Pan measures from this press rather than from the previous move, so rounding to whole bars
  // does not add up during a drag.
  pan_start_x_ = pt.x;
  pan_start_first_ = c.m_firstVisible;
  cursor_shape_ = kChartCursorHand;
  const auto& rc = c.GetPos();
  const auto& box = c.m_infoBoxRect;
  // m_infoBoxRect holds left, top, right, bottom relative to the control's corner, hence the added
  // rc.left and rc.top. The pan flag is already set by now; OnMouseMove lets the box drag win.
  if (pt.x >= rc.left + box[0] && pt.x < rc.left + box[2] && pt.y >= rc.top + box[1] &&
      pt.y < rc.top + box[3] && (c.m_crossFlags & 0x40)) {
    info_box_dragging_ = true;
    info_box_drag_start_ = pt;
  }
  return true;
}

bool ChartInput::OnButtonUp() {
  auto& c = chart_;
  // Relayout also repaints, which shows the final pan position even if Pan held back its last
  // repaint.
  if (c.m_panFlags & 0x40) {
    c.m_panFlags &= ~0x40u;
    cursor_shape_ = kChartCursorArrow;
    Relayout();
  }
  if (info_box_dragging_) {
    info_box_dragging_ = false;
    c.Invalidate();
  } else if (c.m_splitterDragging) {
    c.m_splitterDragging = false;
    cursor_shape_ = kChartCursorArrow;
    if (c.GetManager()) c.GetManager()->ReleaseCapture();
    c.Invalidate();
    return false;
  }
  return true;
}

bool ChartInput::OnRightButtonDown(POINT pt) {
  auto& c = chart_;
  if (!c.IsEnabled() || c.m_bars.empty()) return true;
  c.m_rangeSelecting = true;
  c.m_rangeShown = false;
  c.m_rangeStartPt = c.m_rangeEndPt = pt;
  if (c.GetManager()) c.GetManager()->SetCapture();
  c.Invalidate();
  return false;
}

bool ChartInput::OnRightButtonUp() {
  auto& c = chart_;
  // Escape or the mouse leaving may have ended the selection already; the release then goes on to
  // the control.
  if (!c.m_rangeSelecting) return true;
  c.m_rangeSelecting = false;
  if (c.GetManager()) c.GetManager()->ReleaseCapture();
  const int dx = c.m_rangeEndPt.x - c.m_rangeStartPt.x, dy = c.m_rangeEndPt.y - c.m_rangeStartPt.y;
  // Squared distance avoids a root. A move of 10 by 0 gives 100 and counts as a plain click; 10 by
  // 1 gives 101 and shows the range.
  if (dx * dx + dy * dy < 101) {
    c.m_rangeShown = false;
  } else {
    c.ComputeRangeStatistics();
    c.m_rangeShown = true;
  }
  c.Invalidate();
  return false;
}

bool ChartInput::OnDoubleClick(const TEventUI& event) {
  auto& c = chart_;
  // This handler toggles, so handling the same input twice would undo the first switch.
  if (Repeated(event.dwTimestamp)) return true;
  last_input_time_ = event.dwTimestamp;
  c.m_linkedCursorTime = 0;
  if (c.m_crossFlags & 0x40) {
    c.m_crossFlags &= ~0x40u;
    c.Invalidate();
    TellCursor(false);
  } else {
    const POINT pt = event.ptMouse;
    c.m_crossFlags |= 0x40;
    c.m_crossPoint = pt;
    if (pt.x - c.m_mainPaneX > 0 && !c.m_bars.empty()) c.m_cursorIndex = c.BarIndexAtX(pt.x);
    c.Invalidate();
    TellCursor(true);
  }
  return true;
}

bool ChartInput::OnWheel(const TEventUI& event) {
  auto& c = chart_;
  if (c.m_barCount < 1 && c.m_bars.empty()) return true;
  // A repeated delivery skips just the zoom step; the layout and cross-hair reading below still
  // run. A zero timestamp is not treated as a repeat.
  if (!Repeated(event.dwTimestamp)) {
    last_input_time_ = event.dwTimestamp;
    Zoom(event.wParam == SB_LINEUP);
  }
  Relayout();
  ReadBarUnderCrossHair();
  return true;
}

void ChartInput::DragSplitter(POINT pt) {
  auto& c = chart_;
  const auto& rc = c.GetPos();
  // For a control from y 0 to 600 with margins of 20, the splitter stays between 100 and 532. If
  // the control is too short for both limits, the upper one wins, as it is applied last.
  const int lower = rc.top + c.m_marginTop + 80, upper = rc.bottom - c.m_marginBottom - 48;
  c.m_subAreaTop = std::min(std::max(int(pt.y), lower), upper);
  c.m_subPaneHeight = std::max(48, int(rc.bottom) - c.m_subAreaTop);
  c.m_savedSubPaneHeight = c.m_subPaneHeight;
  cursor_shape_ = kChartCursorSizeNS;
  c.Invalidate();
}

void ChartInput::UpdateHovers(POINT pt) {
  auto& c = chart_;
  const bool panning = (c.m_panFlags & 0x40) != 0;
  // The old hover is kept for comparison, so moving within the same marker asks for no repaint.
  const int marker = c.m_hoverMarker;
  c.m_hoverMarker = -1;
  if (c.m_showMarkers[0] && !c.m_orderMarkers.empty() && !c.m_bars.empty() && !panning) {
    for (size_t n = 0; n < c.m_orderMarkers.size() && c.m_hoverMarker < 0; ++n) {
      const auto& order = c.m_orderMarkers[n];
      if (!order || order->status == 5 || order->status == 6) continue;
      // The prepared bar index is used where one exists for this order; otherwise the bar is
      // looked up by the shifted timestamp.
      const int index = n < c.m_orderMarkerBars.size()
                            ? c.m_orderMarkerBars[n]
                            : c.BarIndexAtTime(order->timestamp + c.m_markerTimeOffset);
      if (index < c.m_firstVisible || index > c.m_lastVisible) continue;
      const double price = order->trade_price > 0 ? order->trade_price : order->price;
      if (price < c.m_priceMin || price > c.m_priceMax) continue;
      const int x = int((index - c.m_firstVisible) * c.m_slotWidth + c.m_mainPaneX + c.m_bodyWidth * 0.5);
      const int y = c.PriceToY(price);
      // The hit box is 24 pixels square around the marker: a centre at x 133 accepts 121 to 144.
      // The first match ends the loop, so the earlier order wins an overlap.
      if (pt.x >= x - 12 && pt.x < x + 12 && pt.y >= y - 12 && pt.y < y + 12) c.m_hoverMarker = int(n);
    }
  }
  if (marker != c.m_hoverMarker) c.Invalidate();
  const int hover = c.m_hoverExRights;
  c.m_hoverExRights = -1;
  if (!panning) {
    for (size_t mark_idx = 0; mark_idx < c.m_exRightsMarks.size(); ++mark_idx) {
      const auto& m = c.m_exRightsMarks[mark_idx];
      if (pt.x >= m.left && pt.x < m.right && pt.y >= m.top && pt.y < m.bottom) {
        c.m_hoverExRights = int(mark_idx);
        break;
      }
    }
  }
  if (hover != c.m_hoverExRights) c.Invalidate();
}

void ChartInput::DragInfoBox(POINT pt) {
  auto& c = chart_;
  const int dx = pt.x - info_box_drag_start_.x, dy = pt.y - info_box_drag_start_.y;
  // Even entries are x and odd ones y. Since the start point moves along on the next line, each
  // call adds only the step since the last move.
  for (int k = 0; k < 4; ++k) c.m_infoBoxRect[k] += (k % 2 == 0) ? dx : dy;
  info_box_drag_start_ = pt;
  c.m_crossPoint = pt;
  c.Invalidate();
}

void ChartInput::FollowCursor(POINT pt) {
  auto& c = chart_;
  // Left of the main pane the line still moves, but the index keeps its last value.
  if (pt.x - c.m_mainPaneX > 0) {
    c.m_cursorIndex =
        c.m_lastVisible < 0 ? 0 : std::max(c.m_firstVisible, std::min(c.m_lastVisible, c.BarIndexAtX(pt.x)));
  }
  c.m_crossPoint = pt;
  c.Invalidate();
  TellCursor(true);
}

void ChartInput::Pan(POINT pt) {
  auto& c = chart_;
  const int count = int(c.m_bars.size());
  c.m_crossPoint = pt;
  // Dragging right brings in earlier bars: from first bar 200 with slot width 8, 20 pixels right
  // gives 198 and 20 left gives 202, as the fraction is cut toward zero.
  c.m_firstVisible = std::max(0, pan_start_first_ - int(float(pt.x - pan_start_x_) / c.m_slotWidth));
  c.m_lastVisible = c.m_firstVisible + c.m_visibleBars - 1;
  if (c.m_lastVisible >= count) {
    c.m_lastVisible = count - 1;
    c.m_firstVisible = std::max(0, count - c.m_visibleBars);
  }
  // Repaints are spaced at least 33 ms apart for heavy charts and 16 ms otherwise. The window
  // above is updated on every move regardless.
  const uint32_t interval = (c.m_heavyAnalysesOff || c.m_orderMarkers.size() > 200) ? 33 : 16;
  const uint32_t now = TickNow();
  if (now - g_lastPanRepaint >= interval) {
    g_lastPanRepaint = now;
    c.Invalidate();
  }
}

bool ChartInput::OnMouseMove(POINT pt) {
  auto& c = chart_;
  if (!(c.m_panFlags & 0x40) && !c.m_splitterDragging) cursor_shape_ = kChartCursorArrow;
  // The order of these tests sets priority: splitter, range selection, information box,
  // cross-hair, then pan. A press sets the pan flag even with the cross-hair shown, and the
  // earlier return keeps the chart from panning then.
  if (c.m_splitterDragging && c.m_subPaneHeight > 0) {
    DragSplitter(pt);
    return false;
  }
  if (OnSplitter(pt)) cursor_shape_ = kChartCursorSizeNS;
  if (c.m_rangeSelecting) {
    c.m_rangeEndPt = pt;
    c.Invalidate();
    return false;
  }
  UpdateHovers(pt);
  if (info_box_dragging_) {
    DragInfoBox(pt);
    return true;
  }
  if (c.m_crossFlags & 0x40) {
    FollowCursor(pt);
    return false;
  }
  if ((c.m_panFlags & 0x40) && !c.m_bars.empty()) Pan(pt);
  return true;
}

bool ChartInput::OnMouseLeave() {
  auto& c = chart_;
  if (c.m_rangeSelecting) {
    c.m_rangeSelecting = c.m_rangeShown = false;
    if (c.GetManager()) c.GetManager()->ReleaseCapture();
    c.Invalidate();
  }
  // Pan and splitter drags are left alone here; their button release ends them.
  if (c.m_hoverMarker != -1 || c.m_hoverExRights != -1) {
    c.m_hoverMarker = c.m_hoverExRights = -1;
    c.Invalidate();
  }
  return true;
}

bool ChartInput::OnEscape() {
  auto& c = chart_;
  // Each press peels off one layer: a selection in progress, then a finished range, then the
  // cross-hair.
  if (c.m_rangeSelecting) {
    c.m_rangeSelecting = c.m_rangeShown = false;
    if (c.GetManager()) c.GetManager()->ReleaseCapture();
    c.Invalidate();
    return false;
  }
  if (c.m_rangeShown) {
    c.m_rangeShown = false;
    c.Invalidate();
    return false;
  }
  if (c.m_crossFlags & 0x40) {
    c.m_crossFlags &= ~0x40u;
    c.Invalidate();
    TellCursor(false);
  }
  return true;
}

void ChartInput::OnArrowKey(bool left, POINT pt) {
  auto& c = chart_;
  // Read before the flag is set, because the first press only shows the cross-hair without
  // stepping. Later, left from bar 120 goes to 119, unless that is outside the visible window.
  const bool shown = (c.m_crossFlags & 0x40) != 0;
  c.m_crossFlags |= 0x40;
  if (!shown) c.m_crossPoint = pt;
  if (!c.m_bars.empty() && c.m_lastVisible >= 0) {
    // The keyboard cross-hair stands on bars: it appears on the bar under the
    // mouse, then steps from the bar under it (stepping pixels drifted off the
    // bars, and an index kept across a zoom read a bar far from the line).
    const int under = c.BarIndexAtX(c.m_crossPoint.x);
    StandCrossHairOn(!shown ? under : left ? under - 1 : under + 1);
    TellCursor(true);
  }
  c.Invalidate();
}

bool ChartInput::OnKeyDown(const TEventUI& event) {
  const uint32_t key = event.chKey;
  if (key == VK_ESCAPE) return OnEscape();
  if (key == VK_UP || key == VK_DOWN) {
    // With no bars there is nothing to zoom, so the key passes to the control.
    if (chart_.m_bars.empty()) return true;
    Zoom(key == VK_UP);
    Relayout();
    ReadBarUnderCrossHair();
    return key != VK_UP;
  }
  if (key == VK_LEFT || key == VK_RIGHT) {
    OnArrowKey(key == VK_LEFT, event.ptMouse);
    return true;
  }
  if (key == 'M' && IsKeyDown(VK_CONTROL) && IsKeyDown(VK_SHIFT)) {
    chart_.LoadMaiFormulaFile();
    return false;
  }
  return true;
}

}  // namespace quorvel::chart
