#pragma once
// What the dock's page control ("global.agent.cef") offers under the
// interface name "IAgentPagePane": its web view, once it has one. The global
// agent manager attaches its page bridge to that view.

namespace zov::browser {
class IWebView;
}

namespace quorvel::mainframe {

class IAgentPagePane {
 public:
  virtual ~IAgentPagePane() = default;
  virtual zov::browser::IWebView* AgentWebView() = 0;
};
inline constexpr const char* kAgentPagePaneInterface = "IAgentPagePane";

}  // namespace quorvel::mainframe
