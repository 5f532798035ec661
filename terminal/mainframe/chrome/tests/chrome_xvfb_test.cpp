// The chrome on the wx host under Xvfb: the browser panes over WebKit with
// our local pages, and the status bar against an in-process sandbox.

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "chrome_test_support.h"
#include "mainframe/chrome/browser_panes.h"
#include "mainframe/chrome/info_popups.h"
#include "mainframe/chrome/status_indicators.h"
#include "mainframe/chrome/status_pills.h"
#include "mainframe/main_frame.h"
#include "net/entry_port_fetcher.h"
#include "net/service_endpoints.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/browser/wx_web_view.h"
#include "zov/testing/gui_environment.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_impl_base.h"
#include "zov/uikit/wx_host.h"

namespace quorvel::mainframe {

using quorvel::net::EntryPortFetcher;

namespace {

using namespace zov::uikit;

// One display, one wx application and one host for the whole program: the
// test environment, with the host and the skin added once wx runs.
class WxEnvironment final {
 public:
  // The test environment calls these hooks around the life of wx: variables before it starts, host
  // and skin once it runs, and release before it is cleaned up.
  static zov::testing::GuiOptions Options() {
    zov::testing::GuiOptions options;
    options.program = "mainframe_chrome_xvfb_tests";
    options.before_wx = [] {
      // Set before wx runs so that WebKit, and the processes it starts, find both variables in
      // their environment.
      setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1",
             1);  // WebKit's sandbox cannot start as root here
      setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    };
    options.after_wx = [] {
      // The host is made current before the skin is opened and before a test creates its first
      // window. The hook reports failure if the skin folder cannot be opened.
      host_ = std::make_unique<WxHost>();
      SetCurrentHost(host_.get());
      const char* src = std::getenv("QUORVEL_SOURCE_DIR");
      auto skin = OpenSkinFolder(std::string(src != nullptr ? src : ".") + "/terminal/skin");
      if (skin.ok()) SetProcessSkin(*skin);
      return skin.ok();
    };
    options.before_cleanup = [] {
      // The condition is never true, so this simply runs the event loop for 50 ms and lets pending
      // events finish while the host still exists. The tests below use the same form as a plain
      // wait.
      host_->RunUntil([] { return false; }, 50);
      // Cleared before the host is destroyed, so that the current host never points at a deleted
      // object.
      SetCurrentHost(nullptr);
      host_.reset();
      SetProcessSkin(nullptr);
    };
    return options;
  }
  static bool ready() { return environment_->ready(); }
  static WxHost& host() { return *host_; }

 private:
  static inline std::unique_ptr<WxHost> host_;
  // The initialiser registers the environment during static initialisation, ahead of the test run.
  // Tests ask ready() first and skip when there is no display.
  static inline zov::testing::GuiEnvironment* const environment_ = zov::testing::AddGuiEnvironment(Options());
};

// Neither pane is hidden or on a tab, so both make their web view as soon as the window is
// created.
constexpr const char* kPanesLayout = R"(<Window size="900,700"><VerticalLayout>
 <CEFApidocUI name="apidoc" height="400"/>
 <CEFAgentUI name="global.agent.cef"/>
</VerticalLayout></Window>)";

TEST(ChromeUnderX, BrowserPanesShowOurPagesAndTakeOnlyAgentHost) {
  if (!WxEnvironment::ready()) GTEST_SKIP() << "Xvfb is not available";
  WxHost& host = WxEnvironment::host();
  const std::string pages =
      std::filesystem::canonical(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/terminal/skin/web")
          .string();
  quorvel::app::SetPagesFolder(pages);
  // The folder is captured by value, so the factory does not depend on this test's local variable.
  // A window without a wx counterpart gets no view.
  quorvel::app::SetWebViewFactory([pages](HWND window) -> std::unique_ptr<zov::browser::IWebView> {
    wxWindow* parent = WxWindowOf(window);
    if (parent == nullptr) return nullptr;
    return zov::browser::CreateWxWebView(parent, {pages, {}});
  });
  quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
  {
    // The inner scope destroys the window and its views before the factory and the palette are put
    // back.
    testing::PanesWindow window(kPanesLayout);
    ASSERT_NE(window.Create(nullptr, "panes", WS_POPUP | WS_VISIBLE, 0), nullptr);
    auto* agent = dynamic_cast<CCEFAgentUI*>(window.GetPaintManager().FindControl("global.agent.cef"));
    auto* doc = dynamic_cast<CCEFApidocUI*>(window.GetPaintManager().FindControl("apidoc"));
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(agent->view(), nullptr);
    std::vector<std::string> received;
    bool loaded = false;
    agent->hostMessageHandler = [&](const std::string& text) { received.push_back(text); };
    agent->pageLoadedHandler = [&] { loaded = true; };
    // Loading is asynchronous and its events arrive through this loop, so the handlers set just
    // above are in place in time. The loop ends as soon as the page has loaded; 30 seconds is the
    // upper limit.
    ASSERT_TRUE(host.RunUntil([&] { return loaded; }, 30000)) << "the agent page never loaded";
    EXPECT_TRUE(agent->view()->CurrentUrl().ends_with("/ai_agent/index.html?skin=2"))
        << agent->view()->CurrentUrl();

    // The unwanted message is sent first. Once the snapshot has arrived, a leak from the other
    // channel should have shown up too, and the 300 ms wait below leaves room for a late one.
    agent->view()->RunScript("jsSendFollowUp('not for the agents'); jsAgentHost('{\"cmd\":\"snapshot\"}');");
    // The page itself also talks to the host (its "ready" on load); only what
    // goes through agent_host arrives, never the other channel's text.
    const auto has_snapshot = [&] {
      return std::find(received.begin(), received.end(), "{\"cmd\":\"snapshot\"}") != received.end();
    };
    ASSERT_TRUE(host.RunUntil(has_snapshot, 10000)) << "agent_host never arrived";
    host.RunUntil([] { return false; }, 300);
    for (const std::string& text : received)
      EXPECT_EQ(text.find("not for the agents"), std::string::npos) << text;

    // A link that asks for a new window opens nothing and leaves the page.
    ASSERT_TRUE(host.RunUntil([&] { return doc->view()->CurrentUrl().ends_with("strategy-python-api.html"); },
                              30000));
    // Counted before the click, so that a window opened by the link would show as a difference.
    const size_t windows = wxTopLevelWindows.GetCount();
    doc->view()->RunScript("document.querySelector('a[target=_blank]').click();");
    // Nothing signals that a window did not open, so the test waits the full 500 ms before it
    // looks.
    host.RunUntil([] { return false; }, 500);
    EXPECT_TRUE(doc->view()->CurrentUrl().ends_with("strategy-python-api.html")) << doc->view()->CurrentUrl();
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    window.DestroyWindow();
  }
  quorvel::app::SetWebViewFactory(nullptr);
  // The palette is shared by the whole process, so it goes back to 0 for the tests that follow.
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

// The agent page's live grant: the option says what it grants, one
// confirmation with that sentence sends it, the header says it while it is in
// force and one click withdraws it.
TEST(ChromeUnderX, TheAgentPageAsksOnceForALiveGrantAndShowsItUntilWithdrawn) {
  if (!WxEnvironment::ready()) GTEST_SKIP() << "Xvfb is not available";
  WxHost& host = WxEnvironment::host();
  const std::string pages =
      std::filesystem::canonical(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/terminal/skin/web")
          .string();
  quorvel::app::SetPagesFolder(pages);
  quorvel::app::SetWebViewFactory([pages](HWND window) -> std::unique_ptr<zov::browser::IWebView> {
    wxWindow* parent = WxWindowOf(window);
    if (parent == nullptr) return nullptr;
    return zov::browser::CreateWxWebView(parent, {pages, {}});
  });
  {
    testing::PanesWindow window(kPanesLayout);
    ASSERT_NE(window.Create(nullptr, "panes", WS_POPUP | WS_VISIBLE, 0), nullptr);
    auto* agent = dynamic_cast<CCEFAgentUI*>(window.GetPaintManager().FindControl("global.agent.cef"));
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(agent->view(), nullptr);
    std::vector<std::string> received;
    bool loaded = false;
    agent->hostMessageHandler = [&](const std::string& text) { received.push_back(text); };
    agent->pageLoadedHandler = [&] { loaded = true; };
    ASSERT_TRUE(host.RunUntil([&] { return loaded; }, 30000)) << "the agent page never loaded";
    // Searches for a part of the text because the page sends messages of its own as well. It reads
    // the list by reference, so it can be polled while the loop adds to it.
    const auto arrived = [&](const std::string& part) {
      return std::find_if(received.begin(), received.end(), [&](const std::string& text) {
               return text.find(part) != std::string::npos;
             }) != received.end();
    };
    // The same sentence is expected in the option, the confirmation and the header bar. It is
    // spliced into single-quoted script strings and matched inside JSON, so it must not contain
    // quotes or backslashes.
    const std::string sentence = "允许此 Agent 在实盘策略「实盘」(7) 上通过投资人 5 模拟期货 880001 下实盘单";
    // Plays the whole form in one script: it feeds in strategy 7, fills in the fields, reports the
    // option's text, presses create and then reports the confirmation. The reports use the page's
    // own jsAgentHost channel with a "probe" field, so they land in the same list as the real
    // messages.
    agent->view()->RunScript(
        "onAgentEvent({type:'trader_strategies',panel:'live',strategies:[{id:7,name:'实盘',market:'期货',"
        "grant_text:'" +
        sentence +
        "'}]});"
        "document.getElementById('new-preset').value='trader';"
        "document.getElementById('new-panel').value='live';"
        "document.getElementById('new-auto').checked=true;"
        "jsAgentHost(JSON.stringify({probe:'option',text:document.getElementById('new-auto-text')."
        "textContent}));"
        "document.getElementById('create-ok').click();"
        "jsAgentHost(JSON.stringify({probe:'asked',hidden:document.getElementById('grant-confirm').hidden,"
        "text:document.getElementById('grant-confirm-text').textContent}));");
    // The "asked" probe is the last statement of the script, so the option probe was sent before
    // it and can be checked without another wait.
    ASSERT_TRUE(host.RunUntil([&] { return arrived("\"probe\":\"asked\""); }, 10000));
    EXPECT_TRUE(arrived("\"text\":\"授权自动交易：" + sentence + "\"")) << "the option reads what it grants";
    EXPECT_TRUE(arrived("\"hidden\":false,\"text\":\"" + sentence + "\"")) << "asked with that sentence";
    // Create was clicked before the "asked" probe was sent, so a create message sent straight from
    // that click would be in the list by now.
    EXPECT_FALSE(arrived("\"op\":\"create\"")) << "nothing is created before the confirmation";
    agent->view()->RunScript("document.getElementById('grant-ok').click();");
    ASSERT_TRUE(host.RunUntil([&] { return arrived("\"op\":\"create\""); }, 10000));
    // The create message must also record that the user confirmed the grant, not just that the
    // option was ticked.
    EXPECT_TRUE(arrived("\"grant_confirmed\":true"));

    // In force: the header says what is granted; one click withdraws it.
    agent->view()->RunScript(
        "onAgentEvent({type:'agents',active_id:'ga_1',agents:[{id:'ga_1',name:'T',preset:'trader',panel:'"
        "live',"
        "strategy_id:7,auto_trade:true,grant_text:'" +
        sentence +
        "'}]});"
        "jsAgentHost(JSON.stringify({probe:'bar',hidden:document.getElementById('grant-bar').hidden,"
        "text:document.getElementById('grant-bar-text').textContent}));"
        "document.getElementById('grant-revoke').click();");
    // The script read the bar before it clicked revoke, so the "bar" probe shows the state while
    // the grant was in force, even though it is checked after the withdrawal arrived.
    ASSERT_TRUE(host.RunUntil([&] { return arrived("\"op\":\"set_trader_auth\""); }, 10000));
    EXPECT_TRUE(arrived("\"probe\":\"bar\",\"hidden\":false,\"text\":\"自动交易已授权：" + sentence + "\""));
    // Matched with both braces, so the message must hold exactly these three fields in this order.
    EXPECT_TRUE(arrived("{\"op\":\"set_trader_auth\",\"agent_id\":\"ga_1\",\"auto_trade\":false}"));
    window.DestroyWindow();
  }
  quorvel::app::SetWebViewFactory(nullptr);
}

// Runs the real main frame and both network clients against services in the same process, and
// follows the status pills from disconnected to connected, then the popup that lists the
// endpoints.
TEST(ChromeUnderX, PillsTurnConnectedAgainstTheSandbox) {
  if (!WxEnvironment::ready()) GTEST_SKIP() << "Xvfb is not available";
  WxHost& host = WxEnvironment::host();
  sandbox::Sandbox world(sandbox::SandboxOptions::ForTests());
  sandbox::LiveServicesOptions live_options;
  // A short push interval keeps quotes arriving often, so the feed does not look idle while the
  // pills are being watched.
  live_options.quote_feed.push_interval_ms = 100;
  sandbox::LiveServices live = sandbox::AddLiveServices(world, live_options);
  ASSERT_TRUE(world.Start().ok());
  // The sandbox chooses its ports, so the fetcher is given the catalogue's port and the other
  // addresses are discovered through it.
  EntryPortFetcher fetcher(std::to_string(world.Port("catalog")));
  // The endpoints are shared by the whole process, which is why the last line of the test resets
  // them.
  CurrentServiceEndpoints() = ResolveEndpoints("127.0.0.1", 9080, 3, fetcher);
  ASSERT_TRUE(CurrentServiceEndpoints().discovered);

  auto push = std::make_shared<CMessagePushClient>();
  auto feed = std::make_shared<CDataFeedClient>();
  // Declared empty because the two objects need each other: the frame takes callbacks that use the
  // indicators, and the indicators need the frame's paint manager. The callbacks capture the
  // pointer by reference, so it must be filled before CreateMainWindow.
  std::unique_ptr<StatusIndicators> indicators;
  MainFrameOptions options;
  options.push = push;
  options.chrome.bind_status_bar = [&] { indicators->BindStatusBar(); };
  options.chrome.refresh_connection_indicators = [&] { indicators->RefreshConnectionIndicators(); };
  auto frame = std::make_unique<CMainFrame>(std::move(options));
  IndicatorSources sources;
  sources.quote_feed = [&]() -> std::optional<ConnectionSample> {
    // There is no sample until SetDataFeed has given the frame its feed. The message centre source
    // below has no such state and gives a sample on every call.
    if (!frame->state().feed) return std::nullopt;
    return ConnectionSample{feed->GetConnectionState(), feed->GetIdleMillis(), feed->GetServerUrl()};
  };
  sources.message_centre = [&]() -> std::optional<ConnectionSample> {
    return ConnectionSample{push->GetConnectionState(), push->GetIdleMillis(), push->url()};
  };
  indicators = std::make_unique<StatusIndicators>(frame->paint_manager(), std::move(sources));
  ASSERT_TRUE(frame->CreateMainWindow("Quorvel量化交易终端"));
  frame->ShowWindow(true);
  auto text = [&](const char* name) { return frame->paint_manager().FindControl(name)->GetText(); };
  // Neither client has been started yet, so both pills must read disconnected. This makes the
  // later change meaningful.
  EXPECT_EQ(text("label.quoteconn.text"), "已断开");
  EXPECT_EQ(text("label.msgconn.text"), "已断开");

  feed->SetServerUrl(CurrentServiceEndpoints().quote_ws);
  feed->Start();
  feed->StartIoThread();
  // From here on the quote source returns samples, so the pill can follow the feed that was
  // started above.
  frame->SetDataFeed(feed);
  push->Connect(CurrentServiceEndpoints().message_ws, 0);
  push->SetCredentials("13800138000", "quorvel123");  // the demo user
  push->MarkConnecting();
  // The I/O thread starts last, when the address, the credentials and the connecting state are all
  // in place.
  push->StartIoThread();
  // Both pills must read connected at the same moment. On a timeout the message prints the two
  // texts, which shows which side did not connect.
  ASSERT_TRUE(host.RunUntil(
      [&] { return text("label.quoteconn.text") == "已连接" && text("label.msgconn.text") == "已连接"; },
      20000))
      << text("label.quoteconn.text") << " / " << text("label.msgconn.text");
  EXPECT_EQ(static_cast<CLabelUI*>(frame->paint_manager().FindControl("label.msgconn.dot"))->GetTextColor(),
            GetConnectionStateColors(2).text);

  // Hovering the endpoints pill lists the sandbox's addresses with a green dot.
  ConnectionPopups popups;
  // The pill code receives a pointer to this local object, so it is set back to null below, before
  // the object goes out of scope.
  SetPillPopups(&popups);
  const RECT pill = frame->paint_manager().FindControl("statusbar.conninfo")->GetPos();
  // Aims at the middle of the pill: edges at 100 and 180 would give x = 140. SendMessage returns
  // after the message is handled, so the popup can be checked at once without running the loop.
  SendMessage(frame->GetHWND(), WM_MOUSEMOVE, 0,
              MAKELPARAM((pill.left + pill.right) / 2, (pill.top + pill.bottom) / 2));
  CServerConnInfoPopupWnd& popup = GetServerConnInfoPopupWnd();
  ASSERT_NE(popup.GetHWND(), nullptr);
  EXPECT_TRUE(popup.IsVisible());
  EXPECT_EQ(popup.GetPaintManager().FindControl("ep.strategy_center")->GetText(),
            world.Address("strategy_center"));
  // The sandbox gives a full address here while the popup shows the shortened form, so the
  // expected value goes through the same helper.
  EXPECT_EQ(popup.GetPaintManager().FindControl("ep.quote_ws")->GetText(),
            StripEndpointToHostPort(world.Address("quote_feed")));
  EXPECT_EQ(static_cast<CLabelUI*>(popup.GetPaintManager().FindControl("tip_title_dot"))->GetTextColor(),
            0xFF39E365u);
  // The pill's position is in client coordinates and the popup's in screen coordinates, hence the
  // conversion. The popup ends 6 pixels above the pill: a pill top at screen y 700 means a popup
  // bottom at 694.
  EXPECT_EQ(popup.GetWindowRect().bottom, frame->ClientToScreen(POINT{pill.left, pill.top}).y - 6);
  SetPillPopups(nullptr);
  popup.DestroyWindow();

  // Both clients stop before the frame is destroyed, so no connection is still running while the
  // window goes away.
  push->Stop();
  feed->Stop();
  frame->DestroyWindow();
  // Gives events left over from DestroyWindow 50 ms to be handled while the frame object still
  // exists; it is deleted on the next line.
  host.RunUntil([] { return false; }, 50);
  frame.reset();
  CurrentServiceEndpoints() = ServiceEndpoints{};
}

}  // namespace
}  // namespace quorvel::mainframe
