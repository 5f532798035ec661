/*
 * Sorts the main window's messages: each one either goes to a helper or the target, or is reported
 * as unhandled so that the caller can deal with it. Mouse moves go to the splitter, menu measuring
 * and drawing to the menu painter, and resizes and keys to the private handlers here. The return
 * value says whether the message was consumed, and the result parameter carries the reply. Keys
 * are classified against the current pages first, so one key can act differently from page to
 * page.
 */
#include "mainframe/chrome/window_message_router.h"

#include "mainframe/chrome/keyboard_shortcuts.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/popup_menu.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {
// Compared with TopPage(), while the two constants below are compared with StrategyPage(). A page
// is identified by both values together.
constexpr int kStrategyTopPage = 6;
constexpr int kPaperPage = 2;
constexpr int kLivePage = 3;
}  // namespace

// Clearing the result first lets a branch return true without writing it, which answers the
// message with 0. The two menu messages answer 1 instead, once the painter accepts the item.
bool WindowMessageRouter::Route(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return splitter_.OnMouseMessage(msg, lparam, manager_, window_, target_.AgentDock());
    case WM_MEASUREITEM:
      // A null lparam or an item the painter declines leaves the message unhandled with a result
      // of 0.
      if (lparam == 0 || !menu_painter_.Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return false;
      result = 1;
      return true;
    case WM_DRAWITEM:
      if (lparam == 0 || !menu_painter_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return false;
      result = 1;
      return true;
    case WM_SIZE:
      return OnSize(msg, wparam, lparam, result);
    case WM_NCLBUTTONDBLCLK:
      window_.SendMessage(WM_SYSCOMMAND, window_.IsMaximized() ? SC_RESTORE : SC_MAXIMIZE, 0);
      return true;
    case WM_KEYDOWN:
      return OnKeyDown(static_cast<UINT>(wparam));
    case WM_RBUTTONUP: {
      // The signed macros matter: with mouse capture or several monitors a coordinate can be
      // negative, which LOWORD would turn into a large positive number.
      CControlUI* control = manager_.FindControl(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return control != nullptr && target_.ShowStrategyRowMenu(control);
    }
    default:
      return false;
  }
}

bool WindowMessageRouter::OnSize(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (wparam == SIZE_MINIMIZED || !target_.LayoutReady()) return false;
  // The controls take their new size first, then the backtest column is re-laid out.
  LRESULT manager_result = 0;
  // The outcome is kept rather than returned at once, so the backtest column is re-laid out even
  // when the manager does not claim the message.
  const bool handled = manager_.MessageHandler(msg, wparam, lparam, manager_result);
  // A nested resize still reaches the manager above; just the second relayout is skipped. Being
  // static, the flag is shared by all routers.
  static bool laying_out = false;  // a resize inside the layout call is not handled again
  if (!laying_out) {
    laying_out = true;
    target_.RelayoutBacktestColumn();
    laying_out = false;
  }
  if (!handled) return false;
  result = manager_result;
  return true;
}

bool WindowMessageRouter::OnKeyDown(UINT vk) {
  switch (ClassifyShortcut(vk, CurrentKeyModifiers(), target_.TopPage(), target_.StrategyPage(),
                           target_.ZndpMarket())) {
    case ShortcutAction::kNone:
      return false;
    case ShortcutAction::kSaveLiveCode:
      target_.SaveLiveCode();
      return true;
    case ShortcutAction::kSaveBacktestCode:
      target_.SaveBacktestCode();
      return true;
    case ShortcutAction::kStartLiveStrategy:
      target_.StartLiveStrategy();
      return true;
    case ShortcutAction::kStopLiveStrategy:
      target_.StopLiveStrategy();
      return true;
    case ShortcutAction::kTogglePositionPanel:
      TogglePositionPanel();
      return true;
    case ShortcutAction::kTogglePositionPanelAndQuickOrder:
      // The quick order window toggles even if the panel is not found, since that lookup just
      // returns early.
      TogglePositionPanel();
      target_.ToggleQuickOrderWindow();
      return true;
  }
  return false;
}

void WindowMessageRouter::TogglePositionPanel() {
  const bool paper = target_.TopPage() == kStrategyTopPage && target_.StrategyPage() == kPaperPage;
  CControlUI* panel = manager_.FindControl(paper ? "pt.strategy.position" : "strategy_position");
  if (panel == nullptr) return;
  // Read before SetVisible changes it, because the scroll step below depends on the new state.
  const bool show = !panel->IsVisible();
  panel->SetVisible(show);
  if (paper) target_.SwitchPaperPanel();
  if (show && target_.StrategyPage() == kLivePage) {
    if (auto* ticks = dynamic_cast<CContainerUI*>(manager_.FindControl("list_tick_prices.livetrading"))) {
      // Setting the position to the full range shows the end of the tick list when the panel opens
      // on the live page.
      ticks->SetScrollPos(ticks->GetScrollRange());
    }
  }
}

}  // namespace quorvel::mainframe
