// Keys, the agent dock's splitter and the router in front of the kit.

#include <memory>

#include "chrome_test_support.h"
#include "mainframe/chrome/agent_dock.h"
#include "mainframe/chrome/keyboard_shortcuts.h"
#include "mainframe/chrome/window_message_router.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// Feeds ClassifyShortcut directly, with no window, so a failure here lies in the key table and not
// in message routing, which the fixture tests below cover.
TEST(KeyboardShortcuts, Table) {
  using A = ShortcutAction;
  // The three page numbers go to ClassifyShortcut as they stand. In these rows top 6 is the
  // strategy page, where strategy 1 is backtest, 2 paper and 3 live; top 5 is the market page,
  // where market 0 is A-share and 1 Hong Kong.
  struct Row {
    const char* name;
    UINT vk;
    KeyModifiers mods;
    int top;
    int strategy;
    int market;
    A action;
  };
  const KeyModifiers none{};
  const KeyModifiers ctrl{true, false, false};
  const KeyModifiers shift{false, true, false};
  const KeyModifiers ctrl_shift{true, true, false};
  // Shift is not treated alike for all keys: it cancels Ctrl+S and F5 but changes nothing for
  // Space and Ctrl+B. A kNone row means the key stays available to the controls.
  const Row rows[] = {
      {"Ctrl+S live", 'S', ctrl, 6, 3, 0, A::kSaveLiveCode},
      {"Ctrl+S backtest", 'S', ctrl, 6, 1, 0, A::kSaveBacktestCode},
      {"Ctrl+S paper reaches the controls", 'S', ctrl, 6, 2, 0, A::kNone},
      {"Ctrl+Shift+S", 'S', ctrl_shift, 6, 3, 0, A::kNone},
      {"plain S", 'S', none, 6, 3, 0, A::kNone},
      {"F5 live", VK_F5, none, 6, 3, 0, A::kStartLiveStrategy},
      {"F6 live", VK_F6, none, 6, 3, 0, A::kStopLiveStrategy},
      {"Shift+F5 live starts nothing", VK_F5, shift, 6, 3, 0, A::kNone},
      {"F5 on the paper page", VK_F5, none, 6, 2, 0, A::kNone},
      {"Space on the Hong Kong market page", VK_SPACE, none, 5, 0, 1, A::kTogglePositionPanel},
      {"Space on the A-share market page", VK_SPACE, none, 5, 0, 0, A::kTogglePositionPanelAndQuickOrder},
      {"Shift+Space on the A-share market page", VK_SPACE, shift, 5, 0, 0,
       A::kTogglePositionPanelAndQuickOrder},
      {"Ctrl+B", 'B', ctrl, 0, 0, 0, A::kTogglePositionPanel},
      {"Ctrl+Shift+B", 'B', ctrl_shift, 0, 0, 0, A::kTogglePositionPanel},
      {"plain B", 'B', none, 0, 0, 0, A::kNone},
  };
  for (const Row& row : rows) {
    // Every row fails at the same EXPECT_EQ, so the trace is what names the broken one.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassifyShortcut(row.vk, row.mods, row.top, row.strategy, row.market), row.action);
  }
}

// Visible and Centre look controls up by these names, and the 1200 width feeds the expected dock
// width further down.
constexpr const char* kPageLayout = R"(<Window size="1200,600"><HorizontalLayout name="row">
 <VerticalLayout>
  <Control name="strategy_position" height="100"/>
  <Control name="pt.strategy.position" height="100"/>
  <List name="list_tick_prices.livetrading"/>
  <Control name="bt.kline.body" height="10"/>
 </VerticalLayout>
 <Control name="global.agent.splitter" width="6"/>
 <VerticalLayout name="global.agent.dock" width="420"><Control name="global.agent.cef"/></VerticalLayout>
</HorizontalLayout></Window>)";

// Stands in for the main window: the tests set the page numbers and read back the commands in the
// order they ran. The defaults 6 and 3 put it on the live strategy page. Queries are not recorded,
// so an empty list means no command ran.
struct RecordingTarget final : IWindowMessageTarget {
  int top = 6;
  int strategy = 3;
  int market = 0;
  std::vector<std::string> calls;
  IAgentDock* dock = nullptr;
  bool ready = false;
  bool LayoutReady() const override { return ready; }
  // Section "a", body "b", folded and 30 give "layout a b fold 30"; the two unnamed arguments are
  // dropped from the record.
  void LayoutBacktestPanels(const char* section, const char* body, const char*, bool unfold, int,
                            int folded) override {
    calls.push_back(std::string("layout ") + section + " " + body + (unfold ? " unfold " : " fold ") +
                    std::to_string(folded));
  }
  void RelayoutBacktestColumn() override { calls.push_back("relayout backtest column"); }
  int TopPage() const override { return top; }
  int StrategyPage() const override { return strategy; }
  int ZndpMarket() const override { return market; }
  void SaveLiveCode() override { calls.push_back("save live"); }
  void SaveBacktestCode() override { calls.push_back("save backtest"); }
  void StartLiveStrategy() override { calls.push_back("start"); }
  void StopLiveStrategy() override { calls.push_back("stop"); }
  void SwitchPaperPanel() override { calls.push_back("paper panel"); }
  void ToggleQuickOrderWindow() override { calls.push_back("quick order"); }
  IAgentDock* AgentDock() override { return dock; }
};

class RoutedWindow final : public WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "RoutedWindow"; }
  // Null while the window is being created, because SetUp makes it only after Create succeeds;
  // HandleMessage has to test it first.
  std::unique_ptr<WindowMessageRouter> router;
  int keys_passed_on = 0;

 protected:
  std::string GetSkinFolder() override { return {}; }
  // Hands the kit the layout text itself instead of a file name.
  std::string GetSkinFile() override { return kPageLayout; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    LRESULT result = 0;
    // A message the router takes ends here with the router's result, so the counter below sees
    // only keys it declined.
    if (router && router->Route(msg, wparam, lparam, result)) return result;
    if (msg == WM_KEYDOWN) ++keys_passed_on;
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
};

class WindowInputTest : public ChromeTest {
 protected:
  // The router needs the window's paint manager and is made after Create. A failed assertion here
  // skips the test body, but TearDown still runs.
  void SetUp() override {
    ChromeTest::SetUp();
    ASSERT_NE(window_.Create(nullptr, "routed", WS_POPUP | WS_VISIBLE, 0), nullptr);
    window_.router = std::make_unique<WindowMessageRouter>(window_, window_.GetPaintManager(), target_);
    ASSERT_TRUE(RenderToPng(window_.GetHWND(), PngPath("window_input")).ok());  // lays the tree out
  }
  void TearDown() override {
    window_.DestroyWindow();
    ChromeTest::TearDown();
  }
  // The lookup is dereferenced unchecked, so the name must exist in kPageLayout.
  bool Visible(const char* name) { return window_.GetPaintManager().FindControl(name)->IsVisible(); }
  // Relies on the layout pass in SetUp, which gives the controls their positions.
  POINT Centre(const char* name) {
    const RECT rc = window_.GetPaintManager().FindControl(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  RoutedWindow window_;
  RecordingTarget target_;
};

// Ctrl+S on the paper page and Shift+F5 on the live page pass through, bringing the counter to 2;
// plain F5 and Ctrl+S on the live page are consumed and leave it there.
TEST_F(WindowInputTest, KeysReachThePagesOrTheControls) {
  target_.strategy = 2;  // paper
  host_.KeyDown(window_.GetHWND(), 'S', true);
  EXPECT_EQ(window_.keys_passed_on, 1);
  EXPECT_TRUE(target_.calls.empty());
  target_.strategy = 3;  // live
  host_.KeyDown(window_.GetHWND(), VK_F5, false, true);
  EXPECT_EQ(window_.keys_passed_on, 2);
  host_.KeyDown(window_.GetHWND(), VK_F5);
  host_.KeyDown(window_.GetHWND(), 'S', true);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"start", "save live"}));
  EXPECT_EQ(window_.keys_passed_on, 2);
}

// The steps build on each other: Space hides the panel, Ctrl+Shift+B shows it again, and the
// A-share Space hides it once more and also asks for the quick-order window. The panel flips in
// the control tree itself, so only the quick order and the paper panel reach the target.
TEST_F(WindowInputTest, SpaceTogglesThePositionPanel) {
  target_.top = 5;
  target_.market = 1;  // Hong Kong
  host_.KeyDown(window_.GetHWND(), VK_SPACE);
  EXPECT_FALSE(Visible("strategy_position"));
  EXPECT_TRUE(target_.calls.empty());
  host_.KeyDown(window_.GetHWND(), 'B', true, true);
  EXPECT_TRUE(Visible("strategy_position"));
  target_.market = 0;
  host_.KeyDown(window_.GetHWND(), VK_SPACE);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"quick order"}));
  target_.top = 6;
  target_.strategy = 2;
  host_.KeyDown(window_.GetHWND(), VK_SPACE);
  EXPECT_FALSE(Visible("pt.strategy.position"));
  EXPECT_FALSE(Visible("strategy_position"));  // left as the A-share Space set it
  EXPECT_EQ(target_.calls.back(), "paper panel");
}

// The dock lies right of the splitter, so moving 100 pixels left widens it: 400 + 100 = 500. The
// drag also turns the expanded mode into docked.
TEST_F(WindowInputTest, DraggingTheSplitterLeftDocksAWiderPanel) {
  AgentDockLayout dock(window_.GetPaintManager());
  dock.SetDockWidth(400);
  dock.SetDockMode(kDockExpanded);
  target_.dock = &dock;
  const POINT grip = Centre("global.agent.splitter");
  host_.MouseDown(window_.GetHWND(), grip);
  host_.MouseMove(window_.GetHWND(), POINT{grip.x - 100, grip.y});
  host_.MouseUp(window_.GetHWND(), POINT{grip.x - 100, grip.y});
  EXPECT_EQ(dock.GetDockMode(), kDockDocked);
  EXPECT_EQ(dock.DockWidth(), 500);
  // The stored width alone would not prove that the control was resized.
  EXPECT_EQ(window_.GetPaintManager().FindControl("global.agent.dock")->GetFixedWidth(), 500);

  // Clamped, and nothing to drag while hidden.
  dock.SetDockWidth(2000);
  EXPECT_EQ(dock.DockWidth(), kMaxDockWidth);
  dock.SetDockWidth(10);
  EXPECT_EQ(dock.DockWidth(), kMinDockWidth);
  dock.SetDockMode(kDockHidden);
  EXPECT_FALSE(Visible("global.agent.dock"));
  // Route is called directly because its return value is the point: false lets the press go on to
  // the kit. MAKELPARAM packs x into the low word and y into the high word.
  LRESULT result = 0;
  const POINT at = Centre("row");
  EXPECT_FALSE(window_.router->Route(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y), result));
}

TEST_F(WindowInputTest, ExpandedDockTakesSeventyPercentOfTheRow) {
  AgentDockLayout dock(window_.GetPaintManager());
  dock.SetDockMode(kDockExpanded);
  // 70 percent of 1200 is 840, but 1200 - 364 is 836, and the smaller limit wins.
  EXPECT_EQ(dock.ShownWidth(), 1200 - 364);  // min(840, 836)
}

TEST_F(WindowInputTest, ResizesLayTheBacktestColumnOutOnceThePagesExist) {
  window_.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 500));
  EXPECT_TRUE(target_.calls.empty());
  target_.ready = true;
  // The pages are ready by now, so only the minimised state can explain the silence.
  window_.SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(target_.calls.empty());
  // Repeats the first resize exactly; the ready flag alone makes the difference.
  window_.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 500));
  EXPECT_EQ(target_.calls, std::vector<std::string>{"relayout backtest column"});
}

// The same message is sent twice, so the window's current state must decide between maximising and
// restoring.
TEST_F(WindowInputTest, CaptionDoubleClickMaximisesAndRestores) {
  window_.SendMessage(WM_NCLBUTTONDBLCLK);
  EXPECT_TRUE(window_.IsMaximized());
  window_.SendMessage(WM_NCLBUTTONDBLCLK);
  EXPECT_FALSE(window_.IsMaximized());
}

}  // namespace
}  // namespace quorvel::mainframe
