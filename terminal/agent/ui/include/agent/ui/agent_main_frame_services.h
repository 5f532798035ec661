#pragma once
// The agent's part of the main window: the backtest page's session manager
// with its panel and the global agent manager with its page and dock, made
// through the main window's service factories so the window's timer,
// teardown and hooks reach them.

#include "mainframe/chrome/agent_page_pane.h"
#include "mainframe/main_frame_services.h"

namespace quorvel::agent {

using mainframe::IAgentPagePane;
using mainframe::kAgentPagePaneInterface;

class GlobalAgentManager;

// Fills the two agent factories and registers the chat view's tag.
void InstallAgentMainFrameServices(mainframe::MainFrameServices& services);

// The manager behind what the global-agent factory made (the phone bridge
// installs its observer and tool gate on it); null for anything else.
GlobalAgentManager* GlobalAgentManagerOf(mainframe::IGlobalAgentManager& made);

}  // namespace quorvel::agent
