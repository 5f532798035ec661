// The program's main window, logged in and headless, taking another skin
// from the skin popup: every chart's toolbars follow the new palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "mainframe_test_support.h"
#include "market/market_watch_controller.h"
#include "net/user_context.h"
#include "pages/frame/strategy_pages_controller.h"
#include "test_stores.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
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
      check(c, "selected background", option->GetSelectedBkColor(), p.accent);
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
    CControlUI* control = nullptr;
    for (CPaintManagerUI* manager : managers) {
      if ((control = manager->FindControl(name)) != nullptr) break;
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
    "lt.switch.news",
    "lt.chart.toolbar",
    "btn.livetrading.split",
    "btn.livetrading.multisymbol",
    "pt.chart.toolbar",
    "btn.pt.split",
    "btn.pt.multisymbol",
    "zndp.watchlist.add.stocks.a",
    "zndp.watchlist.add.stocks.hk",
    "switchbtn.quote",
    "zndp.btn.open.new.window",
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

}  // namespace
}  // namespace quorvel::pages
