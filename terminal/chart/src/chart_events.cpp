// Events to the input layer's handlers, the cursor the drag asks for, and the
// process-wide button-menu presenter and adjust-mode handler.
#include <algorithm>

#include "app/dialog_kit/dark_popup_menu.h"
#include "chart_input.h"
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

// A function-local static is built on first use, so the slot is ready even for a caller that runs
// during static initialisation. It holds an empty handler until one is set.
AdjustModeHandler& AdjustHandlerSlot() {
  static AdjustModeHandler handler;
  return handler;
}

int ShowMenuWithShell(CKLineCharts* chart, const std::vector<ChartMenuItem>& items, POINT screen) {
  HMENU menu = CreatePopupMenu();
  for (const auto& item : items)
    AppendMenu(menu, MF_STRING | (item.checked ? MF_CHECKED : 0), item.id, item.text);
  // A missing chart or manager gives a null owner window.
  HWND owner =
      chart != nullptr && chart->GetManager() != nullptr ? chart->GetManager()->GetPaintWindow() : nullptr;
  const int id = int(quorvel::app::ShowDarkPopupMenu(menu, screen.x, screen.y, owner));
  // Destroyed after the popup call has returned its id, because the popup works on this handle.
  DestroyMenu(menu);
  return id;
}

// Starts out with the built-in menu, so ShowChartMenu has something to call before any presenter
// is set.
ChartMenuPresenter& MenuPresenterSlot() {
  static ChartMenuPresenter presenter = ShowMenuWithShell;
  return presenter;
}

}  // namespace

void SetDefaultAdjustModeHandler(AdjustModeHandler handler) {
  AdjustHandlerSlot() = std::move(handler);
}
// Returns a reference to the slot itself, so a later set shows through it. Test for an empty
// handler before calling.
const AdjustModeHandler& DefaultAdjustModeHandler() {
  return AdjustHandlerSlot();
}
int ShowChartMenu(CKLineCharts* chart, const std::vector<ChartMenuItem>& items, POINT screen) {
  return MenuPresenterSlot()(chart, items, screen);
}
void SetChartMenuPresenter(ChartMenuPresenter presenter) {
  // An empty presenter restores the built-in menu, since calling an empty function would throw.
  MenuPresenterSlot() = presenter ? std::move(presenter) : ShowMenuWithShell;
}

// Returns -1 without bars or a view. Otherwise, with the pane at 50, slots 8 wide and first bar
// 100, x = 75 gives 25 / 8, cut to 3, so bar 103. Positions beyond the visible bars clamp to the
// nearest end.
int ChartLayout::BarIndexAtX(int x) const {
  if (m_bars.empty() || m_lastVisible < 0) return -1;
  const int index = m_firstVisible + int(float(x - m_mainPaneX) / m_slotWidth);
  return std::clamp(index, m_firstVisible, m_lastVisible);
}

void CKLineCharts::DoEvent(TEventUI& event) {
  // Read before the event is handled, so the window's cursor is set just when the shape has
  // changed.
  const int cursor = m_input->CursorShape();
  HandleEvent(event);
  const int shape = m_input->CursorShape();
  if (shape == cursor || GetManager() == nullptr) return;
  if (auto* window = CWindowWnd::FromHandle(GetManager()->GetPaintWindow())) {
    window->SetCursor(shape == kChartCursorSizeNS ? CursorShape::kSizeNS
                      : shape == kChartCursorHand ? CursorShape::kHand
                                                  : CursorShape::kArrow);
  }
}

// Each input handler returns whether the base control should also see the event. Types not listed
// go to the base.
void CKLineCharts::HandleEvent(TEventUI& event) {
  bool pass_on = true;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      pass_on = m_input->OnButtonDown(event.ptMouse);
      break;
    case UIEVENT_BUTTONUP:
      pass_on = m_input->OnButtonUp();
      break;
    case UIEVENT_RBUTTONDOWN:
      pass_on = m_input->OnRightButtonDown(event.ptMouse);
      break;
    case UIEVENT_CONTEXTMENU:
    case UIEVENT_RBUTTONUP:
      pass_on = m_input->OnRightButtonUp();
      break;
    case UIEVENT_DBLCLICK:
      pass_on = m_input->OnDoubleClick(event);
      break;
    case UIEVENT_SCROLLWHEEL:
      pass_on = m_input->OnWheel(event);
      break;
    case UIEVENT_MOUSEMOVE:
      pass_on = m_input->OnMouseMove(event.ptMouse);
      break;
    case UIEVENT_MOUSELEAVE:
      pass_on = m_input->OnMouseLeave();
      break;
    case UIEVENT_KEYDOWN:
      pass_on = m_input->OnKeyDown(event);
      break;
    default:
      break;
  }
  // The qualified call matters: a plain DoEvent would enter the override above and recurse.
  if (pass_on) CControlUI::DoEvent(event);
}

}  // namespace quorvel::chart
