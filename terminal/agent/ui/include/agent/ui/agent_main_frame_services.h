#pragma once
// The agent's part of the main window: the backtest page's session manager
// with its panel and the global agent manager with its page and dock, made
// through the main window's service factories so the window's timer,
// teardown and hooks reach them.

#include "mainframe/main_frame_services.h"

namespace zov::browser {
class IWebView;
}

namespace quorvel::agent {

// What the dock's page control ("global.agent.cef") offers under the
// interface name "IAgentPagePane": its web view, once it has one.
class IAgentPagePane {
 public:
  virtual ~IAgentPagePane() = default;
  virtual zov::browser::IWebView* AgentWebView() = 0;
};
inline constexpr const char* kAgentPagePaneInterface = "IAgentPagePane";

class GlobalAgentManager;

// Fills the two agent factories and registers the chat view's tag.
void InstallAgentMainFrameServices(mainframe::MainFrameServices& services);

// The manager behind what the global-agent factory made (the phone bridge
// installs its observer and tool gate on it); null for anything else.
GlobalAgentManager* GlobalAgentManagerOf(mainframe::IGlobalAgentManager& made);

}  // namespace quorvel::agent
