/*
 * Sizes the agent dock beside the pages and lets the user drag its edge. AgentDockLayout keeps a
 * mode and a remembered width, turns them into a shown width in LayoutDock, and then tells the
 * window that the page area changed. AgentDockSplitter turns mouse messages into width and mode
 * calls on an IAgentDock, holding its drag state from button down to button up.
 */
#include "mainframe/chrome/agent_dock.h"

#include <algorithm>

#include "zov/uikit/control_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {
constexpr int kExpandedKeepsMainPx = 364;  // what the page keeps beside an expanded dock
constexpr int kSplitterWidth = 4;
}  // namespace

// Hidden controls and those without a positive fixed width add nothing; a 400 px dock with a 4 px
// splitter takes 404.
int DockTakenWidth(CPaintManagerUI& manager) {
  int taken = 0;
  for (const char* name : {"global.agent.dock", "global.agent.splitter"}) {
    const CControlUI* control = manager.FindControl(name);
    if (control != nullptr && control->IsVisible() && control->GetFixedWidth() > 0)
      taken += control->GetFixedWidth();
  }
  return taken;
}

void AnnouncePageAreaChanged(CPaintManagerUI& manager) {
  if (manager.GetPaintWindow() == nullptr) return;
  zov::uikit::SendMessage(manager.GetPaintWindow(), kPageAreaChangedMessage);
}

void AgentDockLayout::SetDockWidth(int width) {
  // The clamped width is remembered in any mode, but the layout changes at once only while docked;
  // otherwise it waits for the next switch to docked.
  width_ = std::clamp(width, kMinDockWidth, kMaxDockWidth);
  if (mode_ == kDockDocked) LayoutDock();
}

void AgentDockLayout::SetDockMode(int mode) {
  mode_ = (mode == kDockDocked || mode == kDockExpanded) ? mode : kDockHidden;
  LayoutDock();
}

int AgentDockLayout::ShownWidth() const {
  if (mode_ == kDockDocked) return width_;
  if (mode_ != kDockExpanded) return 0;
  const CControlUI* row = manager_.FindControl("global.agent.dock");
  row = row != nullptr && row->GetParent() != nullptr ? row->GetParent() : manager_.GetRoot();
  // The row is measured, not the dock, whose own width is what is being worked out. A 1200 px row
  // gives min(840, 836) = 836, a 1300 px row min(910, 936) = 910, and a row of 364 or less gives
  // 0, which hides the dock.
  const int row_width = row != nullptr ? row->GetPos().Width() : 0;
  return row_width > kExpandedKeepsMainPx ? std::min(row_width * 7 / 10, row_width - kExpandedKeepsMainPx)
                                          : 0;
}

void AgentDockLayout::LayoutDock() {
  const int width = ShownWidth();
  const bool shown = width > 0;
  if (CControlUI* dock = manager_.FindControl("global.agent.dock")) {
    dock->SetFixedWidth(width);
    dock->SetVisible(shown);
  }
  if (CControlUI* splitter = manager_.FindControl("global.agent.splitter")) {
    // A shown splitter of no width of its own would share the row with the pages.
    if (shown && splitter->GetFixedWidth() <= 0) splitter->SetFixedWidth(kSplitterWidth);
    splitter->SetVisible(shown);
  }
  if (CControlUI* pane = manager_.FindControl("global.agent.cef")) pane->SetVisible(shown);
  AnnouncePageAreaChanged(manager_);
}

bool AgentDockSplitter::OnMouseMessage(UINT msg, LPARAM lparam, CPaintManagerUI& manager, CWindowWnd& window,
                                       IAgentDock* dock) {
  if (dock == nullptr || dock->GetDockMode() == kDockHidden) return false;
  const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (msg) {
    case WM_LBUTTONDOWN: {
      CControlUI* control = manager.FindControl(pt);
      if (control == nullptr || control->GetName() != "global.agent.splitter") return false;
      dragging_ = true;
      start_x_ = pt.x;
      start_width_ = dock->DockWidth();
      // Capture keeps the moves and the button release coming when the pointer leaves the window
      // mid-drag.
      window.SetCapture();
      return true;
    }
    case WM_MOUSEMOVE: {
      if (!dragging_) return false;
      // Moving left widens the dock; an expanded dock becomes docked at that width.
      const int width = start_width_ + (start_x_ - pt.x);
      // After a press at x 900 with width 400, a pointer at 850 asks for 450. Widths are measured
      // from the press, so clamping does not build up over moves.
      dock->SetDockWidth(width);
      if (dock->GetDockMode() == kDockExpanded) {
        dock->SetDockMode(kDockDocked);
        dock->SetDockWidth(width);
      }
      return true;
    }
    case WM_LBUTTONUP:
      if (!dragging_) return false;
      dragging_ = false;
      window.ReleaseCapture();
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel::mainframe
