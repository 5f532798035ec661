// The status bar's indicators over faked clients, and the pills' painting.

#include "mainframe/chrome/status_indicators.h"

#include <filesystem>
#include <optional>

#include "chrome_test_support.h"
#include "mainframe/chrome/status_pills.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// The names in this markup are the ones the tests look controls up by, so renaming one here breaks
// them. The pills and their gaps take 150 + 150 + 110 + 110 + 3 * 6 + 12 = 550 of the window's 640
// px, which leaves 90 px for a pill to grow into. In the quote pill the inset, dot and tag use 20
// + 14 + 34 of 150 px, so its state text starts out with 82 px.
constexpr const char* kStatusBar =
    R"(<Window size="640,40"><Font id="0" name="微软雅黑" size="12" default="true"/>
<HorizontalLayout name="main.statusbar" inset="6,6,6,6" childpadding="6" bkcolor="#FF26262C">
 <QuoteConnPanel name="statusbar.quoteconn" width="150" height="24" bordersize="1" inset="10,0,10,0">
  <Label name="label.quoteconn.dot" text="●" width="14" mouse="false"/>
  <Label name="label.quoteconn.tag" text="行情" width="34" mouse="false"/>
  <Label name="label.quoteconn.text" mouse="false"/>
 </QuoteConnPanel>
 <QuoteConnPanel name="statusbar.msgconn" width="150" height="24" bordersize="1" inset="10,0,10,0">
  <Label name="label.msgconn.dot" text="●" width="14" mouse="false"/>
  <Label name="label.msgconn.tag" text="消息" width="34" mouse="false"/>
  <Label name="label.msgconn.text" mouse="false"/>
 </QuoteConnPanel>
 <ServerConnInfoPanel name="statusbar.conninfo" width="110" height="24" bordersize="1" borderround="4,4" inset="10,0,10,0">
  <Label name="label.conninfo.dot" text="●" width="14" mouse="false"/>
  <Label name="label.conninfo.text" mouse="false"/>
 </ServerConnInfoPanel>
 <MobileAgentPanel name="statusbar.mobileagent" width="110" height="24" bordersize="1" inset="10,0,10,0">
  <Label name="label.mobileagent.dot" text="●" width="14" mouse="false"/>
  <Label name="label.mobileagent.text" mouse="false"/>
 </MobileAgentPanel>
</HorizontalLayout></Window>)";

// Hosts the status bar markup in a real window, so the indicators work on controls that were
// built, laid out and painted through a paint manager.
class StatusBarWindow final : public WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "StatusBarWindow"; }
  // The pill tags in the markup are resolved here. The tests cast the results to pill classes such
  // as CQuoteConnPanelUI, which holds only while this hook creates those types.
  CControlUI* CreateControl(std::string_view tag) override { return CreatePillControl(tag); }

 protected:
  std::string GetSkinFolder() override { return {}; }
  // Returns the markup itself rather than a file name, so this layout needs no skin file on disk.
  std::string GetSkinFile() override { return kStatusBar; }
};

// The indicators pull their data: SetUp gives them callbacks that read the members below. A test
// changes a member, calls RefreshConnectionIndicators and reads texts and colours back from the
// controls. A changed member shows nothing until that call.
class StatusIndicatorsTest : public ChromeTest {
 protected:
  void SetUp() override {
    ChromeTest::SetUp();
    // A fatal assertion, because the indicators built below need the paint manager of a window
    // that exists.
    ASSERT_NE(window_.Create(nullptr, "status", WS_POPUP | WS_VISIBLE, 0), nullptr);
    IndicatorSources sources;
    // The callbacks capture this and read the member at call time, so a sample assigned later is
    // seen by the next refresh without binding again.
    sources.quote_feed = [this] { return quote_; };
    sources.message_centre = [this] { return message_; };
    sources.endpoints = [this] { return endpoints_; };
    sources.session = [this] { return session_; };
    sources.plaintext_hosts = [this] { return plaintext_hosts_; };
    indicators_ = std::make_unique<StatusIndicators>(window_.GetPaintManager(), std::move(sources));
    // Binding also shows the current state: WithoutClientsEverythingShowsDisconnected reads the
    // controls with no refresh in between.
    indicators_->BindStatusBar();
  }
  void TearDown() override {
    // The indicators were built on the window's paint manager, so they go before the window does.
    indicators_.reset();
    window_.DestroyWindow();
    ChromeTest::TearDown();
  }
  // The name must be one in kStatusBar, since the control found is used unchecked.
  std::string Text(const char* name) { return window_.GetPaintManager().FindControl(name)->GetText(); }
  // For labels only: the static_cast does not test the type, so the name of a pill must not be
  // passed here.
  uint32_t Colour(const char* name) {
    return static_cast<CLabelUI*>(window_.GetPaintManager().FindControl(name))->GetTextColor();
  }
  // Gives null when the control is of another pill type, unlike the unchecked cast in Colour.
  template <typename T>
  T* Pill(const char* name) {
    return dynamic_cast<T*>(window_.GetPaintManager().FindControl(name));
  }

  StatusBarWindow window_;
  // An empty sample stands for a client that does not exist, which the pill shows as disconnected.
  std::optional<ConnectionSample> quote_;
  std::optional<ConnectionSample> message_;
  ServiceEndpoints endpoints_;
  // Starts out good, so tests that are not about the session see the websocket's own state.
  int session_ = kSessionGood;
  std::vector<std::string> plaintext_hosts_;
  // Declared last and therefore destroyed first, ahead of the window and the samples its callbacks
  // read.
  std::unique_ptr<StatusIndicators> indicators_;
};

// Checks the mapping without a window: client state and idle time give a state number, and that
// number gives the short text.
TEST(IndicatorTables, ClientStateAndIdleTimeGiveTheState) {
  struct Row {
    const char* name;
    int client_state;
    uint64_t idle_ms;
    int state;
    const char* text;
  };
  // Idle time matters only once logged in (client state 3). The limit is inclusive: 44,999 ms is
  // still state 3 and 45,000 ms is state 4. UINT64_MAX means no frame has come yet and counts as
  // connected, although as a number it is far past the limit. An unknown client state such as 9
  // falls back to 0, disconnected.
  const Row rows[] = {
      {"not connected", 0, 0, 0, "已断开"},
      {"unknown state", 9, 0, 0, "已断开"},
      {"connecting", 1, 0, 1, "连接中"},
      {"logging in", 2, 0, 2, "登录中"},
      {"logged in, no frame yet", 3, UINT64_MAX, 3, "已连接"},
      {"logged in, fresh", 3, 44'999, 3, "已连接"},
      {"logged in, quiet 45 s", 3, 45'000, 4, "延迟"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IndicatorStateOf(row.client_state, row.idle_ms), row.state);
    // Compares characters, as both sides are C strings and EXPECT_EQ would compare their
    // addresses.
    EXPECT_STREQ(IndicatorShortText(row.state), row.text);
  }
  // Frames that come with no valid quote among them: amber, whatever the idle time.
  EXPECT_EQ(IndicatorStateOf(3, 0, true), 6);
  EXPECT_STREQ(IndicatorShortText(6), "数据异常");
  EXPECT_EQ(IndicatorStateOf(1, 0, true), 1) << "connecting stays connecting";
}

// The scheme, trailing slashes and trailing blanks are dropped, and "--" stands in for a part that
// is not there.
TEST(IndicatorTables, EndpointUrlsSplitIntoHostAndPort) {
  struct Row {
    const char* url;
    const char* host;
    const char* port;
  };
  const Row rows[] = {
      {"ws://h:9080/", "h", "9080"},
      {"wss://h", "h", "--"},
      {"", "--", "--"},
      {"ws://10.0.0.1:8080// ", "10.0.0.1", "8080"},
      {"h:1", "h", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const EndpointHostPort split = SplitEndpointHostPort(row.url);
    EXPECT_EQ(split.host, row.host);
    EXPECT_EQ(split.port, row.port);
  }
}

// Runs on what SetUp leaves behind: no samples and default-built endpoints.
TEST_F(StatusIndicatorsTest, WithoutClientsEverythingShowsDisconnected) {
  EXPECT_EQ(Text("label.quoteconn.text"), "已断开");
  EXPECT_EQ(Colour("label.quoteconn.dot"), 0xFFFF5C5Cu);
  auto* pill = Pill<CQuoteConnPanelUI>("statusbar.quoteconn");
  EXPECT_EQ(pill->hostText, "--");
  EXPECT_EQ(pill->portText, "--");
  EXPECT_EQ(pill->panelTitle, "行情服务器");
  EXPECT_EQ(Text("label.conninfo.text"), "连接信息");
  // The text beside this dot is the same when the services are reachable, so only the dot's colour
  // tells the two apart.
  EXPECT_EQ(Colour("label.conninfo.dot"), 0xFFFF5C5Cu);
  EXPECT_EQ(Text("label.mobileagent.text"), "关闭");
  EXPECT_EQ(Colour("label.mobileagent.dot"), 0xFFFF5C5Cu);
}

TEST_F(StatusIndicatorsTest, AQuietMessageCentreIsDelayedUntilTheNextFrame) {
  // Exactly the idle limit, the smallest value that counts as delayed.
  message_ = ConnectionSample{3, 45'000, "ws://127.0.0.1:9080/"};
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.msgconn.text"), "延迟");
  EXPECT_EQ(Colour("label.msgconn.text"), 0xFFFFB020u);
  EXPECT_EQ(Pill<CQuoteConnPanelUI>("statusbar.msgconn")->GetBkColor(), 0xFF2A261Eu);
  // The port comes from the sample's URL and is filled in for a delayed connection too.
  EXPECT_EQ(Pill<CQuoteConnPanelUI>("statusbar.msgconn")->portText, "9080");
  // Only the idle time drops; the client state stays 3. The pill must therefore recover from the
  // delay without a new login.
  message_->idle_ms = 20;
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.msgconn.text"), "已连接");
  EXPECT_EQ(Colour("label.msgconn.text"), 0xFF39E365u);
  // The pill's own statusText is longer than the label's short text, so the two are checked
  // separately.
  EXPECT_EQ(Pill<CQuoteConnPanelUI>("statusbar.msgconn")->statusText, "已连接 · 实时推送中");
}

// Websockets that are back are green only once the services' session is
// proven again; a refused login is red on every pill.
TEST_F(StatusIndicatorsTest, LoggedInWebsocketsWaitForTheServicesSession) {
  struct Row {
    int session;
    const char* text;
    uint32_t colour;
  };
  // The good session comes back as the last row to show that a refusal does not stick once the
  // session is proven again.
  const Row rows[] = {
      {kSessionGood, "已连接", 0xFF39E365u},
      {kSessionPending, "登录中", 0xFFFFB020u},
      {kSessionRefused, "登录失败", 0xFFFF5C5Cu},
      {kSessionGood, "已连接", 0xFF39E365u},
  };
  quote_ = ConnectionSample{3, 20, "ws://127.0.0.1:9080/"};
  message_ = ConnectionSample{3, 20, "ws://127.0.0.1:8601/"};
  endpoints_.strategy_center = "127.0.0.1:8400";
  // Without this the endpoint dot would be amber even in a good session, as
  // UnchangedStatesRepaintNothing shows, and the first row would fail.
  endpoints_.discovered = true;
  // Indexed together with rows, so a row added there needs its colour here.
  const uint32_t endpoint_colours[] = {0xFF39E365u, 0xFFFFB020u, 0xFFFF5C5Cu, 0xFF39E365u};
  for (size_t i = 0; i < std::size(rows); ++i) {
    session_ = rows[i].session;
    indicators_->RefreshConnectionIndicators();
    // Both websocket pills are checked because the one session governs both.
    for (const char* name : {"label.quoteconn.text", "label.msgconn.text"}) {
      EXPECT_EQ(Text(name), rows[i].text) << name << " row " << i;
      EXPECT_EQ(Colour(name), rows[i].colour) << name << " row " << i;
    }
    EXPECT_EQ(Colour("label.conninfo.dot"), endpoint_colours[i]) << "row " << i;
  }
  // A websocket that is away stays what it is, whatever the session.
  session_ = kSessionPending;
  // With the session pending, a logged-in websocket would read "登录中". A client that is itself
  // still connecting keeps "连接中", so the client's state is weighed before the session's.
  message_->client_state = 1;
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.msgconn.text"), "连接中");
}

// Refreshing with the same data must leave the window alone; otherwise a regular refresh would
// repaint the bar for nothing.
TEST_F(StatusIndicatorsTest, UnchangedStatesRepaintNothing) {
  // Logged in with no frame yet, which counts as connected and not as delayed.
  quote_ = ConnectionSample{3, UINT64_MAX, "ws://127.0.0.1:7001"};
  endpoints_.quote_ws = "ws://127.0.0.1:7001";
  indicators_->RefreshConnectionIndicators();
  // The picture is taken before the baseline count, so anything the rendering itself invalidates
  // stays out of the comparison.
  ASSERT_TRUE(RenderToPng(window_.GetHWND(), PngPath("status_pills_dark")).ok());
  const int before = host_.InvalidateCount(window_.GetHWND());
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(host_.InvalidateCount(window_.GetHWND()), before);
  EXPECT_EQ(Colour("label.conninfo.dot"), 0xFFFFB020u);  // fixed fallback endpoints
  // The one change between the two refreshes. The address stays the same, so the discovered flag
  // alone must cause the repaint and turn the dot from amber to green.
  endpoints_.discovered = true;
  indicators_->RefreshConnectionIndicators();
  // Asks only for more invalidations than before, since how many a change causes is not part of
  // the rule.
  EXPECT_GT(host_.InvalidateCount(window_.GetHWND()), before);
  EXPECT_EQ(Colour("label.conninfo.dot"), 0xFF39E365u);
}

TEST_F(StatusIndicatorsTest, APlaintextServerShowsTheConnectionUnencrypted) {
  endpoints_.strategy_center = "lan.example.net:8400";
  endpoints_.discovered = true;
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.conninfo.text"), "连接信息");
  EXPECT_EQ(Colour("label.conninfo.dot"), 0xFF39E365u);
  // Listed by host alone, while the endpoint carries a port: "lan.example.net:8400" has to match
  // "lan.example.net".
  plaintext_hosts_ = {"lan.example.net"};
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.conninfo.text"), kUnencryptedText);
  EXPECT_EQ(Colour("label.conninfo.dot"), 0xFFFFB020u);
  // The warning follows the current list and is not kept once the host has left it.
  plaintext_hosts_.clear();
  indicators_->RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.conninfo.text"), "连接信息");
}

TEST_F(StatusIndicatorsTest, LightStatusBarTakesThePaletteColours) {
  quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
  quote_ = ConnectionSample{3, 0, "ws://127.0.0.1:7001"};
  // Order matters: switch the palette, forget, then refresh. A refresh skips states that have not
  // changed, so a pill whose state stayed the same would otherwise keep the former skin's colours.
  indicators_->ForgetAfterRestyle();
  indicators_->RefreshConnectionIndicators();
  // In this skin the connected text takes the palette's fallText instead of the fixed 0xFF39E365
  // the dark tests expect.
  EXPECT_EQ(Colour("label.quoteconn.text"), quorvel::app::CurrentThemePalette().fallText);
  EXPECT_EQ(Pill<CQuoteConnPanelUI>("statusbar.quoteconn")->GetBkColor(), 0xFFEAF6EEu);
  ASSERT_TRUE(RenderToPng(window_.GetHWND(), PngPath("status_pills_light")).ok());
}

// Every state's text and dot read on their pill in every skin: connecting
// and delayed (amber) as much as connected and disconnected.
TEST_F(StatusIndicatorsTest, EachStatesColoursReadOnItsPillInEverySkin) {
  // Nine combinations of skin and level. The colours come straight from GetConnectionStateColors,
  // so no pill has to be brought into each state.
  for (int skin = 0; skin < 3; ++skin) {
    quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
    for (int level = 0; level < 3; ++level) {
      const ConnectionColors colours = GetConnectionStateColors(level);
      EXPECT_GE(zov::uikit::ContrastRatio(colours.text, colours.background), zov::uikit::kMinTextContrast)
          << "skin " << skin << " level " << level;
    }
  }
  // The current palette is shared beyond this test, so the first skin is put back.
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

// A pill takes what its state's words measure: "Connecting" in English
// widens it, and a shorter state narrows it again; its words always fit.
TEST_F(StatusIndicatorsTest, APillTakesTheWidthOfItsStatesText) {
  zov::canvas::FixedAdvanceTextMeasurer measurer;
  CPaintManagerUI& manager = window_.GetPaintManager();
  // A measurer with a fixed advance makes widths depend on the text's characters and not on the
  // fonts installed.
  manager.SetTextMeasurer(&measurer);
  IndicatorSources sources;
  sources.quote_feed = [this] { return quote_; };
  // Only "连接中" is translated. The disconnected text stays Chinese and short, which gives the test
  // a long and a short state to switch between.
  sources.translate = [](const std::string& text) {
    return text == "连接中" ? std::string("Connecting to the quote server") : text;
  };
  // A second set of indicators on the same controls. The fixture's own set stays bound but is not
  // refreshed here, so it does not overwrite what this one shows.
  StatusIndicators english(manager, std::move(sources));
  english.BindStatusBar();
  auto* pill = Pill<CQuoteConnPanelUI>("statusbar.quoteconn");
  // The layout has to be updated first, as a new fixed width reaches the label's rectangle only
  // through it.
  const auto text_fits = [&] {
    manager.UpdateLayout();
    return !manager.FindControl("label.quoteconn.text")->TextOverflows();
  };
  // Taken after binding, so this is already the width for the disconnected text; the end of the
  // test compares with it.
  const int off = pill->GetFixedWidth();  // "已断开"
  EXPECT_TRUE(text_fits());
  quote_ = ConnectionSample{1, 0, "ws://127.0.0.1:7001"};
  english.RefreshConnectionIndicators();
  EXPECT_EQ(Text("label.quoteconn.text"), "Connecting to the quote server");
  // 150 is the width from the markup, so the pill must be able to outgrow it.
  EXPECT_GT(pill->GetFixedWidth(), 150);
  EXPECT_TRUE(text_fits());
  quote_.reset();
  english.RefreshConnectionIndicators();
  // Exact equality: the width is worked out from the text anew and does not creep up with each
  // change.
  EXPECT_EQ(pill->GetFixedWidth(), off);
  EXPECT_TRUE(text_fits());
  // The measurer is a local while the window lives on until TearDown, so the manager must let go
  // of it here.
  manager.SetTextMeasurer(nullptr);
}

// With radius 0 the diameter is the smaller side less one: 24 - 1 = 23 for a wide pill and 10 - 1
// = 9 for a narrow one. A given radius is doubled, so 4 gives 8.
TEST(PillGeometry, ArcDiameter) {
  EXPECT_EQ(PillArcDiameter(150, 24, 0), 23);  // semicircular ends
  EXPECT_EQ(PillArcDiameter(150, 24, 4), 8);
  EXPECT_EQ(PillArcDiameter(10, 24, 0), 9);
}

// Records which popups the pills asked for.
struct RecordingPopups final : IPillPopups {
  std::vector<std::string> calls;
  void ShowConnectionTooltip(POINT anchor, const std::string& title, const std::string&, const std::string&,
                             const std::string&, uint32_t) override {
    // Of the tooltip's data only the title and the anchor's x are kept, enough to tell which pill
    // asked and where.
    calls.push_back("tooltip " + title + " " + std::to_string(anchor.x));
  }
  void ShowEndpointsPopup(POINT) override { calls.push_back("endpoints"); }
  void ShowPhoneAgentPopup(POINT, const std::string&, const std::vector<std::string>&, uint32_t) override {
    calls.push_back("phone");
  }
  void HideConnectionTooltip() override { calls.push_back("hide tooltip"); }
  void HideEndpointsPopup() override { calls.push_back("hide endpoints"); }
  void HidePhoneAgentPopup() override { calls.push_back("hide phone"); }
};

TEST_F(StatusIndicatorsTest, HoveringAPillHidesTheOthersAndShowsItsOwn) {
  RecordingPopups popups;
  SetPillPopups(&popups);
  // Rendering comes before any position is read, because the controls get their rectangles from
  // layout.
  ASSERT_TRUE(RenderToPng(window_.GetHWND(), PngPath("status_pills_hover")).ok());
  auto centre = [&](const char* name) {
    const RECT rc = window_.GetPaintManager().FindControl(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  };
  host_.MouseMove(window_.GetHWND(), centre("statusbar.quoteconn"));
  host_.MouseMove(window_.GetHWND(), centre("statusbar.conninfo"));
  // The registered popups object is a local, so the pills must drop the pointer before the test
  // ends.
  SetPillPopups(nullptr);
  // The tooltip is anchored in screen coordinates: the pill's left edge inside the window plus the
  // window's own left.
  const int left = window_.GetPaintManager().FindControl("statusbar.quoteconn")->GetPos().left +
                   window_.GetWindowRect().left;
  // Entering the quote pill gives the first three calls: hide the two other popups, then show its
  // tooltip. Moving on gives the rest: one "hide tooltip" for leaving the quote pill, then the
  // info pill hides the other two and shows the endpoints.
  const std::vector<std::string> expected = {
      "hide endpoints", "hide phone",   "tooltip 行情服务器 " + std::to_string(left),
      "hide tooltip",   "hide tooltip", "hide phone",
      "endpoints"};
  EXPECT_EQ(popups.calls, expected);
}

}  // namespace
}  // namespace quorvel::mainframe
