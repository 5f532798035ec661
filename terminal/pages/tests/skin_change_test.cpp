// The program's main window, logged in and headless, taking another skin
// from the skin popup: every chart's toolbars follow the new palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/task_records.h"
#include "mainframe_test_support.h"
#include "market/market_watch_controller.h"
#include "net/user_context.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/logs/strategy_log_page_controller.h"
#include "pages_test_support.h"
#include "test_stores.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;
using quorvel::mainframe::CMainFrame;

constexpr const char* kPeriodButtons[] = {
    "fsbtn",  "min1btn", "min3btn",  "min5btn", "min15btn", "min30btn", "min60btn", "min120btn",
    "daybtn", "weekbtn", "monthbtn", "sec5btn", "sec15btn", "sec30btn", "msmbtn",   "mzqbtn"};

bool IsPeriodButton(const std::string& name) {
  for (const char* period : kPeriodButtons) {
    if (name == period) return true;
  }
  return name.rfind("mzqbtn", 0) == 0 && name.size() > 6 &&
         name.find_first_not_of("0123456789", 6) == std::string::npos;
}

class SkinChangeTest : public quorvel::mainframe::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    quorvel::mainframe::testing::ResetUserContext();
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->user_id = 7;
      context->user_name = "13800138000";
    }
    settings_.values = {{7, "5"}};  // the market watch, with its chart grid
  }
  void TearDown() override {
    window_.reset();
    host_.Pump();
    quorvel::mainframe::testing::ResetUserContext();
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
    HeadlessTest::TearDown();
  }
  CMainFrame& Open() {
    window_ = quorvel::mainframe::MakeProgramMainWindow(
        [](CMainFrame& frame) { return MakeStrategyPagesController(frame); },
        [this](quorvel::mainframe::MainFrameOptions& options) {
          options.settings = &settings_;
          options.clock = &clock_;
          options.push = nullptr;
          options.services = {};
          options.make_market = [](CMainFrame& frame) {
            return std::make_unique<quorvel::market::MarketWatchController>(frame);
          };
        });
    EXPECT_TRUE(window_->CreateMainWindow("Quorvel量化交易终端"));
    auto* frame = dynamic_cast<CMainFrame*>(CWindowWnd::FromHandle(window_->GetHWND()));
    EXPECT_NE(frame, nullptr);
    frame->ResizeClient(1600, 900);
    return *frame;
  }
  // Clicks the title bar's skin button, then the popup's entry.
  bool PickSkin(CMainFrame& frame, const char* entry) {
    if (!ClickControl(frame.paint_manager(), "skinbtn")) return false;
    host_.Pump();
    for (CPaintManagerUI* manager : CPaintManagerUI::GetPaintManagers()) {
      if (manager->FindControl(entry) == nullptr) continue;
      const bool clicked = ClickControl(*manager, entry);
      host_.Pump();
      return clicked;
    }
    return false;
  }

  // Closes an open skin popup the way a user does: by choosing the skin shown.
  void ClosePopups(CMainFrame& frame) {
    const char* entries[] = {"skin.theme.black", "skin.theme.blue", "skin.theme.white"};
    for (CPaintManagerUI* manager : CPaintManagerUI::GetPaintManagers()) {
      if (manager != &frame.paint_manager() && manager->FindControl(entries[0]) != nullptr)
        ClickControl(*manager, entries[quorvel::app::CurrentThemeIndex() == quorvel::app::kThemeWhite  ? 2
                                       : quorvel::app::CurrentThemeIndex() == quorvel::app::kThemeBlue ? 1
                                                                                                       : 0]);
    }
    host_.Pump();
  }

  quorvel::app::testing::MemorySettingsStore settings_;
  std::unique_ptr<quorvel::app::IMainWindow> window_;
};

// What the walk found in the window's toolbars, and what of it was off.
struct ToolbarCensus {
  int indicator_buttons = 0;
  int page_indicator_buttons = 0;  // the market pages' own toolbars
  int period_buttons = 0;
  int labels = 0;
  std::vector<std::string> wrong;
};

ToolbarCensus TakeCensus(CMainFrame& frame, const quorvel::app::ThemePalette& p) {
  ToolbarCensus census;
  auto check = [&](CControlUI* control, const char* what, uint32_t got, uint32_t want) {
    if (got != want) {
      char line[160];
      std::snprintf(line, sizeof line, "%s %s: %08X, not %08X", control->GetName().c_str(), what, got, want);
      census.wrong.emplace_back(line);
    }
  };
  CControlUI* root = frame.paint_manager().FindControl("main.root");
  quorvel::mainframe::WalkControlTree(root, [&](CControlUI* c) {
    const std::string& name = c->GetName();
    auto* option = dynamic_cast<COptionUI*>(c);
    if (name.rfind("ibtn.", 0) == 0 && option != nullptr) {
      ++census.indicator_buttons;
      check(c, "text", option->GetTextColor(), p.secondaryText);
      check(c, "background", option->GetBkColor(), p.contentBackground);
      // The accent, deepened until the white text on it reads.
      check(c, "selected background", option->GetSelectedBkColor(),
            quorvel::app::DeepenToContrast(p.accent, 0xFFFFFFFF));
      check(c, "toolbar", c->GetParent()->GetBkColor(), p.panelBackground);
    } else if (IsPeriodButton(name)) {
      ++census.period_buttons;
      if (auto* button = dynamic_cast<CButtonUI*>(c))
        check(c, "text", button->GetTextColor(), p.secondaryText);
      check(c, "row", c->GetParent()->GetBkColor(), p.panelBackground);
    } else if (name.rfind("btn.", 0) == 0 && option != nullptr &&
               c->GetParent()->GetName().rfind("indicator_toolbar", 0) == 0) {
      ++census.page_indicator_buttons;
      check(c, "text", option->GetTextColor(), p.secondaryText);
      check(c, "background", option->GetBkColor(), p.contentBackground);
    } else if (name.rfind("indicator_toolbar", 0) == 0 || name.rfind("klinechartsview.", 0) == 0) {
      check(c, "background", c->GetBkColor(), p.panelBackground);
    } else if (name.empty() && dynamic_cast<CButtonUI*>(c) == nullptr &&
               (c->GetText() == "主图" || c->GetText() == "副图")) {
      ++census.labels;
      check(c, "label", static_cast<CLabelUI*>(c)->GetTextColor(), p.secondaryText);
    }
    return true;
  });
  return census;
}

TEST_F(SkinChangeTest, EveryKLineToolbarTakesTheNewSkin) {
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);
  host_.Pump();
  ASSERT_FALSE(frame.state().charts.empty()) << "the market watch built no charts";

  ASSERT_TRUE(PickSkin(frame, "skin.theme.white"));
  ASSERT_EQ(quorvel::app::CurrentThemeIndex(), quorvel::app::kThemeWhite);
  EXPECT_EQ(settings_.values[9], "2");
  const ToolbarCensus white = TakeCensus(frame, quorvel::app::CurrentThemePalette());
  EXPECT_GE(white.indicator_buttons, int(frame.state().charts.size()) * 20) << "each chart's own toolbar";
  EXPECT_GE(white.period_buttons, 13);
  EXPECT_GE(white.labels, 2);
  EXPECT_GE(white.page_indicator_buttons, 20);
  EXPECT_TRUE(white.wrong.empty()) << ::testing::PrintToString(white.wrong);

  // And back: nothing of the white skin stays behind.
  ASSERT_TRUE(PickSkin(frame, "skin.theme.black"));
  const ToolbarCensus black = TakeCensus(frame, quorvel::app::CurrentThemePalette());
  EXPECT_TRUE(black.wrong.empty()) << ::testing::PrintToString(black.wrong);
}

// A window opened in the white skin shows its toolbars in it from the start.
TEST_F(SkinChangeTest, AWindowOpenedInASkinShowsItsToolbarsInIt) {
  quorvel::app::SelectThemePalette(quorvel::app::kThemeWhite, quorvel::app::CurrentThemePalette());
  settings_.values[9] = "2";
  CMainFrame& frame = Open();
  frame.SwitchTopPage(5);
  host_.Pump();
  const ToolbarCensus census = TakeCensus(frame, quorvel::app::CurrentThemePalette());
  EXPECT_GE(census.period_buttons, 13);
  EXPECT_TRUE(census.wrong.empty()) << ::testing::PrintToString(census.wrong);
}

// The bars and buttons around the pages: each named control's background
// (its own, else the first one behind it) is of the skin's kind (light on the
// white skin, dark on the others) and its text stands out from it by 3:1.
std::vector<std::string> ChromeOffTheSkin(const std::vector<CPaintManagerUI*>& managers,
                                          const std::vector<std::string>& names) {
  const bool light_skin = quorvel::app::IsLightColor(quorvel::app::CurrentThemePalette().windowBackground);
  std::vector<std::string> wrong;
  for (const std::string& name : names) {
    // "bar>name": the control of that name inside the bar (names repeat across pages).
    const size_t inside = name.find('>');
    CControlUI* control = nullptr;
    for (CPaintManagerUI* manager : managers) {
      if (inside == std::string::npos) {
        control = manager->FindControl(name);
      } else {
        quorvel::mainframe::WalkControlTree(manager->FindControl(name.substr(0, inside)), [&](CControlUI* c) {
          if (control == nullptr && c->GetName() == name.substr(inside + 1)) control = c;
          return control == nullptr;
        });
      }
      if (control != nullptr) break;
    }
    if (control == nullptr) {
      wrong.push_back(name + ": missing");
      continue;
    }
    const ARGB background = BackgroundBehind(*control, control->GetBkColor());
    char line[200];
    if (quorvel::app::IsLightColor(background) != light_skin) {
      std::snprintf(line, sizeof line, "%s: background %08X is not of the skin", name.c_str(), background);
      wrong.emplace_back(line);
    }
    ARGB text = 0;
    if (auto* label = dynamic_cast<CLabelUI*>(control)) text = label->GetTextColor();
    if (auto* option = dynamic_cast<COptionUI*>(control); option != nullptr && option->IsSelected()) {
      const ARGB selected_text = option->GetSelectedTextColor();
      const ARGB selected_background = option->GetSelectedBkColor();
      // A grey selection is of the skin's kind; an accent fill may be either.
      const auto grey = [](ARGB c) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b}) < 24;
      };
      if (selected_background != 0 && grey(selected_background) &&
          quorvel::app::IsLightColor(selected_background) != light_skin) {
        std::snprintf(line, sizeof line, "%s: selected background %08X is not of the skin", name.c_str(),
                      selected_background);
        wrong.emplace_back(line);
      }
      if (selected_text != 0 && selected_background != 0 &&
          ContrastRatio(selected_text, selected_background) < kMinTextContrast) {
        std::snprintf(line, sizeof line, "%s: selected text %08X on %08X", name.c_str(), selected_text,
                      selected_background);
        wrong.emplace_back(line);
      }
      if (selected_background != 0) continue;
    }
    if (text != 0 && ContrastRatio(text, background) < kMinTextContrast) {
      std::snprintf(line, sizeof line, "%s: text %08X on %08X (%.2f:1)", name.c_str(), text, background,
                    ContrastRatio(text, background));
      wrong.emplace_back(line);
    }
  }
  return wrong;
}

const std::vector<std::string> kChromeControls = {
    "main.titlebar",
    "top.menu.home",
    "top.menu.strategy",
    "top.menu.community",
    "strategy.menu.bar",
    "strategy.menu.research",
    "strategy.menu.tradeescrow",
    "lt.page.toolbar",
    "lt.toolbar.code",
    "lt.strategylist.refresh",
    "pt.strategylist.refresh",
    "rs.strategylist.refresh",
    "bt.strategylist.refresh",
    "ss.strategylist.refresh",
    "lt.switch.news",
    "lt.chart.toolbar",
    "lt.chart.toolbar>btn.livetrading.split",
    "lt.chart.toolbar>btn.livetrading.multisymbol",
    "pt.chart.toolbar",
    "pt.chart.toolbar>btn.pt.split",
    "pt.chart.toolbar>btn.pt.multisymbol",
    "zndp.watchlist.add.stocks.a",
    "zndp.watchlist.add.stocks.hk",
    "switchbtn.quote",
    "zndp.btn.open.new.window",
    "lt.trade.panel",
    "pt.trade.panel",
    "createorder.cancel_order",
};

// A switch to each skin and a window opened in it: the bars, tabs and buttons
// around the pages take its colours and stay readable.
TEST_F(SkinChangeTest, TheBarsTabsAndButtonsTakeEachSkinReadably) {
  CMainFrame& frame = Open();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "top.menu.strategy"));
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "strategy.menu.livetrading"));  // 实盘交易
  host_.Pump();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "skinbtn"));
  host_.Pump();
  for (const char* entry : {"skin.theme.white", "skin.theme.blue", "skin.theme.black", "skin.theme.white"}) {
    // The popup that is open, which the entry's click closes.
    CPaintManagerUI* popup = nullptr;
    for (CPaintManagerUI* manager : CPaintManagerUI::GetPaintManagers()) {
      if (manager != &frame.paint_manager() && manager->FindControl(entry) != nullptr) popup = manager;
    }
    ASSERT_NE(popup, nullptr) << entry;
    ASSERT_TRUE(ClickControl(*popup, entry));
    host_.Pump();
    const auto wrong = ChromeOffTheSkin({&frame.paint_manager()}, kChromeControls);
    EXPECT_TRUE(wrong.empty()) << entry << ": " << ::testing::PrintToString(wrong);
    // The popup opened again shows the new skin.
    ASSERT_TRUE(ClickControl(frame.paint_manager(), "skinbtn"));
    host_.Pump();
    std::vector<CPaintManagerUI*> popups;
    for (CPaintManagerUI* manager : CPaintManagerUI::GetPaintManagers()) {
      if (manager != &frame.paint_manager() && manager->FindControl("skin.theme.white") != nullptr)
        popups.push_back(manager);
    }
    ASSERT_EQ(popups.size(), 1u);
    const auto popup_wrong = ChromeOffTheSkin(
        popups, {"skin.theme.title", "skin.theme.black", "skin.theme.blue", "skin.theme.white"});
    EXPECT_TRUE(popup_wrong.empty()) << entry << " popup: " << ::testing::PrintToString(popup_wrong);
  }
  ClosePopups(frame);
}

// The live strategies' rows after a switch from the black skin to each
// other: every cell's text, the start button's too while the pointer is on
// it, and the list's 实盘/模拟 badge for each row chosen read on what lies
// behind them.
TEST_F(SkinChangeTest, TheLiveStrategyRowsReadInEachSkin) {
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    for (int32_t id : {5007, 5005}) {
      auto s = std::make_shared<T_StrategyInfo>();
      s->strategy_id = id;
      s->run_type = quorvel::net::kRunLiveTrading;
      s->investor_id = id == 5007 ? 7 : 0;
      s->name = "演示实盘";
      s->run_status = id == 5007 ? 1 : 0;
      s->init_cash = 1'000'000;
      s->total_assets = 1'000'000;
      context->strategies[id] = s;
      context->livetrading_strategies.push_back(s);
    }
  }
  CMainFrame& frame = Open();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "top.menu.strategy"));
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "strategy.menu.livetrading"));
  host_.Pump();
  for (const char* entry : {"skin.theme.white", "skin.theme.blue", "skin.theme.black"}) {
    ASSERT_TRUE(PickSkin(frame, entry)) << entry;
    auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl("livetrading.strategy"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    for (int row = 0; row < list->GetCount(); ++row) {
      auto* cells = dynamic_cast<CContainerUI*>(list->GetItemAt(row));
      ASSERT_NE(cells, nullptr);
      for (int i = 0; i < cells->GetCount(); ++i) {
        CControlUI* cell = cells->GetItemAt(i);
        if (!cell->IsVisible() || cell->GetText().empty()) continue;
        const uint32_t ground = zov::uikit::BackgroundBehind(*cell, cell->GetBkColor());
        if (auto* button = dynamic_cast<CButtonUI*>(cell)) {
          EXPECT_GE(zov::uikit::ContrastRatio(button->GetTextColor(), ground), zov::uikit::kMinTextContrast)
              << entry << " " << cell->GetText();
          const uint32_t hot = button->GetHotBkColor() != 0 ? button->GetHotBkColor() : ground;
          const uint32_t hot_text =
              button->GetHotTextColor() != 0 ? button->GetHotTextColor() : button->GetTextColor();
          EXPECT_GE(zov::uikit::ContrastRatio(hot_text, hot), zov::uikit::kMinTextContrast)
              << entry << " " << cell->GetText() << " under the pointer";
        } else if (auto* label = dynamic_cast<CLabelUI*>(cell)) {
          EXPECT_GE(zov::uikit::ContrastRatio(label->GetTextColor(), ground), zov::uikit::kMinTextContrast)
              << entry << " " << cell->GetText() << std::hex << " #" << label->GetTextColor() << " on #"
              << ground;
        }
      }
    }
    // The list's title badge says 实盘 or 模拟 of the row chosen, on its own fill.
    std::set<std::string> badge_texts;
    for (int row = 0; row < list->GetCount(); ++row) {
      list->SelectItem(-1, false, false);
      list->SelectItem(row, false, true);
      auto* badge = dynamic_cast<CLabelUI*>(frame.paint_manager().FindControl("lt.mode.badge"));
      ASSERT_NE(badge, nullptr);
      badge_texts.insert(badge->GetText());
      const uint32_t ground = zov::uikit::BackgroundBehind(*badge, badge->GetBkColor());
      EXPECT_GE(zov::uikit::ContrastRatio(badge->GetTextColor(), ground), zov::uikit::kMinTextContrast)
          << entry << " badge " << badge->GetText() << std::hex << " #" << badge->GetTextColor() << " on #"
          << ground;
    }
    EXPECT_EQ(badge_texts, (std::set<std::string>{"实盘", "模拟"})) << entry;
  }
  ClosePopups(frame);
}

TEST_F(SkinChangeTest, AWindowOpenedInTheWhiteSkinShowsItsBarsInIt) {
  quorvel::app::SelectThemePalette(quorvel::app::kThemeWhite, quorvel::app::CurrentThemePalette());
  settings_.values[9] = "2";
  CMainFrame& frame = Open();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "top.menu.strategy"));
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "strategy.menu.livetrading"));
  host_.Pump();
  const auto wrong = ChromeOffTheSkin({&frame.paint_manager()}, kChromeControls);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// The main window and the backtest page in English: every text the
// catalogues know is shown in English, and none is cut to "…".
class EnglishScreensTest : public SkinChangeTest {
 protected:
  void TearDown() override {
    testing::ResetUiLanguage();
    SkinChangeTest::TearDown();
  }
};

TEST_F(EnglishScreensTest, TheMainWindowAndTheBacktestPageShowNoChinese) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  CMainFrame& frame = Open();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "top.menu.strategy"));
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "strategy.menu.backtest"));
  host_.Pump();
  auto* pages = dynamic_cast<StrategyPagesController*>(frame.state().pages.get());
  ASSERT_NE(pages, nullptr);
  pages->backtest().ResetBacktestReportCells();  // built in Chinese
  language.ApplyToAllWindows();
  frame.paint_manager().UpdateLayout();
  // In Chinese first: the status pills' words fit their pills.
  for (const auto& record : zov::uikit::DumpControls(frame.paint_manager())) {
    if (record.name.rfind("label.", 0) == 0 && record.path.find("statusbar.") != std::string::npos) {
      EXPECT_FALSE(record.clipped) << record.name << " is cut: " << record.text;
    }
  }
  language.SetLanguage(quorvel::app::kLangEnUS);
  language.ApplyToAllWindows();
  frame.ResizeClient(1366, 768);
  host_.Pump();
  frame.paint_manager().UpdateLayout();
  std::map<std::string, zov::uikit::ControlRecord> shown;  // the visible controls as laid out
  for (const auto& record : zov::uikit::DumpControls(frame.paint_manager()))
    shown.emplace(record.name, record);

  const char* const controls[] = {
      // the top tabs and the strategy page's sub-tabs
      "top.menu.home", "top.menu.quantstocks", "top.menu.zndp", "top.menu.strategy",
      "top.menu.stockselection", "top.menu.community", "top.menu.aiagent", "strategy.menu.research",
      "strategy.menu.backtest", "strategy.menu.papertrading", "strategy.menu.livetrading",
      "strategy.menu.tradeescrow",
      // the status bar's indices and pills
      "label.index.sh.name", "label.index.sz.name", "label.index.hs.name", "label.index.cy.name",
      "label.index.kc.name", "label.index.total.name", "label.quoteconn.tag", "label.msgconn.tag",
      "label.conninfo.text", "label.mobileagent.tag",
      // the backtest page's controls
      "bt.universe.add", "bt.kline.query", "bt.show.order.markers", "bt.show.openclose.link", "bt.lbl.cash",
      "bt.lbl.start", "bt.lbl.end", "bt.ticks_per_sec", "bt.backtest.code", "bt.tab.aiagent"};
  std::vector<std::string> wrong;
  for (const char* name : controls) {
    CControlUI* control = frame.paint_manager().FindControl(name);
    if (control == nullptr) {
      wrong.push_back(std::string(name) + ": missing");
      continue;
    }
    if (testing::HasCjk(control->GetText())) wrong.push_back(std::string(name) + ": " + control->GetText());
    if (auto it = shown.find(name); it != shown.end() && it->second.clipped)
      wrong.push_back(std::string(name) + " is cut: " + control->GetText());
  }
  // The report's captions (the left-hand label of each cell), translated on
  // the switch and built again in English.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) pages->backtest().ResetBacktestReportCells();
    for (const char* list : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      int captions = 0;
      quorvel::mainframe::WalkControlTree(frame.paint_manager().FindControl(list), [&](CControlUI* c) {
        if (dynamic_cast<CLabelUI*>(c) == nullptr || c->GetCustomAttribute("i18n.src").empty()) return true;
        ++captions;
        if (testing::HasCjk(c->GetText())) wrong.push_back(std::string(list) + ": " + c->GetText());
        return true;
      });
      EXPECT_GT(captions, 3) << list;
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  // A word with two meanings reads as the one its place has: the agent
  // panel's button closes it, the phone pill's state is off.
  CControlUI* close = frame.paint_manager().FindControl("ai_agent.btn.close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetText(), "Close");
  EXPECT_EQ(language.Translate("关闭"), "Off");
  // The report's counts as the window writes them ("Trades today 7", not "7次").
  EXPECT_EQ(pages->backtest().FormatDays(7, "次"), "7");
  EXPECT_EQ(pages->backtest().FormatDays(79, "天"), "79d");

  // The skin popup opened in English (the window hook translates it as it opens).
  language.InstallWindowHook();
  ASSERT_TRUE(ClickControl(frame.paint_manager(), "skinbtn"));
  host_.Pump();
  for (CPaintManagerUI* manager : CPaintManagerUI::GetPaintManagers()) {
    for (const char* entry :
         {"skin.theme.title", "skin.theme.black", "skin.theme.blue", "skin.theme.white"}) {
      if (CControlUI* c = manager->FindControl(entry)) {
        EXPECT_FALSE(testing::HasCjk(c->GetText())) << c->GetText();
      }
    }
  }
  ClosePopups(frame);
}

// The live page after a strategy's bundle, in English: the overview's
// sections and captions, its counts, the order statuses, the ticket's buttons
// and the news card's counts and states all read in English, units included.
TEST_F(EnglishScreensTest, TheLivePagesFiguresOrdersTicketAndNewsShowNoChinese) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  language.SetLanguage(quorvel::app::kLangEnUS);
  CMainFrame& frame = Open();
  frame.SwitchTopPage(6);
  frame.SwitchStrategyPage(3);
  language.ApplyToAllWindows();
  quorvel::mainframe::StrategyDataResult data;
  data.strategyId = 5005;
  data.balance = std::make_shared<T_Balance>();
  data.balance->init_cash = 100000;
  data.initCash = 100000;
  const int64_t now = clock_.WallMs() / 1000;
  for (int32_t status : {1, 2, 3, 5, 6}) {
    auto order = std::make_shared<Py_StrategyOrder>();
    order->strategy_id = 5005;
    order->orderid = 100 + status;
    order->symbol = "sz000001";
    order->openclose = "O";
    order->qty = 100;
    order->status = status;
    order->timestamp = now;
    data.orders.push_back(order);
  }
  auto close = std::make_shared<T_Hold>();
  close->order_id = 9;
  close->symbol = "sz000001";
  close->openclose = 'C';
  close->buysell = 'B';
  close->close_time = now;
  data.holds = {close};
  frame.state().pages->Trading().ApplyStrategyDataToUI(data);
  quorvel::mainframe::NewsResult news;
  news.ok = true;
  news.symbol = "sz000001";
  frame.state().market->FillNewsList(news);  // no news for the symbol
  std::vector<std::string> wrong;
  auto check = [&](const char* root) {
    CControlUI* control = frame.paint_manager().FindControl(root);
    if (control == nullptr) {
      wrong.push_back(std::string(root) + ": missing");
      return;
    }
    quorvel::mainframe::WalkControlTree(control, [&](CControlUI* c) {
      if (testing::HasCjk(c->GetText())) wrong.push_back(c->GetName() + ": " + c->GetText());
      return true;
    });
  };
  for (const char* root : {"list_left", "list_mid", "list_right", "list_orders", "createorder.buy_open",
                           "createorder.sell_open", "createorder.close", "lt.news.status"})
    check(root);
  // A load that could not reach the server names it.
  news.ok = false;
  news.message = "无法连接服务器 127.0.0.1:8500";
  frame.state().market->FillNewsList(news);
  check("lt.news.status");
  EXPECT_EQ(frame.paint_manager().FindControl("lt.news.status")->GetText(),
            "Cannot connect to server 127.0.0.1:8500");
  news.ok = true;
  news.message.clear();
  news.items.resize(4);
  for (auto& item : news.items) item.title = "news";
  frame.state().market->FillNewsList(news);
  check("lt.news.count");
  EXPECT_EQ(frame.paint_manager().FindControl("lt.news.count")->GetText(), "4 items");
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

// The engines' progress lines in the log read in the catalogue's language,
// with the line's own values; a line of no known pattern stays as it came.
TEST_F(EnglishScreensTest, TheEnginesProgressLinesShowInTheCataloguesLanguage) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  struct Case {
    int language;
    const char* line;
    const char* shown;
  } cases[] = {
      {quorvel::app::kLangEnUS, "回测开始: sh600519 2026-08-30 ~ 2026-12-27",
       "Backtest started: sh600519 2026-08-30 ~ 2026-12-27"},
      {quorvel::app::kLangEnUS, "回测完成: sh600519 2026-08-30 ~ 2026-12-27, 79 个交易日, 盈亏 -1120.78",
       "Backtest finished: sh600519 2026-08-30 ~ 2026-12-27, 79 trading days, P/L -1120.78"},
      {quorvel::app::kLangEnUS, "回测完成: 20260830 ~ 20261227, 79 个交易日, 12 笔委托, 净盈亏 35.10",
       "Backtest finished: 20260830 ~ 20261227, 79 trading days, 12 orders, net P/L 35.10"},
      {quorvel::app::kLangEnUS, "本地回测完成，用时 1.250s", "Local backtest finished in 1.250s"},
      // Values are the engine's text, not a format.
      {quorvel::app::kLangEnUS, "回测区间: {} ~ {:x}", "Backtest range: {} ~ {:x}"},
      {quorvel::app::kLangZhTW, "回测开始: sh600519 2026-08-30 ~ 2026-12-27",
       "回測開始: sh600519 2026-08-30 ~ 2026-12-27"},
      {quorvel::app::kLangZhCN, "回测开始: sh600519 2026-08-30 ~ 2026-12-27",
       "回测开始: sh600519 2026-08-30 ~ 2026-12-27"},
      // The strategy's own lines and half a pattern are not translated.
      {quorvel::app::kLangEnUS, "买入 600519 100股", "买入 600519 100股"},
      {quorvel::app::kLangEnUS, "回测开始: sh600519", "回测开始: sh600519"},
  };
  for (const Case& c : cases) {
    language.SetLanguage(c.language);
    EXPECT_EQ(ShownEngineLogText(c.line), c.shown) << c.language << " " << c.line;
  }
}

// A filled report in English counts its trades as the window writes counts:
// "0", not "0次".
TEST_F(EnglishScreensTest, TheReportsTradeCountReadsInEnglish) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  language.SetLanguage(quorvel::app::kLangEnUS);
  CMainFrame& frame = Open();
  auto* pages = dynamic_cast<StrategyPagesController*>(frame.state().pages.get());
  ASSERT_NE(pages, nullptr);
  auto balance = std::make_shared<T_Balance>();
  balance->init_cash = 1000000;
  pages->backtest().FillBacktestReport(9102, balance, {}, 1000000);
  CControlUI* trades = pages->backtest().ReportCell(kReportCenter, "今日交易");
  ASSERT_NE(trades, nullptr);
  EXPECT_EQ(trades->GetText(), "0");
}

}  // namespace
}  // namespace quorvel::pages
