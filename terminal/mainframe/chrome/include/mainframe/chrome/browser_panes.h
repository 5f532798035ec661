#pragma once
// The main window's two browser panes: the docked agents' page
// ("global.agent.cef") and the scripting reference ("apidoc"). Kit controls
// hosting a web view (wx under the program, a fake in tests), moved with
// their rectangle. Pages load only from the installed pages folder; the
// views refuse popups and navigation elsewhere, and their callbacks arrive
// on the UI thread.

#include <functional>
#include <memory>
#include <string>

#include "mainframe/chrome/agent_page_pane.h"
#include "zov/browser/web_view.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

// "file://<pages>/ai_agent/index.html?skin=N" (N 0 when not 0..2), or
// "about:blank" with a logged warning when the page is not installed.
std::string ResolveAgentPageUrl(const std::string& pages_folder, int skin);
// "file://<pages>/docs/strategy-python-api.html", or "about:blank".
std::string ResolveApidocPageUrl(const std::string& pages_folder);

class CBrowserPaneUI : public zov::uikit::CControlUI {
 public:
  ~CBrowserPaneUI() override;
  void DoInit() override;
  void SetPos(zov::uikit::RECT rc, bool need_invalidate = true) override;
  // The native view shows only while the pane does (a hidden tab page hides it).
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  // Null until the pane is first shown (every ancestor visible).
  zov::browser::IWebView* view() const { return view_.get(); }

 protected:
  virtual std::string PageUrl() const = 0;
  virtual void WireView(zov::browser::IWebView& view) = 0;
  std::unique_ptr<zov::browser::IWebView> view_;

 private:
  bool ShownInWindow() const;
  void CreateViewIfShown();
};

// The agent page's pane; the global agent manager takes its web view
// through the interface "IAgentPagePane".
class CCEFAgentUI final : public CBrowserPaneUI, public IAgentPagePane {
 public:
  zov::browser::IWebView* AgentWebView() override { return view_.get(); }
  std::string_view GetClass() const override { return "CEFAgentUI"; }
  void* GetInterface(std::string_view name) override;
  ~CCEFAgentUI() override;

  std::function<void(const std::string&)> hostMessageHandler;  // each "agent_host" text
  std::function<void()> pageLoadedHandler;                     // after the page loaded

 protected:
  std::string PageUrl() const override;
  void WireView(zov::browser::IWebView& view) override;
};

class CCEFApidocUI final : public CBrowserPaneUI {
 public:
  std::string_view GetClass() const override { return "CEFApidocUI"; }
  void* GetInterface(std::string_view name) override;

 protected:
  std::string PageUrl() const override;
  void WireView(zov::browser::IWebView& /*view*/) override {}
};

// Tells the agent page the skin (0 black, 1 blue, 2 white; others 0).
void ApplySkinStyleToCefPane(CCEFAgentUI* pane, int skin);
// The pane of a layout tag ("CEFAgentUI", "CEFApidocUI", any case); null for others.
zov::uikit::CControlUI* CreateBrowserPaneControl(std::string_view tag);

}  // namespace quorvel::mainframe
