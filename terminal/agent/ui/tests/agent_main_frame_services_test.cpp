// The agent factories in a headless main-window stand-in: the dock follows
// "top.menu.aiagent" and the page's dock commands, the backtest panel
// answers its tabs through the window's notifications.
#include "agent/ui/agent_main_frame_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "agent/core/agent_hooks.h"
#include "agent/global/global_agent_manager.h"
#include "agent_ui_window.h"
#include "app/theme_palette.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;

// The dock's page control as the chrome makes it: a pane with a browser.
class FakeAgentPane final : public zov::uikit::CControlUI, public IAgentPagePane {
 public:
  // The cast to IAgentPagePane comes before the pointer turns into void*: with two bases that part
  // may lie at another address, and the receiver casts straight back to the interface.
  void* GetInterface(std::string_view name) override {
    if (name == kAgentPagePaneInterface) return static_cast<IAgentPagePane*>(this);
    return CControlUI::GetInterface(name);
  }
  // The view is a member of the pane, so the pointer handed out is valid only as long as the pane
  // lives.
  zov::browser::IWebView* AgentWebView() override { return &view; }
  zov::browser::FakeWebView view;
};

TEST(AgentMainFrameServicesTest, DockAndPanelAnswerTheWindow) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("agent_services_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // Set before the factories run, so the agents start from this folder and not from the user's own
  // settings.
  SetAgentConfigDir(root.string());
  zov::ManualClock clock;
  zov::uikit::HeadlessHost host(clock);
  zov::uikit::SetCurrentHost(&host);
  {
    // The inner scope destroys the window and everything built on it before the host is taken away
    // below.
    testing::AgentUiWindow window;
    FakeAgentPane* pane = nullptr;
    // Captures pane by reference because the control is only created while Build reads the layout;
    // other tags get nullptr.
    window.extra_controls = [&pane](std::string_view tag) -> zov::uikit::CControlUI* {
      if (tag != "FakeAgentPane") return nullptr;
      pane = new FakeAgentPane();
      return pane;
    };
    ASSERT_TRUE(window.Build(
        1200, 700,
        "<VerticalLayout><HorizontalLayout height=\"30\"><Button name=\"top.menu.aiagent\" text=\"AI\"/>"
        "<Button name=\"bt.tab.stgylog\"/><Button name=\"bt.tab.aiagent\"/></HorizontalLayout>"
        "<HorizontalLayout name=\"main.content.row\"><VerticalLayout name=\"bt.panel.stgylog\"/>" +
            testing::SkinFileBody("main/agent_panel.xml") +
            "<Control name=\"global.agent.splitter\" visible=\"false\"/>"
            "<VerticalLayout name=\"global.agent.dock\" visible=\"false\"><FakeAgentPane "
            "name=\"global.agent.cef\"/>"
            "</VerticalLayout></HorizontalLayout></VerticalLayout>"));
    mainframe::MainFrameServices services;
    InstallAgentMainFrameServices(services);
    // Both slots must be filled before either is called below.
    ASSERT_TRUE(services.make_agent_session_manager && services.make_global_agent_manager);
    auto sessions = services.make_agent_session_manager(window.GetHWND());
    auto agents = services.make_global_agent_manager(window.GetHWND(), window.pm);
    GlobalAgentManager* manager = GlobalAgentManagerOf(*agents);
    ASSERT_NE(manager, nullptr);
    auto* dock = window.pm.FindControl("global.agent.dock");
    auto* splitter = window.pm.FindControl("global.agent.splitter");
    EXPECT_FALSE(dock->IsVisible());

    ASSERT_TRUE(zov::uikit::ClickControl(window.pm, "top.menu.aiagent"));
    host.Pump();
    EXPECT_TRUE(dock->IsVisible());
    EXPECT_EQ(dock->GetFixedWidth(), 420);
    EXPECT_TRUE(splitter->IsVisible());
    EXPECT_EQ(splitter->GetFixedWidth(), 4);
    auto* button = dynamic_cast<zov::uikit::CButtonUI*>(window.pm.FindControl("top.menu.aiagent"));
    EXPECT_EQ(button->GetTextColor(), quorvel::app::CurrentThemePalette().agentButtonAccent);

    // The page: loaded, it takes the skin and gets the snapshot; its commands reach the manager.
    ASSERT_NE(pane, nullptr);
    pane->view.LoadUrl("file:///pages/ai_agent/index.html");
    const size_t loaded = pane->view.scripts().size();
    // At least two scripts, the skin and the snapshot; the skin has to be first.
    ASSERT_GE(loaded, 2u);
    EXPECT_NE(pane->view.scripts()[0].find("setSkinStyle"), std::string::npos);
    pane->view.CallBridge("jsAgentHost", {zov::browser::BridgeArg::String(R"({"op":"get_config"})")});
    // Exactly one more script: a single command gets a single event in answer.
    ASSERT_EQ(pane->view.scripts().size(), loaded + 1);
    EXPECT_NE(pane->view.scripts().back().find("window.onAgentEvent"), std::string::npos);

    // Goes straight to the manager without the page, so this part checks only what the command
    // does to the dock.
    manager->HandleJsCommand(R"({"op":"set_dock","mode":"expanded"})");
    // 70 % of 1200 is 840 and 1200 − 364 is 836, so the second limit decides.
    EXPECT_EQ(dock->GetFixedWidth(), 836);  // min(70 % of 1200, 1200 − 364)
    // One toggle closes the dock from the expanded mode too, and the splitter goes with it.
    agents->ToggleDock();
    EXPECT_FALSE(dock->IsVisible());
    EXPECT_FALSE(splitter->IsVisible());

    // The backtest panel's tab, through the window's click notification.
    ASSERT_TRUE(zov::uikit::ClickControl(window.pm, "bt.tab.aiagent"));
    host.Pump();
    EXPECT_TRUE(window.pm.FindControl("bt.panel.aiagent")->IsVisible());
    EXPECT_TRUE(window.pm.FindControl("ai_agent.setup")->IsVisible());  // no key yet
    sessions->ReloadStrategyCodeForAgent(0);                            // timer 1 with no strategy selected

    // The tools' confirmation goes through the main window's confirm box.
    zov::uikit::ScriptedDialogs dialogs;
    zov::uikit::SetMessageBoxService(&dialogs);
    // The answer is queued before the question is asked, so the confirmation below finds it
    // waiting.
    dialogs.QueueMessageBoxAnswer(zov::uikit::IDOK);
    ASSERT_TRUE(agent_hooks::UserConfirm());
    // IDOK comes back as true, and the first argument becomes the caption of the box.
    EXPECT_TRUE(agent_hooks::UserConfirm()("启动实盘策略", "确认启动？", ""));
    ASSERT_EQ(dialogs.message_boxes().size(), 1u);
    EXPECT_EQ(dialogs.message_boxes()[0].caption, "启动实盘策略");
    // The service is a pointer to the local dialogs object, so it is cleared before that object
    // goes out of scope.
    zov::uikit::SetMessageBoxService(nullptr);

    // Agents and sessions are shut down and released while the window still exists: both were made
    // with its handle, and the agents also with its paint manager.
    agents->ShutdownAllAgents();
    agents.reset();
    sessions->ShutdownAllSessions();
    sessions.reset();
    // Checked before DestroyWindow, so it is the teardown of agents and sessions that empties the
    // slot.
    EXPECT_FALSE(agent_hooks::UserConfirm());  // the slot is emptied with the window
    window.DestroyWindow();
  }
  // The current host and the config folder are shared by the whole process; both are reset so that
  // later tests do not inherit them, and the folder is deleted only once nothing points to it.
  zov::uikit::SetCurrentHost(nullptr);
  SetAgentConfigDir({});
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorvel::agent
