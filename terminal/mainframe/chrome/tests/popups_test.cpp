// The connection popups, the help and skin menus and the about box.

#include <filesystem>

#include "chrome_test_support.h"
#include "mainframe/chrome/about_dialog.h"
#include "mainframe/chrome/info_popups.h"
#include "mainframe/chrome/menu_popups.h"
#include "mainframe/chrome/message_popup_wnd.h"
#include "net/service_endpoints.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using testing::ChromeTest;

// The usual place is the popup's height plus 6 above the anchor: 1010 - 124 - 6 = 880. From y = 50
// that would be -80, so the popup goes to 50 + 6 instead. The last row gives 1100 - 130 = 970,
// whose bottom at 1094 passes 1040, so the top is pulled up to 916.
TEST(InfoPopupPlacement, AboveThePillInsideTheWorkArea) {
  const RECT work{0, 0, 1920, 1040};
  struct Row {
    const char* name;
    POINT anchor;
    POINT expected;
  };
  const Row rows[] = {
      {"pill at the bottom: 6 px above", {100, 1010}, {100, 1010 - 124 - 6}},
      {"pill near the top: 6 px below its top", {100, 50}, {100, 56}},
      {"pill at the right edge", {1800, 1010}, {1920 - 240, 1010 - 124 - 6}},
      {"left of the work area", {-30, 1010}, {0, 1010 - 124 - 6}},
      {"below the work area's bottom", {100, 1100}, {100, 1040 - 124}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const POINT at = PlaceInfoPopup(work, 240, 124, row.anchor);
    EXPECT_EQ(at.x, row.expected.x);
    EXPECT_EQ(at.y, row.expected.y);
  }
}

// The scheme and the path are cut off, and an address without either stays as it is. An empty
// address stays empty here; the dashes are put in by the popup.
TEST(InfoPopupPlacement, EndpointsShowAsHostAndPort) {
  struct Row {
    const char* address;
    const char* shown;
  };
  const Row rows[] = {
      {"wss://h:443/ws/path", "h:443"},
      {"ws://127.0.0.1:9080/", "127.0.0.1:9080"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"127.0.0.1:50051", "127.0.0.1:50051"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(StripEndpointToHostPort(row.address), row.shown);
  }
}

class PopupsTest : public ChromeTest {
 protected:
  void TearDown() override {
    // The endpoints and the popups outlive a test, so addresses or an open window left here would
    // show up in the next one. The popups are destroyed before the base class tears down.
    CurrentServiceEndpoints() = ServiceEndpoints{};
    // The element type is spelled out because the three popups have different classes, from which
    // a braced list cannot deduce a common pointer.
    for (CInfoPopupWnd* popup : std::initializer_list<CInfoPopupWnd*>{
             &GetQuoteConnTooltipWnd(), &GetServerConnInfoPopupWnd(), &GetMobileAgentPopupWnd()}) {
      popup->DestroyWindow();
    }
    ChromeTest::TearDown();
  }
  static std::string Text(CPaintManagerUI& pm, const char* name) { return pm.FindControl(name)->GetText(); }
  static uint32_t Colour(CPaintManagerUI& pm, const char* name) {
    // The cast is unchecked, so the name must belong to a label.
    return static_cast<CLabelUI*>(pm.FindControl(name))->GetTextColor();
  }
};

// Empty arguments are replaced: no title gives the standard one and no port gives dashes. The
// window must show without taking the focus.
TEST_F(PopupsTest, ConnectionTooltipIsTranslucentAndNeverActivates) {
  CQuoteConnTooltipWnd& tip = GetQuoteConnTooltipWnd();
  tip.ShowAt(POINT{300, 1000}, "", "127.0.0.1", "", "已连接 · 实时推送中", 0);
  ASSERT_NE(tip.GetHWND(), nullptr);
  EXPECT_EQ(tip.GetLayeredAlpha(), 238);
  EXPECT_TRUE(tip.IsNoActivate());
  EXPECT_TRUE(tip.IsVisible());
  EXPECT_NE(host_.FocusWindow(), tip.GetHWND());
  EXPECT_EQ(tip.GetWindowRect().top, 1000 - 124 - 6);
  EXPECT_EQ(Text(tip.GetPaintManager(), "tip_title"), "连接状态");
  EXPECT_EQ(Text(tip.GetPaintManager(), "tip_port"), "--");
  EXPECT_EQ(Colour(tip.GetPaintManager(), "tip_status"), 0xFF39E365u);  // colour 0 is green
  ASSERT_TRUE(RenderToPng(tip.GetHWND(), PngPath("quote_conn_tooltip")).ok());
  // The handle is kept to show that Hide does not destroy the window and that the next ShowAt
  // reuses it with new texts.
  const HWND first = tip.GetHWND();
  tip.Hide();
  EXPECT_FALSE(tip.IsVisible());
  tip.ShowAt(POINT{300, 1000}, "消息中心", "h", "9080", "延迟", 0xFFFFB020);
  EXPECT_EQ(tip.GetHWND(), first);  // one window, shown again
  EXPECT_EQ(Text(tip.GetPaintManager(), "tip_title"), "消息中心");
}

// ShowAt reads the shared endpoints anew each time, and Refresh does so for a window already open.
// An address that is not set shows as dashes.
TEST_F(PopupsTest, EndpointsPopupListsTheAddresses) {
  CServerConnInfoPopupWnd& popup = GetServerConnInfoPopupWnd();
  popup.ShowAt(POINT{600, 1000});
  EXPECT_EQ(Text(popup.GetPaintManager(), "ep.quote_ws"), "--");
  EXPECT_EQ(Colour(popup.GetPaintManager(), "tip_title_dot"), 0xFFFFB020u);
  ServiceEndpoints& e = CurrentServiceEndpoints();
  e.strategy_center = "127.0.0.1:50051";
  e.data_center = "127.0.0.1:50052";
  e.quote_ws = "wss://127.0.0.1:9443/quote/";
  e.api_gateway = "http://127.0.0.1:8080/api";
  popup.ShowAt(POINT{600, 1000});
  EXPECT_EQ(Text(popup.GetPaintManager(), "ep.quote_ws"), "127.0.0.1:9443");
  EXPECT_EQ(Text(popup.GetPaintManager(), "ep.api_gateway"), "127.0.0.1:8080");
  EXPECT_EQ(Text(popup.GetPaintManager(), "ep.strategy_center"), "127.0.0.1:50051");
  EXPECT_EQ(Text(popup.GetPaintManager(), "ep.trading_center"), "--");
  EXPECT_EQ(Colour(popup.GetPaintManager(), "tip_title_dot"), 0xFFFFB020u);  // fixed fallback addresses
  // The dot follows this flag and not the addresses: it stays amber with four of them filled in
  // and turns green once the flag is set.
  e.discovered = true;
  popup.Refresh();
  EXPECT_EQ(Colour(popup.GetPaintManager(), "tip_title_dot"), 0xFF39E365u);
  ASSERT_TRUE(RenderToPng(popup.GetHWND(), PngPath("server_conn_info")).ok());
}

TEST_F(PopupsTest, PhonePopupShowsTenLogLines) {
  CMobileAgentPopupWnd& popup = GetMobileAgentPopupWnd();
  popup.ShowAt(POINT{900, 1000}, "", {}, 0);
  EXPECT_EQ(Text(popup.GetPaintManager(), "tip_status"), "未启用");
  EXPECT_EQ(Text(popup.GetPaintManager(), "log.0"), "还没有远程会话");
  EXPECT_EQ(Text(popup.GetPaintManager(), "log.1"), "");
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back("第" + std::to_string(i) + "条");
  popup.ShowAt(POINT{900, 1000}, "已就绪", lines, 0);
  EXPECT_EQ(Text(popup.GetPaintManager(), "log.0"), "第0条");
  EXPECT_EQ(Text(popup.GetPaintManager(), "log.9"), "第9条");
  EXPECT_EQ(Colour(popup.GetPaintManager(), "tip_status"), 0xFF39E365u);
  ASSERT_TRUE(RenderToPng(popup.GetHWND(), PngPath("mobile_agent_popup")).ok());
}

TEST_F(PopupsTest, ThemePickerAtTheRightEdgeShiftsLeftTheHelpMenuDoesNot) {
  const RECT work = host_.GetWorkArea();
  std::vector<int> chosen;
  // Twenty pixels from the right edge there is no room for the picker, so it has to move left
  // until its right side meets the work area.
  CSkinThemePopupWnd* picker =
      CSkinThemePopupWnd::Show(POINT{work.right - 20, 40}, 5, [&](int t) { chosen.push_back(t); });
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetWindowRect().right, work.right);
  EXPECT_EQ(picker->GetLayeredAlpha(), 232);
  EXPECT_EQ(picker->GetPaintManager().FindControl("skin.theme.black")->GetText(),
            "✓  黑色");  // 5 counts as black
  EXPECT_EQ(picker->GetPaintManager().FindControl("skin.theme.white")->GetText(), "●  白色");
  ASSERT_TRUE(RenderToPng(picker->GetHWND(), PngPath("skin_theme_popup")).ok());
  ASSERT_TRUE(ClickControl(picker->GetPaintManager(), "skin.theme.black"));
  // The menu is closed and the choice reported by the time the queued messages have run, so both
  // are checked after the pump.
  host_.Pump();
  EXPECT_EQ(chosen, std::vector<int>{0});  // the current theme still runs its action
  EXPECT_TRUE(host_.VisibleWindows().empty());

  // The help menu keeps the anchor it was given, even near the edge. No actions are needed, since
  // no entry is clicked.
  CHelpMenuPopupWnd* help = CHelpMenuPopupWnd::Show(POINT{work.right - 20, 40}, nullptr, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetWindowRect().left, work.right - 20);
  ASSERT_TRUE(RenderToPng(help->GetHWND(), PngPath("help_menu_popup")).ok());
  host_.Activate(nullptr);  // a click elsewhere
  host_.Pump();
  EXPECT_TRUE(host_.VisibleWindows().empty());
}

// The about box is modal and owned by the menu window, so the menu has to stay alive until the box
// returns. Closing it first would take the owner away.
TEST_F(PopupsTest, HelpMenuClosesOnlyAfterTheAboutBoxItOpened) {
  bool menu_open_under_about = false;
  std::string copyright;
  CHelpMenuPopupWnd* help = nullptr;
  // `help` is captured by reference because it gets its value only when Show returns, and the
  // action reads it later, at the click.
  help = CHelpMenuPopupWnd::Show(POINT{100, 40}, nullptr, [&] { ShowAboutDialog(help->GetHWND()); });
  ASSERT_NE(help, nullptr);
  // The handle is saved while the menu is open, so its end can be checked without going through
  // the pointer.
  const HWND menu = help->GetHWND();
  host_.SetIdleHandler([&] {
    for (HWND hwnd : host_.VisibleWindows()) {
      if (auto* about = dynamic_cast<CAboutDialog*>(CWindowWnd::FromHandle(hwnd))) {
        menu_open_under_about = CWindowWnd::FromHandle(menu) != nullptr;
        copyright = about->GetPaintManager().FindControl("about.copyright")->GetText();
        ASSERT_TRUE(RenderToPng(hwnd, PngPath("about")).ok());
        // Escape ends the box's modal loop, which lets the menu's action return.
        host_.KeyDown(hwnd, VK_ESCAPE);
      }
    }
  });
  ASSERT_TRUE(ClickControl(help->GetPaintManager(), "help.menu.about"));
  host_.Pump();
  EXPECT_TRUE(menu_open_under_about);
  EXPECT_FALSE(CWindowWnd::FromHandle(menu) != nullptr);
  EXPECT_NE(copyright.find("2023 "), std::string::npos);  // the manual clock's year
}

// The box has nothing to refuse, so Escape gives the same answer as Enter. Each key gets a new box
// and a handler with its own `done`.
TEST_F(PopupsTest, AboutBoxAnswersOneWhateverCloses) {
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    CAboutDialog about;
    host_.SetIdleHandler([&, done = false]() mutable {
      if (!done) {
        done = true;
        host_.KeyDown(about.GetHWND(), key);
      }
    });
    EXPECT_EQ(about.RunModal(nullptr, FormatAboutTitle()), kDialogConfirmed);
  }
  EXPECT_EQ(FormatAboutTitle(), "关于 Quorvel");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version itself open.
  EXPECT_EQ(FormatAboutVersion().rfind("版本 ", 0), 0u);
}

}  // namespace
}  // namespace quorvel::mainframe

namespace quorvel::mainframe {
namespace {

using InvestorTooltipTest = testing::ChromeTest;

// Switching the palette is not enough: the open tooltip takes its new colours when Refresh is
// called. A Refresh before the first ShowAt must be harmless, as a skin change can come before the
// tooltip was ever shown.
TEST_F(InvestorTooltipTest, RecolouredWithThePalette) {
  CInvestorTooltipWnd& tip = GetInvestorTooltipWnd();
  tip.Refresh();  // no window yet: nothing happens
  tip.ShowAt(zov::uikit::POINT{200, 600});
  ASSERT_NE(tip.GetHWND(), nullptr);
  EXPECT_EQ(tip.GetLayeredAlpha(), 235);
  auto colour = [&](const char* name) {
    return static_cast<zov::uikit::CLabelUI*>(tip.GetPaintManager().FindControl(name))->GetTextColor();
  };
  EXPECT_EQ(colour("tip_channel"), 0xFF4DD0A0u);
  quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
  tip.Refresh();
  EXPECT_EQ(colour("tip_channel"), 0xFF1FA045u);
  EXPECT_EQ(colour("tip_investor"), quorvel::app::CurrentThemePalette().text);
  EXPECT_EQ(tip.GetPaintManager().GetRoot()->GetBkColor(), 0xFFFFFFFFu);
  ASSERT_TRUE(zov::uikit::RenderToPng(tip.GetHWND(), PngPath("investor_tooltip")).ok());
  // The plain base fixture is used here, without the popup cleanup of PopupsTest, so the test
  // destroys its own window.
  tip.DestroyWindow();
}

}  // namespace
}  // namespace quorvel::mainframe

namespace quorvel::mainframe {
namespace {

using ChromePopupsCloseTest = testing::ChromeTest;

// Both kinds of popup must go: the shared tooltip, whose object stays but loses its window, and
// the toast, which is known here only by its handle.
TEST_F(ChromePopupsCloseTest, TheMainWindowClosesEveryPopupWhenItGoes) {
  GetQuoteConnTooltipWnd().ShowAt(zov::uikit::POINT{100, 900}, "行情服务器", "h", "1", "已连接", 0);
  const zov::uikit::HWND toast = ShowToast(kToastSuccess, "", "已保存");
  ASSERT_NE(toast, nullptr);
  CloseChromePopups();
  EXPECT_EQ(GetQuoteConnTooltipWnd().GetHWND(), nullptr);
  EXPECT_EQ(zov::uikit::CWindowWnd::FromHandle(toast), nullptr);
  EXPECT_TRUE(host_.VisibleWindows().empty());
}

}  // namespace
}  // namespace quorvel::mainframe
