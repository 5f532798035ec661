// Input: button menus, click, pan, splitter, information-box drag, cross-hair,
// zoom, range selection, hovers and the formula key.
#include <algorithm>

#include "app/dialog_kit/dark_popup_menu.h"
#include "chart_paint_support.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/win_messages.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::chart {

using namespace zov::uikit;

namespace {

AdjustModeHandler& AdjustHandlerSlot() {
  static AdjustModeHandler handler;
  return handler;
}

int ShowMenuWithShell(CKLineCharts* chart, const std::vector<ChartMenuItem>& items, POINT screen) {
  HMENU menu = CreatePopupMenu();
  for (const auto& item : items)
    AppendMenu(menu, MF_STRING | (item.checked ? MF_CHECKED : 0), item.id, item.text);
  HWND owner =
      chart != nullptr && chart->GetManager() != nullptr ? chart->GetManager()->GetPaintWindow() : nullptr;
  const int id = int(quorvel::app::ShowDarkPopupMenu(menu, screen.x, screen.y, owner));
  DestroyMenu(menu);
  return id;
}

ChartMenuPresenter& MenuPresenterSlot() {
  static ChartMenuPresenter presenter = ShowMenuWithShell;
  return presenter;
}

// Last pan repaint, shared by every chart of the process.
uint32_t g_lastPanRepaint = 0;

uint32_t TickNow() {
  return static_cast<uint32_t>(CurrentHost().Clock().SteadyMs());
}

bool InRect(const ChartRect& r, POINT pt) {
  return pt.x >= r.x && pt.x < r.x + r.w && pt.y >= r.y && pt.y < r.y + r.h;
}

}  // namespace

void SetDefaultAdjustModeHandler(AdjustModeHandler handler) {
  AdjustHandlerSlot() = std::move(handler);
}
const AdjustModeHandler& DefaultAdjustModeHandler() {
  return AdjustHandlerSlot();
}
int ShowChartMenu(CKLineCharts* chart, const std::vector<ChartMenuItem>& items, POINT screen) {
  return MenuPresenterSlot()(chart, items, screen);
}
void SetChartMenuPresenter(ChartMenuPresenter presenter) {
  MenuPresenterSlot() = presenter ? std::move(presenter) : ShowMenuWithShell;
}

int CKLineCharts::BarIndexAtX(int x) const {
  if (m_bars.empty() || m_lastVisible < 0) return -1;
  const int index = m_firstVisible + int(float(x - m_mainPaneX) / m_slotWidth);
  return std::clamp(index, m_firstVisible, m_lastVisible);
}

namespace {

POINT ToScreen(CKLineCharts& c, POINT pt) {
  if (c.GetManager() == nullptr) return pt;
  if (auto* window = CWindowWnd::FromHandle(c.GetManager()->GetPaintWindow()))
    return window->ClientToScreen(pt);
  return pt;
}

void TellCursor(CKLineCharts& c, bool shown) {
  if (c.m_suppressCursorCallback || !c.m_onCursorMoved) return;
  if (!shown) {
    c.m_onCursorMoved(&c, 0, false);
  } else if (!c.m_bars.empty() && c.m_cursorIndex >= 0 && c.m_cursorIndex < int(c.m_bars.size())) {
    c.m_onCursorMoved(&c, c.m_bars[c.m_cursorIndex].time, true);
  }
}

void Zoom(CKLineCharts& c, bool zoom_in) {
  c.m_zoomLevel =
      zoom_in ? std::min(c.m_zoomLevel + 1, c.m_zoomMax) : std::max(c.m_zoomLevel - 1, c.m_zoomMin);
  c.ApplyZoomLevel();
  const int count = int(c.m_bars.size());
  c.m_visibleBars = std::max(1, int(c.m_mainPaneW / c.m_slotWidth) - c.m_rightPadBars);
  c.m_firstVisible = std::max(0, c.m_lastVisible - c.m_visibleBars + 1);
  c.m_lastVisible = c.m_firstVisible + c.m_visibleBars - 1;
  if (c.m_lastVisible >= count) {
    c.m_lastVisible = count - 1;
    c.m_firstVisible = std::max(0, count - c.m_visibleBars);
  }
}

}  // namespace

void CKLineCharts::DoEvent(TEventUI& event) {
  const int cursor = m_cursorShape;
  HandleEvent(event);
  if (m_cursorShape == cursor || GetManager() == nullptr) return;
  if (auto* window = CWindowWnd::FromHandle(GetManager()->GetPaintWindow())) {
    window->SetCursor(m_cursorShape == kChartCursorSizeNS ? CursorShape::kSizeNS
                      : m_cursorShape == kChartCursorHand ? CursorShape::kHand
                                                          : CursorShape::kArrow);
  }
}

void CKLineCharts::HandleEvent(TEventUI& event) {
  const POINT pt = event.ptMouse;
  const auto& rc = GetPos();
  const int count = int(m_bars.size());
  auto relayout = [&] {
    RecalcLayout();
    Invalidate();
  };
  auto cursor_follow = [&] {
    if (pt.x - m_mainPaneX > 0) {
      m_cursorIndex =
          m_lastVisible < 0 ? 0 : std::max(m_firstVisible, std::min(m_lastVisible, BarIndexAtX(pt.x)));
    }
    m_crossPoint = pt;
  };
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN: {
      if (m_showAdjustButton && InRect(m_adjustButtonRect, pt)) {
        const POINT at =
            ToScreen(*this, POINT{m_adjustButtonRect.x, m_adjustButtonRect.y + m_adjustButtonRect.h});
        const int id = MenuPresenterSlot()(
            this, {{200, "前复权", m_adjustMode == 1}, {201, "不复权", m_adjustMode != 1}}, at);
        if (id != 200 && id != 201) return;
        const auto mode = id == 200 ? kAdjustForward : kAdjustNone;
        if (m_onAdjustModeChanged) {
          m_onAdjustModeChanged(this, mode);
        } else if (DefaultAdjustModeHandler()) {
          DefaultAdjustModeHandler()(this, mode);
        } else {
          m_adjustMode = mode;
          Invalidate();
        }
        return;
      }
      if (m_showPeriodButton && m_onPeriodSelected && InRect(m_periodButtonRect, pt)) {
        std::vector<ChartMenuItem> items;
        for (int index : {9, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13})
          items.push_back({100 + index, ChartPeriodOf(index).label, false});
        const POINT at =
            ToScreen(*this, POINT{m_periodButtonRect.x, m_periodButtonRect.y + m_periodButtonRect.h});
        const int id = MenuPresenterSlot()(this, items, at);
        if (id >= 100 && id <= 113) m_onPeriodSelected(this, id - 100);
        return;
      }
      if (!IsEnabled()) break;
      if (m_subPaneHeight > 0 && !m_subPaneList.empty() && pt.y >= m_subAreaTop - 4 &&
          pt.y <= m_subAreaTop + 5) {
        m_splitterDragging = true;
        m_cursorShape = kChartCursorSizeNS;
        if (GetManager()) GetManager()->SetCapture();
        Invalidate();
        return;
      }
      if (GetManager()) GetManager()->SendNotify(this, DUI_MSGTYPE_CLICK);
      SetFocus();
      m_panFlags |= 0x40;
      m_panStartX = pt.x;
      m_panStartFirst = m_firstVisible;
      m_cursorShape = kChartCursorHand;
      if (pt.x >= rc.left + m_infoBoxRect[0] && pt.x < rc.left + m_infoBoxRect[2] &&
          pt.y >= rc.top + m_infoBoxRect[1] && pt.y < rc.top + m_infoBoxRect[3] && (m_crossFlags & 0x40)) {
        m_infoBoxDragging = true;
        m_infoBoxDragStart = pt;
      }
      break;
    }
    case UIEVENT_BUTTONUP: {
      if (m_panFlags & 0x40) {
        m_panFlags &= ~0x40u;
        m_cursorShape = kChartCursorArrow;
        relayout();
      }
      if (m_infoBoxDragging) {
        m_infoBoxDragging = false;
        Invalidate();
      } else if (m_splitterDragging) {
        m_splitterDragging = false;
        m_cursorShape = kChartCursorArrow;
        if (GetManager()) GetManager()->ReleaseCapture();
        Invalidate();
        return;
      }
      break;
    }
    case UIEVENT_RBUTTONDOWN:
      if (!IsEnabled() || count == 0) break;
      m_rangeSelecting = true;
      m_rangeShown = false;
      m_rangeStartPt = m_rangeEndPt = pt;
      if (GetManager()) GetManager()->SetCapture();
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
    case UIEVENT_RBUTTONUP: {
      if (!m_rangeSelecting) break;
      m_rangeSelecting = false;
      if (GetManager()) GetManager()->ReleaseCapture();
      const int dx = m_rangeEndPt.x - m_rangeStartPt.x, dy = m_rangeEndPt.y - m_rangeStartPt.y;
      if (dx * dx + dy * dy < 101) {
        m_rangeShown = false;
      } else {
        ComputeRangeStatistics();
        m_rangeShown = true;
      }
      Invalidate();
      return;
    }
    case UIEVENT_DBLCLICK: {
      if (event.dwTimestamp != 0 && event.dwTimestamp == m_lastInputTime) break;
      m_lastInputTime = event.dwTimestamp;
      m_linkedCursorTime = 0;
      if (m_crossFlags & 0x40) {
        m_crossFlags &= ~0x40u;
        Invalidate();
        TellCursor(*this, false);
      } else {
        m_crossFlags |= 0x40;
        m_crossPoint = pt;
        if (pt.x - m_mainPaneX > 0 && count > 0) m_cursorIndex = BarIndexAtX(pt.x);
        Invalidate();
        TellCursor(*this, true);
      }
      break;
    }
    case UIEVENT_SCROLLWHEEL:
      if (m_barCount < 1 && count < 1) break;
      if (event.dwTimestamp == 0 || event.dwTimestamp != m_lastInputTime) {
        m_lastInputTime = event.dwTimestamp;
        Zoom(*this, event.wParam == SB_LINEUP);
      }
      relayout();
      break;
    case UIEVENT_MOUSEMOVE: {
      if (!(m_panFlags & 0x40) && !m_splitterDragging) m_cursorShape = kChartCursorArrow;
      if (m_splitterDragging && m_subPaneHeight > 0) {
        const int lower = rc.top + m_marginTop + 80, upper = rc.bottom - m_marginBottom - 48;
        m_subAreaTop = std::min(std::max(int(pt.y), lower), upper);
        m_subPaneHeight = std::max(48, int(rc.bottom) - m_subAreaTop);
        m_savedSubPaneHeight = m_subPaneHeight;
        m_cursorShape = kChartCursorSizeNS;
        Invalidate();
        return;
      }
      if (m_subPaneHeight > 0 && !m_subPaneList.empty() && pt.y >= m_subAreaTop - 4 &&
          pt.y <= m_subAreaTop + 5) {
        m_cursorShape = kChartCursorSizeNS;
      }
      if (m_rangeSelecting) {
        m_rangeEndPt = pt;
        Invalidate();
        return;
      }
      const int marker = m_hoverMarker;
      m_hoverMarker = -1;
      if (m_showMarkers[0] && !m_orderMarkers.empty() && count > 0 && !(m_panFlags & 0x40)) {
        for (size_t n = 0; n < m_orderMarkers.size() && m_hoverMarker < 0; ++n) {
          const auto& order = m_orderMarkers[n];
          if (!order || order->status == 5 || order->status == 6) continue;
          const int index = n < m_orderMarkerBars.size()
                                ? m_orderMarkerBars[n]
                                : BarIndexAtTime(order->timestamp + m_markerTimeOffset);
          if (index < m_firstVisible || index > m_lastVisible) continue;
          const double price = order->trade_price > 0 ? order->trade_price : order->price;
          if (price < m_priceMin || price > m_priceMax) continue;
          const int x = int((index - m_firstVisible) * m_slotWidth + m_mainPaneX + m_bodyWidth * 0.5);
          const int y = PriceToY(price);
          if (pt.x >= x - 12 && pt.x < x + 12 && pt.y >= y - 12 && pt.y < y + 12) m_hoverMarker = int(n);
        }
      }
      if (marker != m_hoverMarker) Invalidate();
      const int hover = m_hoverExRights;
      m_hoverExRights = -1;
      if (!(m_panFlags & 0x40)) {
        for (size_t i = 0; i < m_exRightsMarks.size(); ++i) {
          const auto& m = m_exRightsMarks[i];
          if (pt.x >= m.left && pt.x < m.right && pt.y >= m.top && pt.y < m.bottom) {
            m_hoverExRights = int(i);
            break;
          }
        }
      }
      if (hover != m_hoverExRights) Invalidate();
      if (m_infoBoxDragging) {
        const int dx = pt.x - m_infoBoxDragStart.x, dy = pt.y - m_infoBoxDragStart.y;
        for (int k = 0; k < 4; ++k) m_infoBoxRect[k] += (k % 2 == 0) ? dx : dy;
        m_infoBoxDragStart = pt;
        m_crossPoint = pt;
        Invalidate();
        break;
      }
      if (m_crossFlags & 0x40) {
        cursor_follow();
        Invalidate();
        TellCursor(*this, true);
        return;
      }
      if ((m_panFlags & 0x40) && count > 0) {
        m_crossPoint = pt;
        m_firstVisible = std::max(0, m_panStartFirst - int(float(pt.x - m_panStartX) / m_slotWidth));
        m_lastVisible = m_firstVisible + m_visibleBars - 1;
        if (m_lastVisible >= count) {
          m_lastVisible = count - 1;
          m_firstVisible = std::max(0, count - m_visibleBars);
        }
        const uint32_t interval = (m_heavyAnalysesOff || m_orderMarkers.size() > 200) ? 33 : 16;
        const uint32_t now = TickNow();
        if (now - g_lastPanRepaint >= interval) {
          g_lastPanRepaint = now;
          Invalidate();
        }
      }
      break;
    }
    case UIEVENT_MOUSELEAVE:
      if (m_rangeSelecting) {
        m_rangeSelecting = m_rangeShown = false;
        if (GetManager()) GetManager()->ReleaseCapture();
        Invalidate();
      }
      if (m_hoverMarker != -1 || m_hoverExRights != -1) {
        m_hoverMarker = m_hoverExRights = -1;
        Invalidate();
      }
      break;
    case UIEVENT_KEYDOWN: {
      const uint32_t key = event.chKey;
      if (key == VK_ESCAPE) {
        if (m_rangeSelecting) {
          m_rangeSelecting = m_rangeShown = false;
          if (GetManager()) GetManager()->ReleaseCapture();
          Invalidate();
          return;
        }
        if (m_rangeShown) {
          m_rangeShown = false;
          Invalidate();
          return;
        }
        if (m_crossFlags & 0x40) {
          m_crossFlags &= ~0x40u;
          Invalidate();
          TellCursor(*this, false);
        }
        break;
      }
      if (key == VK_UP || key == VK_DOWN) {
        if (count < 1) break;
        Zoom(*this, key == VK_UP);
        relayout();
        if (key == VK_UP) return;
        break;
      }
      if (key == VK_LEFT || key == VK_RIGHT) {
        if ((m_crossFlags & 0x40) && count > 0) {
          if (key == VK_LEFT) {
            m_cursorIndex = std::max(m_cursorIndex - 1, m_firstVisible);
            m_crossPoint.x = std::max(m_crossPoint.x - m_barStepPx, m_mainPaneX);
          } else {
            m_cursorIndex = std::min(m_cursorIndex + 1, m_lastVisible);
            m_crossPoint.x = std::min(m_crossPoint.x + m_barStepPx, m_mainPaneX + m_mainPaneW);
          }
          Invalidate();
          TellCursor(*this, true);
        } else {
          m_crossFlags |= 0x40;
          m_crossPoint = pt;
          Invalidate();
        }
        break;
      }
      if (key == 'M' && IsKeyDown(VK_CONTROL) && IsKeyDown(VK_SHIFT)) {
        LoadMaiFormulaFile();
        return;
      }
      break;
    }
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

}  // namespace quorvel::chart
