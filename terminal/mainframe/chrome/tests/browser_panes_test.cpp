// The browser panes over fake web views: addresses, the skin, the bridge.

#include "mainframe/chrome/browser_panes.h"

#include <filesystem>
#include <fstream>

#include "app/shell/cef_control_ui.h"
#include "chrome_test_support.h"
#include "zov/browser/fake_web_view.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/tab_layout_ui.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

constexpr const char* kPanesLayout = R"(<Window size="800,600"><VerticalLayout>
 <TabLayout name="tabs"><CEFApidocUI name="apidoc"/><Control name="other"/></TabLayout>
 <CEFAgentUI name="global.agent.cef" height="200"/>
</VerticalLayout></Window>)";

// Puts two stub pages on disk and installs a factory that makes fake web views, so the tests can
// read addresses, scripts, sizes and visibility without a browser process. The base SetUp runs
// first and the base TearDown last, so the page folder and factory are set and cleared while the
// headless host is there.
class BrowserPanesTest : public ChromeTest {
 protected:
  void SetUp() override {
    ChromeTest::SetUp();
    pages_ = std::filesystem::path(::testing::TempDir()) / "chrome-pages";
    std::filesystem::create_directories(pages_ / "ai_agent");
    std::filesystem::create_directories(pages_ / "docs");
    std::ofstream(pages_ / "ai_agent" / "index.html") << "<html></html>";
    std::ofstream(pages_ / "docs" / "strategy-python-api.html") << "<html></html>";
    // canonical() fails on a path that does not exist, so it comes after the folders are made. It
    // also resolves symbolic links in the temp folder, which keeps the addresses expected below
    // comparable.
    pages_ = std::filesystem::canonical(pages_);
    quorvel::app::SetPagesFolder(pages_.string());
    // The lambda holds the fixture's this pointer, so TearDown has to remove it before the fixture
    // is destroyed.
    quorvel::app::SetWebViewFactory([this](HWND) -> std::unique_ptr<zov::browser::IWebView> {
      auto view = std::make_unique<zov::browser::FakeWebView>(pages_.string());
      views_.push_back(view.get());
      return view;
    });
  }
  void TearDown() override {
    quorvel::app::SetWebViewFactory(nullptr);
    quorvel::app::SetPagesFolder({});
    ChromeTest::TearDown();
  }
  std::filesystem::path pages_;
  // Non-owning: the factory gives each view away as a unique_ptr. The tests use just the size, as
  // a count of views made, because the pointers may outlive their views.
  std::vector<zov::browser::FakeWebView*> views_;
};

TEST_F(BrowserPanesTest, PageAddressesComeFromThePagesFolderOnly) {
  // Skin 2 passes through to the query, while 7 in the next check falls back to 0.
  EXPECT_EQ(ResolveAgentPageUrl(pages_.string(), 2),
            "file://" + (pages_ / "ai_agent/index.html").string() + "?skin=2");
  EXPECT_EQ(ResolveAgentPageUrl(pages_.string(), 7),
            "file://" + (pages_ / "ai_agent/index.html").string() + "?skin=0");
  EXPECT_EQ(ResolveApidocPageUrl(pages_.string()),
            "file://" + (pages_ / "docs/strategy-python-api.html").string());
  // A copy in the parent folder is not looked for.
  EXPECT_EQ(ResolveAgentPageUrl((pages_ / "docs").string(), 0), "about:blank");
  EXPECT_EQ(ResolveApidocPageUrl(""), "about:blank");
}

TEST_F(BrowserPanesTest, AgentPaneTakesTheSkinAndOnlyAgentHostMessages) {
  // Selected before the window exists, because the pane puts the skin into its first address.
  // ChromeTest::TearDown sets the palette back to 0.
  quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
  testing::PanesWindow window(kPanesLayout);
  ASSERT_NE(window.Create(nullptr, "panes", WS_POPUP | WS_VISIBLE, 0), nullptr);
  auto* agent = dynamic_cast<CCEFAgentUI*>(window.GetPaintManager().FindControl("global.agent.cef"));
  ASSERT_NE(agent, nullptr);
  // The static cast holds because the fixture's factory makes nothing but FakeWebView objects.
  auto* view = static_cast<zov::browser::FakeWebView*>(agent->view());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->CurrentUrl().ends_with("?skin=2"));
  EXPECT_EQ(view->scripts().back(), "if (typeof setSkinStyle==='function') setSkinStyle(2);");

  // Before the main window sets its handler a message is dropped.
  view->CallBridge("jsAgentHost", {zov::browser::BridgeArg::String("early")});
  std::vector<std::string> received;
  int loaded = 0;
  // Set after the "early" message, so the one-element comparison below also proves that the
  // message was not queued and delivered late.
  agent->hostMessageHandler = [&](const std::string& text) { received.push_back(text); };
  agent->pageLoadedHandler = [&] { ++loaded; };
  view->CallBridge("jsAgentHost", {zov::browser::BridgeArg::String("{\"cmd\":\"snapshot\"}")});
  view->CallBridge("jsSendFollowUp", {zov::browser::BridgeArg::String("other")});
  EXPECT_EQ(received, std::vector<std::string>{"{\"cmd\":\"snapshot\"}"});
  // The first load happened before the handler was set, so this second load is the one counted.
  view->LoadUrl(view->CurrentUrl());
  EXPECT_EQ(loaded, 1);

  // An open page gets its new skin through a script call, unlike the first skin, which also
  // travels in the address.
  ApplySkinStyleToCefPane(agent, 1);
  EXPECT_EQ(view->scripts().back(), "if (typeof setSkinStyle==='function') setSkinStyle(1);");
  window.DestroyWindow();
}

TEST_F(BrowserPanesTest, PanesFollowTheirRectangleAndVisibility) {
  testing::PanesWindow window(kPanesLayout);
  ASSERT_NE(window.Create(nullptr, "panes", WS_POPUP | WS_VISIBLE, 0), nullptr);
  ASSERT_TRUE(RenderToPng(window.GetHWND(), PngPath("browser_panes")).ok());  // lays the panes out
  auto* doc = dynamic_cast<CCEFApidocUI*>(window.GetPaintManager().FindControl("apidoc"));
  ASSERT_NE(doc, nullptr);
  auto* view = static_cast<zov::browser::FakeWebView*>(doc->view());
  EXPECT_EQ(view->width(), 800);
  EXPECT_TRUE(view->visible());
  auto* tabs = window.GetPaintManager().FindControl("tabs");
  // The pane sits inside this tab layout, so hiding the parent has to reach the web view although
  // the pane itself is not touched.
  tabs->SetVisible(false);
  EXPECT_FALSE(view->visible());
  tabs->SetVisible(true);
  EXPECT_TRUE(view->visible());
  // A rectangle with no width but a height of 100 must give a view of width 0, not leave it at the
  // earlier 800.
  doc->SetPos(RECT{0, 0, 0, 100});
  EXPECT_EQ(view->width(), 0);
  window.DestroyWindow();
}

// A pane makes its web view (one web process each) when first shown, not with the layout.
TEST_F(BrowserPanesTest, PanesMakeTheirViewWhenFirstShown) {
  // Both panes start out of sight in different ways: the document pane is on the unselected second
  // tab, and the agent pane is inside a hidden dock.
  testing::PanesWindow window(R"(<Window size="800,600"><VerticalLayout>
 <TabLayout name="tabs"><Control name="home"/><CEFApidocUI name="apidoc"/></TabLayout>
 <VerticalLayout name="dock" height="200" visible="false"><CEFAgentUI name="global.agent.cef"/></VerticalLayout>
</VerticalLayout></Window>)");
  ASSERT_NE(window.Create(nullptr, "panes", WS_POPUP | WS_VISIBLE, 0), nullptr);
  ASSERT_TRUE(RenderToPng(window.GetHWND(), PngPath("browser_panes_hidden")).ok());
  auto& manager = window.GetPaintManager();
  auto* doc = dynamic_cast<CCEFApidocUI*>(manager.FindControl("apidoc"));
  auto* agent = dynamic_cast<CCEFAgentUI*>(manager.FindControl("global.agent.cef"));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(agent, nullptr);
  // Checked after a full render, so it shows that layout and painting alone make no view.
  EXPECT_TRUE(views_.empty());
  EXPECT_EQ(doc->view(), nullptr);
  EXPECT_EQ(agent->AgentWebView(), nullptr);

  // Index 1 is the document tab. Selecting it makes one view, and showing the dock afterwards
  // makes the second.
  dynamic_cast<CTabLayoutUI*>(manager.FindControl("tabs"))->SelectItem(1);
  ASSERT_NE(doc->view(), nullptr);
  EXPECT_TRUE(static_cast<zov::browser::FakeWebView*>(doc->view())->visible());
  EXPECT_EQ(views_.size(), 1u);
  manager.FindControl("dock")->SetVisible(true);
  ASSERT_NE(agent->AgentWebView(), nullptr);
  EXPECT_TRUE(
      static_cast<zov::browser::FakeWebView*>(agent->view())->CurrentUrl().find("ai_agent/index.html") !=
      std::string::npos);
  // Hidden again, the view stays (no second process when shown once more).
  dynamic_cast<CTabLayoutUI*>(manager.FindControl("tabs"))->SelectItem(0);
  EXPECT_FALSE(static_cast<zov::browser::FakeWebView*>(doc->view())->visible());
  dynamic_cast<CTabLayoutUI*>(manager.FindControl("tabs"))->SelectItem(1);
  // One view per pane: going back to the document tab showed the existing view again, or this
  // would be 3.
  EXPECT_EQ(views_.size(), 2u);
  window.DestroyWindow();
}

}  // namespace
}  // namespace quorvel::mainframe
