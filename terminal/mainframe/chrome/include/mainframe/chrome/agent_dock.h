#pragma once
// The docked agent panel's chrome: the dock as the splitter sees it, the
// least dock of our own (modes, width 280..900, the three controls sized),
// and the splitter drag that widens the dock as the mouse moves left.

#include "zov/uikit/ui_types.h"
#include "zov/uikit/win_messages.h"

namespace zov::uikit {
class CPaintManagerUI;
class CWindowWnd;
}  // namespace zov::uikit

namespace quorvel::mainframe {

inline constexpr int kDockHidden = 0;
inline constexpr int kDockDocked = 1;
inline constexpr int kDockExpanded = 2;
inline constexpr int kMinDockWidth = 280;
inline constexpr int kMaxDockWidth = 900;

// Sent to the main window after the dock opened, closed or changed width:
// the pages beside it lay themselves out again for the width they have now.
inline constexpr zov::uikit::UINT kPageAreaChangedMessage = zov::uikit::WM_APP + 0x21;

// What the shown dock and its splitter take from the content row (0 when hidden).
int DockTakenWidth(zov::uikit::CPaintManagerUI& manager);
// Tells the main window, at once, that the dock changed (kPageAreaChangedMessage).
void AnnouncePageAreaChanged(zov::uikit::CPaintManagerUI& manager);

// What the splitter needs of the dock (the agent area's manager, or ours).
class IAgentDock {
 public:
  virtual ~IAgentDock() = default;
  virtual int GetDockMode() const = 0;
  virtual int DockWidth() const = 0;
  // Clamped to 280..900; re-lays out when docked.
  virtual void SetDockWidth(int width) = 0;
  virtual void SetDockMode(int mode) = 0;
};

// The least dock: "global.agent.dock" takes the width of its mode (hidden 0,
// docked its width, expanded min(70 % of the row, row - 364)), the splitter
// and "global.agent.cef" show with it.
class AgentDockLayout final : public IAgentDock {
 public:
  explicit AgentDockLayout(zov::uikit::CPaintManagerUI& manager) : manager_(manager) {}
  int GetDockMode() const override { return mode_; }
  int DockWidth() const override { return width_; }
  void SetDockWidth(int width) override;
  void SetDockMode(int mode) override;
  void LayoutDock();
  // The width the dock shows in its current mode.
  int ShownWidth() const;

 private:
  zov::uikit::CPaintManagerUI& manager_;
  int mode_ = kDockHidden;
  int width_ = 420;
};

class AgentDockSplitter {
 public:
  // Presses on "global.agent.splitter", moves and the release while
  // dragging; true when the message was taken (result 0). Nothing while the
  // dock is null or hidden.
  bool OnMouseMessage(zov::uikit::UINT msg, zov::uikit::LPARAM lparam, zov::uikit::CPaintManagerUI& manager,
                      zov::uikit::CWindowWnd& window, IAgentDock* dock);
  bool dragging() const { return dragging_; }

 private:
  bool dragging_ = false;
  int start_x_ = 0;
  int start_width_ = 0;
};

}  // namespace quorvel::mainframe
