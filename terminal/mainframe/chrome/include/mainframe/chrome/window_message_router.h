#pragma once
// The main window's first look at window messages, ahead of the kit: the
// agent dock's splitter drag, the owner-drawn menu items, caption double
// clicks, the keyboard shortcuts and the strategy row's context menu.
// Whatever it does not take goes on to the paint manager and the kit.

#include "mainframe/chrome/agent_dock.h"
#include "mainframe/chrome/owner_drawn_menu.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CPaintManagerUI;
class CWindowWnd;
}  // namespace zov::uikit

namespace quorvel::mainframe {

// What the router asks of the main window; the page actions come from the
// strategy pages (defaults do nothing).
class IWindowMessageTarget {
 public:
  virtual ~IWindowMessageTarget() = default;
  virtual int TopPage() const = 0;
  virtual int StrategyPage() const = 0;
  virtual int ZndpMarket() const = 0;
  // False until the window's pages are built; resizes before then lay nothing out.
  virtual bool LayoutReady() const { return true; }
  virtual void SaveLiveCode() {}
  virtual void SaveBacktestCode() {}
  virtual void StartLiveStrategy() {}
  virtual void StopLiveStrategy() {}
  virtual void SwitchPaperPanel() {}
  virtual void ToggleQuickOrderWindow() {}
  virtual void LayoutBacktestPanels(const char* /*section*/, const char* /*body*/, const char* /*toggle*/,
                                    bool /*unfold*/, int /*unfolded_height*/, int /*folded_height*/) {}
  // Lays the backtest column out again with its sections as the user left
  // them, also while the page is hidden.
  virtual void RelayoutBacktestColumn() {}
  // True when the control got the strategy row menu.
  virtual bool ShowStrategyRowMenu(zov::uikit::CControlUI* /*control*/) { return false; }
  // The docked agent panel; null while there is none.
  virtual IAgentDock* AgentDock() { return nullptr; }
};

class WindowMessageRouter {
 public:
  WindowMessageRouter(zov::uikit::CWindowWnd& window, zov::uikit::CPaintManagerUI& manager,
                      IWindowMessageTarget& target)
      : window_(window), manager_(manager), target_(target) {}

  // True when the message was taken, with its result.
  bool Route(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
             zov::uikit::LRESULT& result);
  // Space, Ctrl+B: the position panel of the page shown.
  void TogglePositionPanel();

 private:
  bool OnKeyDown(zov::uikit::UINT virtual_key);
  bool OnSize(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
              zov::uikit::LRESULT& result);

  zov::uikit::CWindowWnd& window_;
  zov::uikit::CPaintManagerUI& manager_;
  IWindowMessageTarget& target_;
  AgentDockSplitter splitter_;
  OwnerDrawnMenuPainter menu_painter_;
};

}  // namespace quorvel::mainframe
