/*
 * Checks the pages from two sides: small rules called directly, such as control names, depth
 * prices, symbol codes and skin colours, and the real pages in a headless main window. The window
 * tests put settings, strategies and a market factory in place, call Open(), drive the window by
 * page switches, clicks, resizes or messages, and read back controls, settings and channels.
 * Settings that shape the layout are read when the pages are laid out, so a later change needs
 * ApplyScreenLayout() or a resize. The skin, the time zone, the reference data and the user
 * context are shared by the whole process, so tests that change the first three set them again at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/info_popups.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "market/market_watch_controller.h"
#include "net/market_records.h"
#include "net/reference_data.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/escrow/escrow_services.h"
#include "pages/frame/page_model.h"
#include "pages/frame/screen_check.h"
#include "pages/lists/investor_tooltip_wnd.h"
#include "pages/logs/conpty_log_view.h"
#include "pages/theme/page_palette.h"
#include "pages_test_support.h"
#include "zov/canvas/text_measurer.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_header_item_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/tab_layout_ui.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::TradeInvestorPtr;

namespace {

using namespace zov::uikit;

// Code shared by the live and paper pages names a control by its live name, and the paper page
// translates it. The rule differs by kind: \"lt.\" becomes \"pt.\", the lists gain
// \".papertrading\", the market levels gain \"pt.\" in front, and \"handicap_info\" stays as it
// is. On the live page each name stays unchanged.
TEST(PageModelTest, PaperPageTranslatesLiveControlNames) {
  struct Case {
    const char* live;
    const char* paper;
  } cases[] = {
      {"lt.orders.filter.all", "pt.orders.filter.all"},
      {"list_orders.history", "list_orders.history.papertrading"},
      {"list_positions", "list_positions.papertrading"},
      {"market_level.3", "pt.market_level.3"},
      {"layout_market_level", "pt.layout_market_level"},
      {"strategy.plchart.livetrading", "strategy.plchart.papertrading"},
      {"handicap_info", "handicap_info"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.live);
    EXPECT_EQ(PageControlName(kPagePaper, row.live), row.paper);
    EXPECT_EQ(PageControlName(kPageLive, row.live), row.live);
  }
  // A control matches a base name given with the live prefix or with none. The paper page's
  // version of a live name counts, while the research page's does not.
  EXPECT_TRUE(PagePrefixedName("pt.orders.filter.all", "lt.orders.filter.all"));
  EXPECT_TRUE(PagePrefixedName("pt.save.code", "save.code"));
  EXPECT_FALSE(PagePrefixedName("rs.save.code", "lt.save.code"));
}

// Levels run down the quote ladder. Level 4 is the best ask and lower numbers lie further out, so
// level 2 reads ask_price[2], 10.4. Level 5 is the best bid, and level 10 is the middle, (10.0 +
// 10.2) / 2 = 10.1. Levels 1 and 6 lie beyond the 3 asks and 1 bid the tick has, so they give 0,
// as do -1 and 11.
TEST(PageModelTest, DepthLevelPrices) {
  auto tick = std::make_shared<T_TickData>();
  tick->bid_levels = 1;
  tick->ask_levels = 3;
  tick->bid_price[0] = 10.0f;
  tick->ask_price = {10.2f, 10.3f, 10.4f};
  struct Case {
    int level;
    double price;
  } cases[] = {{10, 10.1}, {4, 10.2f}, {2, 10.4f}, {0, 0}, {1, 0}, {5, 10.0}, {6, 0}, {11, 0}, {-1, 0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.level);
    EXPECT_NEAR(GetDepthLevelPrice(tick, row.level), row.price, 1e-6);
  }
  // Without a bid there is no middle price: the answer is 0, not half the ask. A missing tick
  // gives 0 as well.
  tick->bid_levels = 0;
  EXPECT_EQ(GetDepthLevelPrice(tick, 10), 0);
  EXPECT_EQ(GetDepthLevelPrice(nullptr, 4), 0);
}

// A known exchange decides the prefix; without one the code's own suffix or first digits do, so
// \"300750.SZ\" and \"000001\" both get \"sz\". A code that already carries a prefix keeps it with
// its case, and a code that nothing identifies, such as \"123456\", comes back unchanged. An empty
// code stays empty even when an exchange is given.
TEST(PageModelTest, SymbolCodesGetTheirExchangePrefix) {
  struct Case {
    const char* code;
    const char* exchange;
    const char* expected;
  } cases[] = {
      {"600000", "", "sh600000"},
      {"000001", "", "sz000001"},
      {"300750.SZ", "", "sz300750"},
      {"SH600000", "", "SH600000"},
      {"123456", "", "123456"},
      {"AU2506", "", "AU2506"},
      {"000001", "SZ", "sz000001"},
      {"", "SH", ""},
      {"600000.SH", "", "sh600000"},
      // A futures exchange's id never prefixes a contract, whatever its letters.
      {"rb2701", "SHFE", "rb2701"},
      {"sc2701", "INE", "sc2701"},
      {"IF2701", "CFFEX", "IF2701"},
      {"SH2701", "CZCE", "SH2701"},
      {"600000", "SSE", "sh600000"},
      {"000001", "SZSE", "sz000001"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(NormalizeSymbolCode(row.code, row.exchange), row.expected);
  }
}

// Mode 1 needs more room than mode 0 in both settings of the flags: 420 against 250, and 620
// against 320.
TEST(PageModelTest, LiveUniverseWidths) {
  EXPECT_EQ(LiveUniverseWidth(true, 0, true), 250);
  EXPECT_EQ(LiveUniverseWidth(false, 1, false), 620);
  EXPECT_EQ(LiveUniverseWidth(true, 1, true), 420);
  EXPECT_EQ(LiveUniverseWidth(false, 0, false), 320);
}

// The pages' colour words per skin (black / blue / white), read through the
// landed palette.
TEST(PagePaletteTest, WordsReadTheSkinsValues) {
  // The member pointer lets one row name a palette field once and check it in all three skins.
  struct Case {
    const char* word;
    uint32_t PagePalette::*field;
    uint32_t black, blue, white;
  } cases[] = {
      {"FrameBackground", &PagePalette::FrameBackground, 0xFF1A1A1A, 0xFF1B2330, 0xFFF3EDE4},
      {"PanelBackground", &PagePalette::PanelBackground, 0xFF262626, 0xFF1B2330, 0xFFF8F4EE},
      {"SeparatorColor", &PagePalette::SeparatorColor, 0xFF3A3A3A, 0xFF34425A, 0xFFE4D8C8},
      {"InputBackground", &PagePalette::InputBackground, 0xFF141414, 0xFF141C28, 0xFFF3EDE4},
      {"AccentColor", &PagePalette::AccentColor, 0xFFF85E1C, 0xFF4DA3FF, 0xFFA74B07},
      {"ScrollTrackColor", &PagePalette::ScrollTrackColor, 0xFF070707, 0xFF0F1620, 0xFFEFE6D8},
      {"ScrollThumbColor", &PagePalette::ScrollThumbColor, 0xFF282828, 0xFF2C3A50, 0xFFCDBBA6},
      {"ControlBackground", &PagePalette::ControlBackground, 0xFF242A33, 0xFF242B38, 0xFFF8F4EE},
      {"ControlBorder", &PagePalette::ControlBorder, 0xFF3A4658, 0xFF34425A, 0xFFE4D8C8},
      {"MutedTextColor", &PagePalette::MutedTextColor, 0xFF8B93A0, 0xFF8994A3, 0xFF6D655E},
      {"TitleTextColor", &PagePalette::TitleTextColor, 0xFFE6E6E6, 0xFFE6ECF5, 0xFF3A322C},
      {"WindowBackground", &PagePalette::WindowBackground, 0xFF070707, 0xFF0F1620, 0xFFF8F4EE},
      {"GridLineColor", &PagePalette::GridLineColor, 0xFF070707, 0xFF0F1620, 0xFFE8DDD0},
      {"HoverBackground", &PagePalette::HoverBackground, 0xFF282828, 0xFF2A3548, 0xFFFFF3E8},
      {"PressedBackground", &PagePalette::PressedBackground, 0xFF121212, 0xFF1A2434, 0xFFF0E6D6},
      {"HeaderBackground", &PagePalette::HeaderBackground, 0xFF070707, 0xFF0F1620, 0xFFF3EDE4},
      {"HeaderTextColor", &PagePalette::HeaderTextColor, 0xFFC0C0C0, 0xFF8994A3, 0xFF6D655E},
      {"SecondaryTextColor", &PagePalette::SecondaryTextColor, 0xFFC0C0C0, 0xFFB8C4D4, 0xFF6D655E},
      {"NameColor", &PagePalette::NameColor, 0xFFF5FDA6, 0xFFFFD060, 0xFF3A322C},
      {"TextColor", &PagePalette::TextColor, 0xFFC0C0C0, 0xFFE6ECF5, 0xFF3A322C},
      {"RiseColor", &PagePalette::RiseColor, 0xFFFF5C5C, 0xFFFF5C5C, 0xFFBB3431},
      {"FallColor", &PagePalette::FallColor, 0xFF39E365, 0xFF39E365, 0xFF147633},
      {"FlatColor", &PagePalette::FlatColor, 0xFFFFFFFF, 0xFFE6ECF5, 0xFF2C2C2C},
  };
  // The three palettes are filled locally, not selected as the current one, so this test leaves
  // the process-wide skin alone.
  quorvel::app::ThemePalette black, blue, white;
  quorvel::app::InitBlackThemePalette(black);
  quorvel::app::InitBlueThemePalette(blue);
  quorvel::app::InitWhiteThemePalette(white);
  // The order black, blue, white is relied on below, where the skins are picked by index.
  const PagePalette words[] = {PagePaletteFrom(black), PagePaletteFrom(blue), PagePaletteFrom(white)};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(words[0].*row.field, row.black);
    EXPECT_EQ(words[1].*row.field, row.blue);
    EXPECT_EQ(words[2].*row.field, row.white);
  }
  EXPECT_FALSE(IsLightSkin(words[0]));
  EXPECT_TRUE(IsLightSkin(words[2]));
  // Primary buttons per skin: deepened until their white text reads.
  EXPECT_EQ(PrimaryButtonColor(words[0]), 0xFF2D72B9u);
  // The black skin's buttons are blue although its accent is orange, because buttons replace that
  // accent. The white skin's button equals its accent, 0xFFA74B07.
  EXPECT_EQ(PrimaryButtonHotColor(words[0]), 0xFF4E79A6u);
  EXPECT_EQ(PrimaryButtonColor(words[1]), 0xFF3775B9u);
  EXPECT_EQ(PrimaryButtonHotColor(words[1]), 0xFF4373A6u);
  EXPECT_EQ(PrimaryButtonColor(words[2]), 0xFFA74B07u);
  EXPECT_EQ(PrimaryButtonHotColor(words[2]), 0xFFA65920u);
  for (const PagePalette& skin : words) {
    // White text must reach a contrast of at least 3.0 on both the normal and the hot fill. A new
    // accent colour has to pass this as well as the exact values above.
    EXPECT_GE(quorvel::app::ColourContrast(0xFFFFFFFF, PrimaryButtonColor(skin)), 3.0);
    EXPECT_GE(quorvel::app::ColourContrast(0xFFFFFFFF, PrimaryButtonHotColor(skin)), 3.0);
  }
}

using PageFrameTest = testing::PagesTest;

// Stored values are read back into the controls, with a fallback for what cannot be used: 750,
// \"abc\" and a missing speed all show the unlimited choice, while 2000 is shown as stored. With
// nothing stored, replay is on and the mode is remote.
TEST_F(PageFrameTest, BacktestPageShowsTheStoredSpeedModeAndReplay) {
  struct Case {
    const char* name;
    std::map<int, std::string> keys;
    const char* speed_text;
    bool replay;
    const char* mode_option;
  } cases[] = {
      {"750", {{31, "750"}}, "0 不限速 ▼", true, "bt.mode.remote"},
      {"abc", {{31, "abc"}, {34, "1"}}, "0 不限速 ▼", true, "bt.mode.remote"},
      {"empty", {}, "0 不限速 ▼", true, "bt.mode.remote"},
      {"2000 local no replay", {{31, "2000"}, {30, "1"}, {34, "0"}}, "2000 ▼", false, "bt.mode.local"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The settings are replaced before Open(), so every row starts from its own keys and from
    // nothing left by the row before.
    settings_.values = row.keys;
    Open();
    frame_->SwitchStrategyPage(kPageBacktest);
    ASSERT_NE(Find("bt.ticks_per_sec"), nullptr);
    EXPECT_EQ(Find("bt.ticks_per_sec")->GetText(), row.speed_text);
    auto* replay = dynamic_cast<CCheckBoxUI*>(Find("bt.live.tick.replay"));
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->GetCheck(), row.replay);
    auto* mode = dynamic_cast<COptionUI*>(Find(row.mode_option));
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->IsSelected());
    // Switching to a strategy page stores its number, and the backtest page is 1.
    EXPECT_EQ(settings_.values[quorvel::app::kSettingRunType], "1");
    // The window is taken down before the next row opens another one.
    frame_.reset();
  }
}

// The escrow page holds a channel for the account on show. Leaving the page has to release it, or
// the subscription would go on with nobody looking at it. The switches between pages also store
// their own keys.
TEST_F(PageFrameTest, SwitchesWriteTheirKeysAndTheEscrowPageReleasesItsSnapshot) {
  Open();
  frame_->SwitchStrategyPage(kPageTradeEscrow);
  // Setting the account subscribes at once to the channel built from its name, here
  // \"accountsnapshot.A1\".
  pages_->escrow().SetSnapshotAccount("A1", 9);
  EXPECT_TRUE(channels_.held.count("accountsnapshot.A1"));
  frame_->SwitchStrategyPage(kPagePaper);
  EXPECT_FALSE(channels_.held.count("accountsnapshot.A1"));
  // The leading minus marks a release in the recorded calls. It must be the last call, and the
  // investor and the account are cleared along with it.
  EXPECT_EQ(channels_.calls.back(), "-accountsnapshot.A1");
  EXPECT_EQ(pages_->page_state().trade_investor_id, 0);
  EXPECT_EQ(pages_->page_state().snapshot_account, "");
  // The frame's own lookup follows the page on show, so the same live name gives the paper control
  // here and the live control after the next switch.
  EXPECT_EQ(pages_->PageControlName("lt.orders.filter.all"), "pt.orders.filter.all");
  EXPECT_EQ(pages_->PageControlName("list_orders.history"), "list_orders.history.papertrading");
  EXPECT_EQ(pages_->PageControlName("market_level.3"), "pt.market_level.3");
  frame_->SwitchStrategyPage(kPageLive);
  EXPECT_EQ(pages_->PageControlName("lt.orders.filter.all"), "lt.orders.filter.all");
  // Leaving with nothing subscribed sends nothing and keeps the investor.
  const size_t calls = channels_.calls.size();
  frame_->SwitchStrategyPage(kPageTradeEscrow);
  // An investor is set without a snapshot account. Leaving the page then has no channel to
  // release, so the number of calls stays the same and the investor 5 is kept.
  pages_->page_state().trade_investor_id = 5;
  frame_->SwitchStrategyPage(kPageResearch);
  EXPECT_EQ(channels_.calls.size(), calls);
  EXPECT_EQ(pages_->page_state().trade_investor_id, 5);
  frame_->SwitchTopPage(8);
  frame_->SwitchZndpMarket(3);
  // The research page was the last strategy page shown, so its number 0 is stored, even though the
  // top page has changed since.
  EXPECT_EQ(settings_.values[quorvel::app::kSettingRunType], "0");
  EXPECT_EQ(settings_.values[quorvel::app::kSettingTopMenu], "8");
  EXPECT_EQ(settings_.values[quorvel::app::kSettingZndpMenu], "3");
}

// A clock placement changed in the settings shows on the live page at once,
// both ways, without leaving the page.
TEST_F(PageFrameTest, SavedSettingsMoveTheLiveClockAtOnce) {
  settings_.values[quorvel::app::kSettingLiveTradingClockMode] = "0";
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  CControlUI* title_time = Find("label.titlebar.time");
  CControlUI* panel = Find("lt.clock.panel");
  ASSERT_NE(title_time, nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(title_time->IsVisible());
  EXPECT_FALSE(panel->IsVisible());
  // The second callback takes the place of a dialog and returns 1 at once. Each round below
  // changes the setting first and clicks afterwards, as if the user had saved the new value in
  // that dialog.
  frame_->clicks().SetDialogs({{}, [] { return 1; }, {}});
  TNotifyUI click;
  click.sType = DUI_MSGTYPE_CLICK;
  click.pSender = Find("settingsbtn");
  ASSERT_NE(click.pSender, nullptr);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "to the quote panel" : "back to the title bar");
    settings_.values[quorvel::app::kSettingLiveTradingClockMode] = on ? "1" : "0";
    frame_->clicks().OnClick(click);
    // The stored mode and the two clocks must agree each time: the title bar shows the time when
    // the quote panel does not, and the other way round.
    EXPECT_EQ(pages_->PageFrame().LiveClockModeOn(), on);
    EXPECT_EQ(title_time->IsVisible(), !on);
    EXPECT_EQ(panel->IsVisible(), on);
  }
}

TEST_F(PageFrameTest, VoiceStateTexts) {
  Open();
  // State 1 is the one in which the button offers to pause; in the others it offers to start. A
  // number without a text of its own, such as 7, is shown as idle.
  struct Case {
    int state;
    const char* text;
    const char* toggle;
  } cases[] = {{1, "状态：播放中", "暂停播报"},
               {2, "状态：已暂停", "开始播报"},
               {3, "状态：播放失败", "开始播报"},
               {7, "状态：空闲", "开始播报"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.state);
    // The state arrives as a posted message, which waits in the queue, so the labels are right
    // only after Pump() has run.
    PostMessage(frame_->GetHWND(), WM_USER + 126, static_cast<WPARAM>(row.state), 0);
    host_.Pump();
    EXPECT_EQ(Find("ss.logic.tts.state")->GetText(), row.text);
    EXPECT_EQ(Find("ss.logic.tts.toggle")->GetText(), row.toggle);
  }
}

TEST_F(PageFrameTest, RunModeBadges) {
  Open();
  // The investor id decides the badge. An id of 0 is a simulated run, which takes no mouse input;
  // 17 is a real account, whose badge keeps the id, reacts to the mouse and has its tooltip
  // switched on.
  quorvel::mainframe::CRunModeBadgeUI simulated, real;
  pages_->StrategyLists().StyleRunModeBadge(&simulated, 0);
  pages_->StrategyLists().StyleRunModeBadge(&real, 17);
  EXPECT_EQ(simulated.GetText(), "模拟");
  EXPECT_FALSE(simulated.IsMouseEnabled());
  EXPECT_EQ(simulated.investor_id(), 0);
  EXPECT_EQ(real.GetText(), "实盘");
  EXPECT_TRUE(real.IsMouseEnabled());
  EXPECT_EQ(real.investor_id(), 17);
  EXPECT_TRUE(real.tooltip_enabled());
  EXPECT_EQ(real.GetFixedWidth(), 44);
}

// The live page's log view with live strategy 41 selected.
class LiveLogViewTest : public testing::PagesTest {
 protected:
  // Strategy 41 is added and selected before the window opens, so the live page comes up with it
  // as the current one. The lock ends with the inner block, so Open() does not run while the
  // context's mutex is held.
  CConPTYLogView* OpenLiveLog() {
    AddToContext(testing::MakeStrategy(41, kRunLiveTrading));
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_livetrading_id = 41;
    }
    Open();
    return dynamic_cast<CConPTYLogView*>(Find("label.stgylog.livetrading"));
  }
};

TEST_F(LiveLogViewTest, LogLinesReachTheSelectedStrategysViewAndFlushOnTheUiTick) {
  AddToContext(testing::MakeStrategy(42, kRunLiveTrading));
  CConPTYLogView* view = OpenLiveLog();
  ASSERT_NE(view, nullptr);
  // Each entry holds a time in seconds, a level and a text. The entry of level 0 is left out of
  // the view, so three of the four lines are shown.
  const std::vector<stStrategyLog> batch = {
      {1704159000, 1, "one"}, {1704159001, 0, "skipped"}, {1704159002, 2, "two"}, {1704159003, 4, "three"}};
  pages_->logs().AppendStrategyLog(42, batch);  // not the selected live strategy
  pages_->logs().AppendStrategyLog(41, batch);
  // New lines wait in a queue and reach the view on the UI tick. The exact count of 3 afterwards
  // also shows that the batch for strategy 42 went nowhere: it would have made 6.
  EXPECT_EQ(view->GetLineCount(), 1);  // queued until the tick
  frame_->OnUiTick();
  ASSERT_EQ(view->GetLineCount(), 3);
  // 1704159000 is 01:30 UTC on 2 January 2024, which is 09:30 on the exchange's clock.
  EXPECT_EQ(view->lines()[0].time, "2024-01-02 09:30:00");
  EXPECT_EQ(view->lines()[0].plain, "one");
  EXPECT_EQ(view->lines()[2].level, kLogLevelSystem);
  // A shorter history than the view shows is dropped.
  std::vector<std::shared_ptr<stStrategyLog>> history = {
      std::make_shared<stStrategyLog>(stStrategyLog{1, 1, "h"})};
  // The history has one line and the view three, so taking it over would lose lines the user can
  // already see.
  pages_->logs().AppendLogToView(history, "livetrading");
  EXPECT_EQ(view->GetLineCount(), 3);
  // The toolbar flips the view and names what a second click does.
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.stgylog.tslevel"));
  // The flag belongs to the view and the text to the button, and one click has to change both.
  EXPECT_FALSE(view->GetShowTimeLevel());
  EXPECT_EQ(Find("lt.stgylog.tslevel")->GetText(), "显示时间/等级");
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.stgylog.tslevel"));
  EXPECT_EQ(Find("lt.stgylog.tslevel")->GetText(), "隐藏时间/等级");
}

// A strategy's log lines, live and from its history, show the exchange's
// clock (UTC+8) whatever zone the machine runs in.
TEST_F(LiveLogViewTest, LogLinesShowTheExchangesClockInEveryZone) {
  CConPTYLogView* view = OpenLiveLog();
  ASSERT_NE(view, nullptr);
  // The value is copied into a string, because the pointer from getenv may stop being valid once
  // setenv changes the variable. The variable may also be absent, which is why the pointer is
  // tested first.
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  for (const char* zone : {"UTC", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // The C library takes over the new zone on tzset; changing the variable alone need not affect
    // conversions already set up.
    tzset();
    pages_->logs().AppendStrategyLog(41, {{1704159000, 1, zone}});  // 01:30 UTC
    frame_->OnUiTick();
    // This check must stop the test, as back() on an empty vector is undefined.
    ASSERT_GE(view->GetLineCount(), 1);
    EXPECT_EQ(view->lines().back().plain, zone);
    EXPECT_EQ(view->lines().back().time, "2024-01-02 09:30:00");
    const int shown = view->GetLineCount();
    std::vector<std::shared_ptr<stStrategyLog>> history;
    // The loop makes one line more than the view shows, since a shorter history would be dropped.
    // With 1 line shown it builds 2.
    for (int i = 0; i <= shown; ++i)
      history.push_back(std::make_shared<stStrategyLog>(stStrategyLog{1704211200, 1, "h"}));  // 16:00 UTC
    pages_->logs().AppendLogToView(history, "livetrading");
    ASSERT_EQ(view->GetLineCount(), shown + 1);
    // 16:00 UTC is midnight of the next day at UTC+8, so this line also checks that the date moves
    // on with the hour.
    EXPECT_EQ(view->lines().front().time, "2024-01-03 00:00:00");
    // The view is emptied so that the second zone does not read lines written under the first.
    view->SetLines({});
  }
  // The zone belongs to the whole process, and tests that run later share it.
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

// Adds nothing to the common fixture; it gives the layout and skin tests a suite name of their
// own.
class ScreenLayoutTest : public testing::PagesTest {};

TEST_F(ScreenLayoutTest, CompactLayoutMovesTheTradeListsAndTheEscrowLog) {
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  Open();
  // The layout moves existing controls between parents and does not build new ones, so these two
  // pointers stay good through each change below.
  CControlUI* lists = Find("bt.trade.lists.panel");
  CControlUI* escrow_log = Find("window.stgylog.tradeescrow");
  ASSERT_NE(lists, nullptr);
  ASSERT_NE(escrow_log, nullptr);
  // The trade lists stay under the overview: the code column takes the
  // width a column of their own would have.
  EXPECT_EQ(lists->GetParent(), Find("bt.overview.panel"));
  EXPECT_EQ(lists->GetFixedWidth(), 0);
  EXPECT_EQ(lists->GetFixedHeight(), 300);
  EXPECT_EQ(Find("window.stgycode")->GetParent()->GetFixedWidth(), 800);
  EXPECT_EQ(escrow_log->GetParent(), Find("te.page"));
  EXPECT_EQ(Find("window.stgycode")->GetFixedWidth(), 800);

  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "1";
  // Changing the setting alone moves nothing: the layout is read again in this call.
  pages_->ApplyScreenLayout();
  EXPECT_EQ(lists->GetParent(), Find("bt.overview.panel"));
  EXPECT_EQ(lists->GetFixedWidth(), 0);
  // The escrow log leaves the page for the investor column, where it gets a fixed height of 188
  // and may not go below 120.
  EXPECT_EQ(escrow_log->GetParent(), Find("te.investor.column"));
  EXPECT_EQ(escrow_log->GetFixedHeight(), 188);
  EXPECT_EQ(escrow_log->GetMinHeight(), 120);
  // The compact layout saves room by hiding the news panel and the research log when it is first
  // applied.
  EXPECT_FALSE(Find("lt.news.panel")->IsVisible());
  EXPECT_FALSE(Find("window.stgylog.research")->IsVisible());

  // A second run in the same layout leaves the user's panels alone.
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageResearch);
  // The compact layout hid this log, and the user now opens it. Applying the same layout again
  // must keep that choice, and the hidden state set next must be kept as well, so the hiding is
  // tied to a change of layout.
  Find("window.stgylog.research")->SetVisible(true);
  pages_->ApplyScreenLayout();
  EXPECT_TRUE(Find("window.stgylog.research")->IsVisible());
  Find("window.stgylog.research")->SetVisible(false);
  pages_->ApplyScreenLayout();
  EXPECT_FALSE(Find("window.stgylog.research")->IsVisible());
  Find("window.stgylog.research")->SetVisible(true);

  // In a window narrower than the normal layout needs (a 1366 screen, or a
  // 1600-pixel window on a wide one), the compact widths hold whatever the
  // setting says; resizing across the width lays the pages out again.
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  for (int width : {1366, 1600}) {
    SCOPED_TRACE(width);
    frame_->ResizeClient(width, 760);
    // 480 is the compact width of the code column, against 800 in the normal layout, although the
    // setting still asks for the normal one.
    EXPECT_EQ(Find("window.stgycode")->GetFixedWidth(), 480);
    EXPECT_EQ(lists->GetParent(), Find("bt.overview.panel"));
    EXPECT_FALSE(Find("label.index.sh.amount")->IsVisible());
  }
  // At 1920 the setting counts again. The escrow log goes back to its page, and its fixed height
  // returns to 0, which drops the compact 188.
  frame_->ResizeClient(1920, 1040);
  EXPECT_TRUE(Find("label.index.sh.amount")->IsVisible());
  EXPECT_EQ(lists->GetParent(), Find("bt.overview.panel"));
  EXPECT_EQ(escrow_log->GetParent(), Find("te.page"));
  EXPECT_EQ(escrow_log->GetFixedHeight(), 0);
  frame_->SwitchStrategyPage(kPageLive);
  EXPECT_TRUE(Find("lt.news.panel")->IsVisible());
}

// The compact widths of the watch pages' list windows are minimums: in a
// narrow window the list window takes what the quote column leaves, so the
// page reaches the window's right edge instead of ending in a blank band.
TEST_F(ScreenLayoutTest, TheWatchPagesFillANarrowWindow) {
  Open();
  frame_->SwitchTopPage(kTopPageZndp);
  auto* tabs = dynamic_cast<zov::uikit::CTabLayoutUI*>(Find("tablayout.zndp.menu"));
  ASSERT_NE(tabs, nullptr);
  // Each row pairs a page with its list window and the least width that window may have when the
  // client area is narrow.
  struct Page {
    const char* page;
    const char* list_window;
    int minimum;
  } pages[] = {{"zndp.page.stocks", "window.zndp.stocks", 720},
               {"zndp.page.stocks.hk", "window.zndp.stocks.hk", 520},
               {"zndp.page.futures", "window.zndp.futures", 520}};
  for (int width : {1366, 1600}) {
    frame_->ResizeClient(width, 760);
    for (const Page& page : pages) {
      SCOPED_TRACE(::testing::Message() << width << " " << page.page);
      auto* container = dynamic_cast<zov::uikit::CContainerUI*>(Find(page.page));
      ASSERT_NE(container, nullptr);
      ASSERT_TRUE(tabs->SelectItem(container));
      // Positions are worked out by the layout pass, so it has to run after the page is selected
      // and before any GetPos().
      frame_->paint_manager().UpdateLayout();
      CControlUI* last = nullptr;
      for (int i = 0; i < container->GetCount(); ++i) {
        // Hidden children take no part in the layout, so the page's right edge is compared with
        // the last child that is visible.
        if (container->GetItemAt(i)->IsVisible()) last = container->GetItemAt(i);
      }
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->GetPos().right, container->GetPos().right) << last->GetName() << " ends short";
      EXPECT_GE(Find(page.list_window)->GetPos().Width(), page.minimum);
    }
  }
  // The normal layout keeps its fixed widths.
  frame_->ResizeClient(1920, 1040);
  // The wide window brings back the fixed 1300 and clears the minimum that the compact layout had
  // set.
  EXPECT_EQ(Find("window.zndp.stocks")->GetFixedWidth(), 1300);
  EXPECT_EQ(Find("window.zndp.stocks")->GetMinWidth(), 0);
}

// The backtest column's sections fold to their headers; an open K-line
// section keeps 360 pixels, taken from the equity chart, then the metrics.
TEST_F(ScreenLayoutTest, BacktestSectionsFoldAndShareTheColumn) {
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  // The page's own sections: metrics, equity chart and K-line in the chart group.
  auto* group = dynamic_cast<CContainerUI*>(Find("bt.chart.group"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), Find("bt.overview.panel"));
  // The three sections must share one parent, because the height one of them gives up goes to the
  // others in the same group.
  for (const char* name : {"bt.metrics.section", "bt.equity.panel", "bt.kline.section"}) {
    ASSERT_NE(Find(name), nullptr) << name;
    EXPECT_EQ(Find(name)->GetParent(), group) << name;
  }
  ASSERT_NE(dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.backtest")), nullptr);

  // Normal layout, a short column: the equity chart gives up to its header
  // and an 80-pixel plot, then the metrics (all 11 rows open) to their header
  // and six rows, whole rows only; the K-line section gives way from its 360
  // for the rest, to 200.
  group->SetPos(RECT{0, 0, 800, 500});
  pages_->backtest().ApplyBacktestSections(false);
  ASSERT_TRUE(group->IsVisible());
  // At 500 pixels each section is at its floor: 200 for the K-line, 110 for the equity chart and
  // 210 for the metrics. Together that is 520, more than the column has, and still none of them is
  // squeezed further. The K-line has no fixed height, so it can take what is left over in a taller
  // column.
  EXPECT_EQ(Find("bt.kline.section")->GetMinHeight(), 200);
  EXPECT_EQ(Find("bt.kline.section")->GetFixedHeight(), 0);
  EXPECT_EQ(Find("bt.equity.panel")->GetFixedHeight(), 30 + 80);
  EXPECT_EQ(Find("bt.metrics.section")->GetFixedHeight(), 30 + 6 * 30);
  group->SetPos(RECT{0, 0, 800, 720});
  pages_->backtest().ApplyBacktestSections(false);
  // At 720 the K-line gets its full 360 and the equity chart stays at 110, which leaves 250 for
  // the metrics. A header and seven rows take 240 of it; an eighth row would need 270, and half
  // rows are not shown.
  EXPECT_EQ(Find("bt.kline.section")->GetMinHeight(), 360);
  EXPECT_EQ(Find("bt.equity.panel")->GetFixedHeight(), 30 + 80);
  EXPECT_EQ(Find("bt.metrics.section")->GetFixedHeight(), 30 + 7 * 30);
  group->SetPos(RECT{0, 0, 800, 1000});
  pages_->backtest().ApplyBacktestSections(false);
  // At 1000 all of them fit in full: 360 for the K-line, 180 for the chart and 360 for the
  // metrics, 900 together.
  EXPECT_EQ(Find("bt.equity.panel")->GetFixedHeight(), 180);
  EXPECT_EQ(Find("bt.metrics.section")->GetFixedHeight(), 30 + 11 * 30) << "every row with room for them";
  EXPECT_TRUE(Find("strategy.plchart.backtest")->IsVisible());

  // K-line and equity folded, metrics open: the metrics take the rest.
  pages_->Backtest().LayoutBacktestPanels("bt.equity.panel", "strategy.plchart.backtest", "bt.equity.toggle",
                                          false, 180, 30);
  // The arguments name the section, its body and its toggle, then give the open state, the height
  // when open and the height of the header. An open height of 0 means the section has no size of
  // its own and fills the space.
  pages_->Backtest().LayoutBacktestPanels("bt.kline.section", "bt.kline.body", "bt.kline.toggle", false, 0,
                                          40);
  // The folded K-line section ends at 42, 2 more than the header height passed in. The maximum is
  // set too, so a section that otherwise grows cannot spread while folded.
  EXPECT_EQ(Find("bt.kline.section")->GetFixedHeight(), 42);
  EXPECT_EQ(Find("bt.kline.section")->GetMaxHeight(), 42);
  EXPECT_EQ(Find("bt.equity.panel")->GetFixedHeight(), 30);
  // With the other two folded, the metrics lose their fixed height and take the rest of the
  // column; otherwise a blank area would be left below them.
  EXPECT_EQ(Find("bt.metrics.section")->GetFixedHeight(), 0);
  EXPECT_NE(dynamic_cast<CButtonUI*>(Find("bt.kline.toggle"))->GetNormalImage().find("fold_down"),
            std::string::npos);

  // All three folded: the group shrinks to its headers.
  pages_->Backtest().LayoutBacktestPanels("bt.metrics.section", "bt.overview.metrics", "bt.metrics.toggle",
                                          false, 360, 30);
  EXPECT_EQ(Find("bt.metrics.section")->GetFixedHeight(), 30);
  // With nothing open to fill the space, the group is as high as its headers, 30 + 30 + 42 = 102.
  EXPECT_EQ(group->GetFixedHeight(), 30 + 30 + 42);

  // The compact layout folds the equity chart and the three list sections.
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "1";
  pages_->ApplyScreenLayout();
  // A change of layout sets its own folds over the ones made by hand: the metrics and the K-line
  // had been folded just above and are open again here.
  EXPECT_TRUE(Find("bt.overview.metrics")->IsVisible());
  EXPECT_FALSE(Find("strategy.plchart.backtest")->IsVisible());
  EXPECT_TRUE(Find("bt.kline.body")->IsVisible());
  EXPECT_FALSE(Find("list_orders.backtest")->IsVisible());
  // The three lists are folded to headers of 30 each, which makes 90.
  EXPECT_EQ(Find("bt.trade.lists.panel")->GetFixedHeight(), 90);
}

// No sequence of folds and page switches squeezes an open section below its
// header and rows: 平仓 opened, 模拟交易 and back, then 收益曲线 opened.
TEST_F(ScreenLayoutTest, FoldsAndPageSwitchesNeverCollapseTheOverview) {
  Open();
  // At this width the compact layout is in force, with the equity chart and the trade lists
  // folded, so the two toggles below open their sections.
  frame_->ResizeClient(1366, 728);
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  // A layout pass follows each step, because a fold divides the heights the pass before it
  // measured. A wrong height left by one step would show up in the next.
  frame_->paint_manager().UpdateLayout();
  pages_->backtest().ToggleBacktestSection("bt.close.toggle");
  frame_->paint_manager().UpdateLayout();
  frame_->SwitchStrategyPage(kPagePaper);
  frame_->paint_manager().UpdateLayout();
  frame_->SwitchStrategyPage(kPageBacktest);
  frame_->paint_manager().UpdateLayout();
  pages_->backtest().ToggleBacktestSection("bt.equity.toggle");
  frame_->paint_manager().UpdateLayout();
  ASSERT_TRUE(Find("bt.overview.metrics")->IsVisible());
  // The least heights allowed are a header and two rows for the metrics, 90 pixels, and two rows
  // for the list inside them, 60.
  EXPECT_GE(Find("bt.metrics.section")->GetPos().Height(), 30 + 2 * 30);
  EXPECT_GE(Find("list_left.backtest")->GetPos().Height(), 2 * 30);
  EXPECT_GE(Find("strategy.plchart.backtest")->GetPos().Height(), 60);
  EXPECT_GE(Find("bt.kline.section")->GetPos().Height(), 200) << "the K-line gives way to its floor only";
  EXPECT_GE(Find("list_closeposition.backtest")->GetPos().Height(), 60);
}

// At the common screen sizes the backtest page shows its report, its code
// and its log: each report list at least one row, the editor 15 lines of
// 18 pixels, the log (also in a narrow window) a band of rows, and the
// trade lists name their columns.
TEST_F(ScreenLayoutTest, TheBacktestPageShowsReportCodeAndLogAtEachSize) {
  settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  struct Size {
    int width;
    int height;
  } sizes[] = {{1366, 728}, {1600, 860}, {1920, 1040}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    frame_->ResizeClient(size.width, size.height);
    frame_->paint_manager().UpdateLayout();
    // Windows narrower than 1900 use the compact division, so 1366 and 1600 pass true and 1920
    // passes false. The layout runs before this call to give the sections their real height, and
    // again after it to apply the new division.
    pages_->backtest().ApplyBacktestSections(size.width < 1900);
    frame_->paint_manager().UpdateLayout();
    for (const char* list : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      ASSERT_NE(Find(list), nullptr) << list;
      EXPECT_TRUE(Find(list)->IsVisible()) << list;
      EXPECT_GE(Find(list)->GetPos().Height(), 20) << list;
    }
    ASSERT_NE(Find("pyeditor.backtest"), nullptr);
    // 15 lines of 18 pixels make 270.
    EXPECT_GE(Find("pyeditor.backtest")->GetPos().Height(), 15 * 18);
    EXPECT_GE(Find("pyeditor.backtest")->GetPos().Width(), 400);
    ASSERT_NE(Find("bt.stgylog.wrapper"), nullptr);
    EXPECT_TRUE(Find("bt.stgylog.wrapper")->IsVisible());
    EXPECT_GE(Find("bt.stgylog.wrapper")->GetPos().Height(), 100);
    EXPECT_GE(Find("bt.kline.body")->GetPos().Height(), 200);
    for (const char* list :
         {"list_positions.backtest", "list_orders.backtest", "list_closeposition.backtest"}) {
      auto* trade_list = dynamic_cast<zov::uikit::CListUI*>(Find(list));
      ASSERT_NE(trade_list, nullptr) << list;
      ASSERT_NE(trade_list->GetHeader(), nullptr) << list;
      EXPECT_GT(trade_list->GetHeader()->GetCount(), 5) << list;
    }
  }
  // A resize while another page is on screen keeps the K-line open.
  frame_->SwitchTopPage(kTopPageZndp);
  frame_->ResizeClient(1600, 860);
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageBacktest);
  frame_->paint_manager().UpdateLayout();
  EXPECT_TRUE(Find("bt.kline.body")->IsVisible());
  EXPECT_GE(Find("bt.kline.body")->GetPos().Height(), 200);
}

// Wide text: 11 pixels a code point, wider than the layout's own widths allow.
class WideTextMeasurer final : public zov::canvas::ITextMeasurer {
 public:
  // The width depends on the number of characters alone, not on the font, which makes expected
  // widths easy to work out: \"9999万\" has 5 characters and is 55 pixels wide.
  float Advance(const zov::canvas::FontSpec&, std::string_view text) override {
    return 11.0f * static_cast<float>(CodePoints(text));
  }
  zov::canvas::RectF InkBounds(const zov::canvas::FontSpec& font, std::string_view text) override {
    if (text.empty()) return {};
    // The box is relative to the baseline: 0.8 of the font size above it, hence negative, and 0.2
    // below. The metrics use the same shares, so both describe one line of text.
    return {0, -0.8f * font.size_px, Advance(font, text), 0.2f * font.size_px};
  }
  zov::canvas::FontMetrics Metrics(const zov::canvas::FontSpec& font) override {
    return {0.8f * font.size_px, 0.2f * font.size_px, 1.2f * font.size_px};
  }

 private:
  static size_t CodePoints(std::string_view s) {
    size_t n = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, and these are not
    // counted. \"9999万\" is 7 bytes long and counts as 5. Reading the bytes as unsigned keeps the
    // mask clear of sign extension.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
  }
};

// The status bar's turnover figures take the width their text measures and
// keep 4 pixels before the next index's name.
TEST_F(ScreenLayoutTest, StatusBarAmountsTakeTheirMeasuredWidth) {
  Open();
  // The measurer is a local object and the window is given its address. The window outlives this
  // function, so the pointer is set back to null at the end.
  WideTextMeasurer wide;
  frame_->paint_manager().SetTextMeasurer(&wide);
  frame_->ResizeClient(1920, 1040);
  for (const char* name : {"label.index.sh.amount", "label.index.sz.amount", "label.index.hs.amount",
                           "label.index.cy.amount", "label.index.kc.amount"}) {
    // The texts are set after the measurer is in place, and the layout pass below then gives each
    // label its width.
    Find(name)->SetText("9999万");
  }
  frame_->paint_manager().UpdateLayout();
  auto* bar = dynamic_cast<CContainerUI*>(Find("main.statusbar"));
  ASSERT_NE(bar, nullptr);
  for (const char* name : {"label.index.sh.amount", "label.index.sz.amount", "label.index.hs.amount",
                           "label.index.cy.amount", "label.index.kc.amount"}) {
    SCOPED_TRACE(name);
    CControlUI* amount = Find(name);
    ASSERT_TRUE(amount->IsVisible());
    const RECT pos = amount->GetPos();
    EXPECT_GE(pos.right - pos.left, 55);
    CControlUI* next = bar->GetItemAt(bar->GetItemIndex(amount) + 1);
    ASSERT_NE(next, nullptr);
    // The gap is counted from the end of the text, 55 pixels after the label's left edge, not from
    // the label's right edge. A label that is wide enough but stands too close to its neighbour
    // fails here.
    EXPECT_GE(next->GetPos().left - (pos.left + 55), 4) << next->GetName();
  }
  frame_->paint_manager().SetTextMeasurer(nullptr);
}

// What a user sees at the common screen sizes, through the pages' own
// width code: no control overlaps a sibling or lies outside its parent, no
// text is cut without "…", on any top or strategy page, maximised or in a
// 1600-pixel window on a wide screen (the fixture's screen is 1920 wide).
// The investors the escrow page lists, as the strategy centre returns them.
class FixedEscrowServices final : public IEscrowServices {
 public:
  explicit FixedEscrowServices(std::vector<TradeInvestorPtr> investors) : investors_(std::move(investors)) {}
  // The given list is replaced, not added to, so filling the page again does not double the rows.
  // The other calls refuse or do nothing, which keeps the page from starting or stopping a
  // gateway.
  void QueryTradeInvestorList(int, std::vector<TradeInvestorPtr>& list) override { list = investors_; }
  bool DeleteTradeInvestor(int, int, std::string&) override { return false; }
  bool StartLocalGateway(const T_TradeInvestor&, std::string&) override { return false; }
  void StopLocalGatewayAsync(const T_TradeInvestor&, bool) override {}

 private:
  std::vector<TradeInvestorPtr> investors_;
};

// Fills the pages with long texts, then has the checker visit the screens at three sizes in both
// layouts. Short sample texts would hide the very problems it looks for, such as cut captions and
// overlapping neighbours.
TEST_F(ScreenLayoutTest, EveryScreenFitsAtTheCommonSizes) {
  // Texts as long as the sandbox's demo data has them: a backtest named with
  // its index, four-character hot topics side by side, long AppIDs.
  auto backtest = testing::MakeStrategy(61, kRunBacktest);
  backtest->name = "演示回测 沪深300";
  AddToContext(backtest);
  auto research = testing::MakeStrategy(64, kRunResearch);
  research->name = "演示研究 中证500指数增强";
  AddToContext(research);
  AddToContext(testing::MakeStrategy(62, kRunPaperTrading, 0, 1));
  AddToContext(testing::MakeStrategy(63, kRunLiveTrading, 17, 1));
  auto reference = std::make_shared<ReferenceData>();
  int32_t plate_id = 0;
  for (const char* topic : {"新能源车", "人工智能", "半导体", "医药创新", "白酒"}) {
    stPlateData plate;
    plate.plate_id = ++plate_id;
    plate.plate_name = topic;
    // Each topic goes into the map and into the ordered id list, so an id in the list can be
    // resolved to its name. The ids run from 1 to 5.
    reference->hotPlateMap[plate.plate_id] = plate;
    reference->hotspotPlateIdList.push_back(plate.plate_id);
  }
  PublishReferenceData(reference);
  std::vector<TradeInvestorPtr> investors;
  for (const char* app_id : {"quorvel_ctp_demo", "quorvel_sp_demo"}) {
    auto investor = std::make_shared<T_TradeInvestor>();
    // The id comes from the number of investors already in the list, before this one is added, so
    // the two get 71 and 72.
    investor->investor_id = static_cast<int32_t>(investors.size()) + 71;
    investor->broker_id = "9999";
    investor->broker_name = "模拟期货有限责任公司";
    investor->trade_account = "880000000001";
    investor->app_id = app_id;
    investor->app_name = "quorvel_terminal_demo";
    investor->gateway = "ctp";
    investor->remote_local = "remote";
    investors.push_back(investor);
  }
  // The program's market watch, which lays out the period toolbars.
  make_market_ = [](quorvel::mainframe::CMainFrame& window) {
    // The market watch is made by a factory that is given the window, because each Open() below
    // builds a new window that needs its own.
    return std::make_unique<quorvel::market::MarketWatchController>(window);
  };
  for (const char* layout : {"0", "1"}) {
    settings_.values[quorvel::app::kSettingScreenLayoutMode] = layout;
    Open();
    // Each new window has new pages, so the services are set again in both rounds. They get a copy
    // of the investors, and the second round has the full list as well. The list is filled
    // afterwards, because it asks these services.
    pages_->escrow().SetEscrowServices(std::make_unique<FixedEscrowServices>(investors));
    pages_->Escrow().FillTradeEscrowList();
    for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 900}, std::pair{1920, 1080}}) {
      frame_->ResizeClient(width, height);
      const std::vector<ScreenCheck> screens = CheckMainWindowScreens(*frame_);
      // Without a lower limit on the number of screens, a checker that visited nothing would pass
      // with no problems found.
      EXPECT_GE(screens.size(), 14u);
      for (const ScreenCheck& screen : screens) {
        SCOPED_TRACE(::testing::Message()
                     << "layout " << layout << " " << width << "x" << height << " " << screen.name);
        EXPECT_TRUE(screen.problems.empty()) << zov::uikit::FormatLayoutProblems(screen.problems);
      }
    }
    frame_.reset();
  }
  // The reference data is shared by the whole process and is withdrawn after the last window is
  // gone.
  PublishReferenceData(nullptr);
}

// The screens the checker records show the menus as a person who went
// there sees them: the top menu's option and, on the strategy page, the
// strategy menu's option of the page shown are the selected ones.
TEST_F(ScreenLayoutTest, EachCheckedScreenShowsItsOwnMenuOptionSelected) {
  Open();
  frame_->ResizeClient(1366, 768);
  const std::pair<int, const char*> top_options[] = {{0, "top.menu.home"},
                                                     {1, "top.menu.news"},
                                                     {2, "top.menu.my"},
                                                     {3, "top.menu.market"},
                                                     {4, "top.menu.quantstocks"},
                                                     {5, "top.menu.zndp"},
                                                     {kTopPageStrategy, "top.menu.strategy"},
                                                     {kTopPageStockSelection, "top.menu.stockselection"}};
  const char* strategy_options[] = {"strategy.menu.research", "strategy.menu.backtest",
                                    "strategy.menu.papertrading", "strategy.menu.livetrading",
                                    "strategy.menu.tradeescrow"};
  int checked = 0;
  CheckMainWindowScreens(*frame_, [&](const ScreenCheck& screen) {
    SCOPED_TRACE(screen.name);
    // The page number is read from the screen's name, right after \"main.page\". Reading stops at
    // the first character that is not a digit, so a following \".strategy\" part does no harm. A
    // change to the names the checker gives has to be made here too.
    const int page = std::atoi(screen.name.c_str() + std::string("main.page").size());
    for (const auto& [top, name] : top_options) {
      auto* option = dynamic_cast<COptionUI*>(Find(name));
      // A failed assertion leaves this callback, not the whole test, so the remaining screens are
      // still visited.
      ASSERT_NE(option, nullptr) << name;
      if (top == page) {
        EXPECT_TRUE(option->IsSelected()) << name;
      }
    }
    const size_t sub = screen.name.find(".strategy");
    if (sub == std::string::npos) return;
    const int strategy_page = std::atoi(screen.name.c_str() + sub + std::string(".strategy").size());
    for (int i = 0; i < 5; ++i) {
      auto* option = dynamic_cast<COptionUI*>(Find(strategy_options[i]));
      ASSERT_NE(option, nullptr) << strategy_options[i];
      // The strategy menu is checked both ways: the option of the page shown is selected and the
      // other four are not.
      EXPECT_EQ(option->IsSelected(), i == strategy_page) << strategy_options[i];
    }
    ++checked;
  });
  // Each of the five strategy pages must have been seen once. This also catches a callback that is
  // never called, which would otherwise pass unnoticed.
  EXPECT_EQ(checked, 5);
}

// Each strategy page and the stock-selection page, in the three skins and
// both layouts, as PNG files beside the tests.
TEST_F(ScreenLayoutTest, RendersEveryPageInEverySkinAndLayout) {
  // The pictures go below the directory named by this variable, and without it the test stops at
  // once.
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  AddToContext(testing::MakeStrategy(51, kRunLiveTrading, 17, 1));
  AddToContext(testing::MakeStrategy(52, kRunLiveTrading));
  AddToContext(testing::MakeStrategy(53, kRunPaperTrading, 0, 1));
  for (int skin : {0, 1, 2}) {
    for (const char* layout : {"0", "1"}) {
      // The skin is selected before Open(), so the window is built in its colours.
      quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
      settings_.values[quorvel::app::kSettingScreenLayoutMode] = layout;
      Open();
      frame_->ResizeClient(1600, 900);
      for (int page = 0; page <= 5; ++page) {
        SCOPED_TRACE(::testing::Message() << "skin " << skin << " layout " << layout << " page " << page);
        // Numbers 0 to 4 are the strategy pages and 5 stands for the stock-selection page, which
        // is a top page and needs no strategy page chosen.
        if (page < 5) {
          frame_->SwitchTopPage(kTopPageStrategy);
          frame_->SwitchStrategyPage(page);
        } else {
          frame_->SwitchTopPage(kTopPageStockSelection);
        }
        const std::string path = std::string(bin) + "/tests/pages_skin" + std::to_string(skin) + "_layout" +
                                 layout + "_page" + std::to_string(page) + ".png";
        ASSERT_TRUE(RenderToPng(frame_->GetHWND(), path).ok());
        // The pictures are there to be looked at and are not compared with a stored copy. The size
        // check catches an empty or broken file.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
      }
      frame_.reset();
    }
  }
  // Later tests expect the first skin, so the shared palette goes back to it.
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

TEST_F(ScreenLayoutTest, FoldButtonsAndLogToolbarsFollowTheSkin) {
  Open();
  CHorizontalLayoutUI dark_parent;
  auto* fold = new CButtonUI();
  // The button needs a parent before it is styled, because the picture is chosen by the background
  // it stands on: the dark variant here, and the light one once the parent gets a light
  // background.
  dark_parent.Add(fold);
  pages_->theme().StyleFoldButton(fold, true);
  EXPECT_EQ(fold->GetNormalImage(), "file='fold_up_dark.png'");
  EXPECT_EQ(fold->GetFixedWidth(), 22);
  dark_parent.SetBkColor(0xFFF8F4EE);
  pages_->theme().StyleFoldButton(fold, false, true);
  // The first flag chose the upward arrow above; with it off and the second one on, the arrow
  // points right.
  EXPECT_EQ(fold->GetNormalImage(), "file='fold_right_light.png'");

  CButtonUI lot;
  StyleLotCloseButton(&lot);
  EXPECT_EQ(lot.GetBkColor(), 0xFF2F2023u);
  auto* clear = dynamic_cast<CButtonUI*>(Find("lt.stgylog.clear"));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->GetBkColor(), 0xFF3D2E2Eu);
  quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette());
  // Selecting a palette does not repaint controls that already exist; running the wiring again
  // does, and the log toolbar then shows the light colours.
  pages_->PageFrame().InitPageWiring();
  EXPECT_EQ(clear->GetBkColor(), 0xFFFFEBEEu);
  EXPECT_EQ(Find("label.stgylog.livetrading")->GetBkColor(), 0xFFF8F4EEu);
  // This button is not part of the window, so the wiring does not reach it and it has to be styled
  // again by hand.
  StyleLotCloseButton(&lot);
  EXPECT_EQ(lot.GetBkColor(), 0xFFFFF1F0u);
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

TEST_F(ScreenLayoutTest, InvestorTooltipShowsTheInvestorBelowTheBadge) {
  AddInvestor(17, "qmt", "");
  const InvestorTooltipTexts texts = GetInvestorTooltipTexts(17);
  EXPECT_EQ(texts.investor, "17");
  // The gateway is stored as \"qmt\" and shown in capitals. An empty account stays empty in the
  // texts, and the window turns it into \"--\". An unknown investor gives empty texts, not an
  // error.
  EXPECT_EQ(texts.channel, "QMT");
  EXPECT_EQ(texts.account, "");
  EXPECT_EQ(GetInvestorTooltipTexts(99).broker, "");
  Open();
  ShowInvestorTooltip({100, 200}, texts);
  auto& tooltip = quorvel::mainframe::GetInvestorTooltipWnd();
  ASSERT_TRUE(IsWindow(tooltip.GetHWND()));
  EXPECT_EQ(tooltip.GetPaintManager().FindControl("tip_channel")->GetText(), "QMT");
  EXPECT_EQ(tooltip.GetPaintManager().FindControl("tip_account")->GetText(), "--");
  // The tooltip is one shared window that does not belong to the frame, so it is taken down here
  // and does not reach the next test.
  tooltip.Hide();
  tooltip.DestroyWindow();
}

// The live universe's mode options with the program's market watch beside the
// pages: the one click handler sets the page's mode and width, then the
// market watch's mode, which empties and loads its lists.
TEST_F(ScreenLayoutTest, UniverseModeOptionsReachThePagesAndTheMarketWatch) {
  // The factory has to be set before Open(), which builds the window together with its market
  // watch.
  make_market_ = [](quorvel::mainframe::CMainFrame& window) {
    return std::make_unique<quorvel::market::MarketWatchController>(window);
  };
  Open();
  frame_->ResizeClient(1920, 1080);
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  CControlUI* universe = Find("strategy_universe");
  ASSERT_NE(universe, nullptr);
  // The starting width is kept for comparison, so the test does not depend on the exact numbers:
  // the other mode must be wider, and going back must give the same width again.
  const int pool_width = universe->GetFixedWidth();
  auto& market = *frame_->state().market;
  pages_->Trading().EditStockPool("lt.universe.mode.zndp");
  EXPECT_EQ(pages_->page_state().live_universe_mode, 1);
  // Page and market watch each hold a mode of their own, and one command has to change both. If
  // they differed, the panel would have the width of one mode and the lists of the other.
  EXPECT_TRUE(market.LiveUniverseInZndpMode());
  EXPECT_GT(universe->GetFixedWidth(), pool_width);
  pages_->Trading().EditStockPool("lt.universe.mode.pool");
  EXPECT_EQ(pages_->page_state().live_universe_mode, 0);
  EXPECT_FALSE(market.LiveUniverseInZndpMode());
  EXPECT_EQ(universe->GetFixedWidth(), pool_width);
}

TEST_F(ScreenLayoutTest, PanelTogglesFlipRememberAndRestyle) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  CControlUI* code = Find("window.stgycode.livetrading");
  ASSERT_NE(code, nullptr);
  EXPECT_FALSE(code->IsVisible());  // the live code panel starts hidden
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.toolbar.code"));
  EXPECT_TRUE(code->IsVisible());
  {
    auto context = T_UserContext::Instance();
    // The context is shared, so the flag is read under its mutex. The block ends the lock before
    // the next click runs page code.
    std::lock_guard lock(context->mutex);
    EXPECT_TRUE(context->livetrading_code_visible);
  }
  const PagePalette palette = CurrentPagePalette();
  EXPECT_EQ(dynamic_cast<CButtonUI*>(Find("lt.toolbar.code"))->GetBorderColor(), palette.AccentColor);
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.switch.log"));
  // The log starts visible, so the first click stores \"0\" and the second \"1\". After the second
  // click the switch is in the accent colour, which marks a panel that is open.
  EXPECT_EQ(settings_.values[quorvel::app::kSettingLiveTradingStgyLogVisible], "0");
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.switch.log"));
  EXPECT_EQ(settings_.values[quorvel::app::kSettingLiveTradingStgyLogVisible], "1");
  EXPECT_EQ(dynamic_cast<CButtonUI*>(Find("lt.switch.log"))->GetTextColor(), palette.AccentColor);
  // Space flips the position panel of the live page.
  CControlUI* position = Find("strategy_position");
  ASSERT_NE(position, nullptr);
  // The starting state is read, not assumed: Space has to turn it round and the second key has to
  // bring it back.
  const bool before = position->IsVisible();
  host_.KeyDown(frame_->GetHWND(), VK_SPACE);
  EXPECT_NE(position->IsVisible(), before);
  host_.KeyDown(frame_->GetHWND(), 'B', true);
  EXPECT_EQ(position->IsVisible(), before);
  // A refresh of a page not shown changes nothing.
  auto* research_log = dynamic_cast<CButtonUI*>(Find("rs.switch.log"));
  if (research_log != nullptr) {
    const ARGB colour = research_log->GetTextColor();
    pages_->RefreshResearchPanelToggles();
    // The research page is not on screen, so a refresh of its switches must leave their colours
    // alone.
    EXPECT_EQ(research_log->GetTextColor(), colour);
  }
}

// The live toolbar's icon-only switches say on hover which panel they show,
// in the detached live window's words.
TEST_F(ScreenLayoutTest, LiveSwitchesNameTheirPanelsInTheirTips) {
  Open();
  const std::pair<const char*, const char*> rows[] = {{"lt.switch.code", "代码"},
                                                      {"lt.switch.log", "日志"},
                                                      {"lt.switch.quotelist", "标的"},
                                                      {"lt.switch.position", "持仓"},
                                                      {"lt.switch.quote", "盘口"}};
  for (const auto& [name, tip] : rows) {
    SCOPED_TRACE(name);
    CControlUI* button = Find(name);
    ASSERT_NE(button, nullptr);
    // The button has no text of its own, so the tip is the one place where the user can read what
    // it does.
    EXPECT_EQ(button->GetText(), "");
    EXPECT_EQ(button->HoverText(), tip);
  }
}

TEST_F(ScreenLayoutTest, StylersFollowTheSkin) {
  struct Case {
    int skin;
    uint32_t accent;
    uint32_t panel;
  } cases[] = {{0, 0xFFF85E1C, 0xFF262626}, {1, 0xFF4DA3FF, 0xFF1B2330}, {2, 0xFFF57616, 0xFFF8F4EE}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.skin);
    // The palette is chosen first, and every round opens a new window, so the colours read below
    // come from building the pages and not from repainting them.
    quorvel::app::SelectThemePalette(row.skin, quorvel::app::CurrentThemePalette());
    Open();
    auto* option = dynamic_cast<COptionUI*>(Find("strategy.menu.livetrading"));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetBkColor(), row.panel);
    EXPECT_EQ(Find("livetrading.strategy")->GetBkColor(), row.panel);
    auto* list = dynamic_cast<CListUI*>(Find("list_positions.backtest"));
    ASSERT_NE(list, nullptr);
    // A selected row uses the hover fill of the skin.
    EXPECT_EQ(list->GetListInfo()->dwSelectedBkColor, CurrentPagePalette().HoverBackground);
    // A universe button: light fill on the light skin, the control fill on the dark ones.
    auto* add = dynamic_cast<CButtonUI*>(Find("lt.universe.add"));
    ASSERT_NE(add, nullptr);
    pages_->theme().ApplyListTheme();
    const PagePalette palette = CurrentPagePalette();
    // The light skin has a fill of its own here and lightens to the hover colour under the mouse;
    // the dark skins take the control fill and go to the pressed colour.
    EXPECT_EQ(add->GetBkColor(), row.skin == 2 ? 0xFFF7F7F7 : palette.ControlBackground);
    EXPECT_EQ(add->GetHotBkColor(), row.skin == 2 ? palette.HoverBackground : palette.PressedBackground);
    EXPECT_EQ(add->GetBorderColor(), palette.ControlBorder);
    EXPECT_EQ(add->GetTextColor(), palette.TextColor);
    // The paper and live trade lists' captions in the skin's header colour,
    // readable on the header.
    for (const char* name :
         {"list_positions.papertrading", "list_orders.papertrading", "list_positions", "list_orders"}) {
      SCOPED_TRACE(name);
      auto* trade_list = dynamic_cast<CListUI*>(Find(name));
      ASSERT_NE(trade_list, nullptr);
      CListHeaderUI* header = trade_list->GetHeader();
      ASSERT_NE(header, nullptr);
      ASSERT_GT(header->GetCount(), 0);
      for (int index = 0; index < header->GetCount(); ++index) {
        auto* caption = dynamic_cast<CListHeaderItemUI*>(header->GetItemAt(index));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->GetTextColor(), palette.HeaderTextColor);
        // The colour set on a caption and the colour it is painted with are asked for separately.
        // The painted one counts for the reader, so it is the one measured against the header's
        // background.
        EXPECT_GE(zov::uikit::ContrastRatio(caption->PaintedTextColor(), palette.HeaderBackground),
                  zov::uikit::kMinTextContrast);
      }
    }
    frame_.reset();
  }
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

TEST_F(ScreenLayoutTest, CodeToolbarsTakeTheButtonAccent) {
  Open();
  auto* save = dynamic_cast<CButtonUI*>(Find("rs.save.code"));
  auto* copy = dynamic_cast<CButtonUI*>(Find("rs.copy.code"));
  auto* run = dynamic_cast<CButtonUI*>(Find("rs.build.code"));
  ASSERT_NE(save, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(save->GetTextColor(), 0xFF5AADFFu);  // the black skin's accent is replaced for buttons
  // These are the primary button colours of the black skin, the same values the palette test
  // expects from PrimaryButtonColor and PrimaryButtonHotColor. The copy button is a secondary
  // command and keeps the plain secondary text colour.
  EXPECT_EQ(run->GetBkColor(), 0xFF2D72B9u);
  EXPECT_EQ(run->GetHotBkColor(), 0xFF4E79A6u);
  EXPECT_EQ(copy->GetTextColor(), CurrentPagePalette().SecondaryTextColor);
}

}  // namespace
}  // namespace quorvel::pages
