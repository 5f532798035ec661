// The agent dock in the real main window and skin: the top menu's button
// docks the global agents, the skin's pane hands its browser to the manager
// and the page's commands come back to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "agent/global/global_agent_manager.h"
#include "agent/ui/agent_main_frame_services.h"
#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/agent_dock.h"
#include "mainframe/chrome/browser_panes.h"
#include "mainframe/main_frame.h"
#include "mainframe_test_support.h"
#include "test_stores.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;
using zov::browser::BridgeArg;
using zov::browser::FakeWebView;

class AgentMainWindowTest : public mainframe::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    root_ = fs::temp_directory_path() / ("agent_main_window_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "pages" / "ai_agent");
    std::ofstream(root_ / "pages" / "ai_agent" / "index.html") << "<html></html>";
    SetAgentConfigDir(root_.string());
    quorvel::app::SetPagesFolder(fs::canonical(root_ / "pages").string());
    quorvel::app::SetWebViewFactory([this](zov::uikit::HWND) -> std::unique_ptr<zov::browser::IWebView> {
      auto view = std::make_unique<FakeWebView>(root_.string());
      views_.push_back(view.get());
      return view;
    });
  }
  void TearDown() override {
    frame_.reset();
    quorvel::app::SetWebViewFactory(nullptr);
    quorvel::app::SetPagesFolder({});
    SetAgentConfigDir({});
    fs::remove_all(root_);
    HeadlessTest::TearDown();
  }
  mainframe::CMainFrame& Open() {
    mainframe::MainFrameOptions options;
    options.settings = &settings_;
    options.clock = &clock_;
    InstallAgentMainFrameServices(options.services);
    frame_ = std::make_unique<mainframe::CMainFrame>(std::move(options));
    EXPECT_TRUE(frame_->CreateMainWindow("Quorvel量化交易终端")) << frame_->GetBuildError();
    return *frame_;
  }

  quorvel::app::testing::MemorySettingsStore settings_;
  fs::path root_;
  std::vector<FakeWebView*> views_;
  std::unique_ptr<mainframe::CMainFrame> frame_;
};

TEST_F(AgentMainWindowTest, TheTopMenuDocksTheAgentsAndTheSkinsPaneCarriesTheirPage) {
  mainframe::CMainFrame& frame = Open();
  ASSERT_NE(frame.state().global_agents, nullptr);
  zov::uikit::CPaintManagerUI& pm = frame.paint_manager();
  auto* pane = dynamic_cast<mainframe::CCEFAgentUI*>(pm.FindControl("global.agent.cef"));
  ASSERT_NE(pane, nullptr);
  // The hidden dock's pane has no web view (no web process) until it first shows.
  EXPECT_EQ(pane->view(), nullptr);
  auto* page = static_cast<IAgentPagePane*>(pane->GetInterface(kAgentPagePaneInterface));
  ASSERT_NE(page, nullptr);

  zov::uikit::CControlUI* dock = pm.FindControl("global.agent.dock");
  zov::uikit::CControlUI* splitter = pm.FindControl("global.agent.splitter");
  ASSERT_NE(dock, nullptr);
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(dock->GetParent(), splitter->GetParent());
  EXPECT_EQ(dock->GetParent(), pm.FindControl("main.content.row"));
  EXPECT_FALSE(dock->IsVisible());

  ASSERT_TRUE(zov::uikit::ClickControl(pm, "top.menu.aiagent"));
  host_.Pump();
  EXPECT_TRUE(dock->IsVisible());
  EXPECT_EQ(dock->GetFixedWidth(), 420);
  EXPECT_TRUE(splitter->IsVisible());
  auto* button = dynamic_cast<zov::uikit::CButtonUI*>(pm.FindControl("top.menu.aiagent"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetTextColor(), quorvel::app::CurrentThemePalette().agentButtonAccent);
  ASSERT_NE(pane->view(), nullptr);
  EXPECT_EQ(page->AgentWebView(), pane->view());

  // The page's commands reach the manager, its answers come back as events.
  auto* view = static_cast<FakeWebView*>(pane->view());
  const size_t before = view->scripts().size();
  view->CallBridge("jsAgentHost", {BridgeArg::String(R"({"op":"get_config"})")});
  host_.Pump();
  ASSERT_GT(view->scripts().size(), before);
  EXPECT_NE(view->scripts().back().find("window.onAgentEvent"), std::string::npos);

  // The splitter's width and mode go to the manager the page also sees.
  frame.state().global_agents->SetDockWidth(500);
  EXPECT_EQ(frame.state().global_agents->DockWidth(), 500);
  EXPECT_EQ(dock->GetFixedWidth(), 500);
  frame.state().global_agents->SetDockMode(7);
  EXPECT_EQ(frame.state().global_agents->GetDockMode(), 0);
  EXPECT_FALSE(dock->IsVisible());

  ASSERT_TRUE(zov::uikit::ClickControl(pm, "top.menu.aiagent"));
  host_.Pump();
  EXPECT_TRUE(dock->IsVisible());
  ASSERT_TRUE(zov::uikit::ClickControl(pm, "top.menu.aiagent"));
  host_.Pump();
  EXPECT_FALSE(dock->IsVisible());
}

// Counts what the dock tells the window, as the pages' layout filter hears it.
class PageAreaListener final : public zov::uikit::IMessageFilterUI {
 public:
  zov::uikit::LRESULT MessageHandler(zov::uikit::UINT msg, zov::uikit::WPARAM, zov::uikit::LPARAM,
                                     bool& handled) override {
    handled = false;
    if (msg == mainframe::kPageAreaChangedMessage) ++heard;
    return 0;
  }
  int heard = 0;
};

// Opening, dragging and closing the dock each tell the window its pages have
// another width, once the row is laid out at it: the pages end where the
// dock begins.
TEST_F(AgentMainWindowTest, TheDockTellsTheWindowEachTimeThePagesWidthChanges) {
  mainframe::CMainFrame& frame = Open();
  frame.ResizeClient(1366, 768);
  zov::uikit::CPaintManagerUI& pm = frame.paint_manager();
  PageAreaListener listener;
  pm.AddMessageFilter(&listener);
  ASSERT_TRUE(zov::uikit::ClickControl(pm, "top.menu.aiagent"));
  host_.Pump();
  EXPECT_EQ(listener.heard, 1);
  pm.UpdateLayout();
  zov::uikit::CControlUI* pages = pm.FindControl("tablayout.top.menu");
  zov::uikit::CControlUI* splitter = pm.FindControl("global.agent.splitter");
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(pages->GetPos().right, splitter->GetPos().left);
  EXPECT_EQ(mainframe::DockTakenWidth(pm), 420 + 4);
  frame.state().global_agents->SetDockWidth(500);
  EXPECT_EQ(listener.heard, 2);
  EXPECT_EQ(mainframe::DockTakenWidth(pm), 500 + 4);
  ASSERT_TRUE(zov::uikit::ClickControl(pm, "top.menu.aiagent"));
  host_.Pump();
  EXPECT_EQ(listener.heard, 3);
  EXPECT_EQ(mainframe::DockTakenWidth(pm), 0);
  pm.RemoveMessageFilter(&listener);
}

}  // namespace
}  // namespace quorvel::agent
