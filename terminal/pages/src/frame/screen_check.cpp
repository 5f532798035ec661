#include "pages/frame/screen_check.h"

#include <iterator>

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::pages {

namespace {

int TabCount(zov::uikit::CPaintManagerUI& manager, const char* name) {
  auto* tabs = dynamic_cast<zov::uikit::CTabLayoutUI*>(manager.FindControl(name));
  return tabs != nullptr ? tabs->GetCount() : 0;
}

// The menu options a person clicks to reach each page: the click selects the
// option, then switches. Pages reached by other ways have none.
const char* TopMenuOption(int page) {
  static const char* const kOptions[] = {"top.menu.home",     "top.menu.news",           "top.menu.my",
                                         "top.menu.market",   "top.menu.quantstocks",    "top.menu.zndp",
                                         "top.menu.strategy", "top.menu.stockselection", nullptr,
                                         "top.menu.community"};
  return page >= 0 && page < int(std::size(kOptions)) ? kOptions[page] : nullptr;
}

const char* StrategyMenuOption(int page) {
  static const char* const kOptions[] = {"strategy.menu.research", "strategy.menu.backtest",
                                         "strategy.menu.papertrading", "strategy.menu.livetrading",
                                         "strategy.menu.tradeescrow"};
  return page >= 0 && page < int(std::size(kOptions)) ? kOptions[page] : nullptr;
}

void SelectOption(zov::uikit::CPaintManagerUI& manager, const char* name) {
  if (name == nullptr) return;
  if (auto* option = dynamic_cast<zov::uikit::COptionUI*>(manager.FindControl(name))) option->Selected(true);
}

// Selects the first row of a strategy list as a click does.
void SelectFirstRow(zov::uikit::CPaintManagerUI& manager, const char* list_name) {
  auto* list = dynamic_cast<zov::uikit::CListUI*>(manager.FindControl(list_name));
  if (list == nullptr || list->GetCount() == 0) return;
  list->SelectItem(-1, false, false);
  list->SelectItem(0, false, true);
}

// A click on the named control, as the window's notifiers get it.
void Click(zov::uikit::CPaintManagerUI& manager, const char* name) {
  if (zov::uikit::CControlUI* control = manager.FindControl(name)) manager.SendNotify(control, "click");
}

// The backtest page's sections that fold.
constexpr const char* kBacktestFolds[] = {"bt.metrics.toggle", "bt.equity.toggle", "bt.pos.toggle",
                                          "bt.orders.toggle"};

// A page without a strategy of its own shows the market alone: no chart
// marks orders and no replay tick is among the live ones.
std::vector<StateFinding> MarketAloneFindings(quorvel::mainframe::CMainFrame& frame) {
  std::vector<StateFinding> findings;
  for (quorvel::chart::CKLineCharts* chart : frame.state().charts) {
    if (chart == nullptr || chart->m_orderMarkers.empty()) continue;
    findings.push_back({"foreign-marks", chart->GetName() + " " + chart->m_symbolKey,
                        std::to_string(chart->m_orderMarkers.size()) + " order marks with no live strategy"});
  }
  for (const auto& [symbol, tick] : frame.state().ticks.latestTicks()) {
    if (tick && tick->is_backtest)
      findings.push_back({"replay-ticks", symbol, "a replay tick among the live"});
  }
  return findings;
}

// A state with the agent pane open whose pane did not open shows the page
// alone, and so checks nothing of the pages beside it.
std::vector<StateFinding> AgentPaneFindings(zov::uikit::CPaintManagerUI& manager) {
  const zov::uikit::CControlUI* dock = manager.FindControl("global.agent.dock");
  if (dock != nullptr && dock->IsVisible() && dock->GetPos().right > dock->GetPos().left) return {};
  return {{"agent-pane-closed", "global.agent.dock", "the agent pane did not open on its button"}};
}

}  // namespace

std::vector<ScreenCheck> CheckMainWindowStates(quorvel::mainframe::CMainFrame& frame,
                                               const std::function<void()>& settle,
                                               const std::function<void(const ScreenCheck&)>& shown) {
  zov::uikit::CPaintManagerUI& manager = frame.paint_manager();
  std::vector<ScreenCheck> screens;
  auto check = [&](std::string name, bool market_alone = false, bool agent_pane = false) {
    if (settle) settle();
    ScreenCheck screen{std::move(name), zov::uikit::DumpControls(manager), {}, {}};
    screen.problems = zov::uikit::CheckLayout(screen.controls);
    if (market_alone) screen.state_findings = MarketAloneFindings(frame);
    if (agent_pane) {
      for (StateFinding& finding : AgentPaneFindings(manager))
        screen.state_findings.push_back(std::move(finding));
    }
    if (shown) shown(screen);
    screens.push_back(std::move(screen));
  };
  auto open_page = [&](int page) {
    SelectOption(manager, TopMenuOption(kTopPageStrategy));
    frame.SwitchTopPage(kTopPageStrategy);
    SelectOption(manager, StrategyMenuOption(page));
    frame.SwitchStrategyPage(page);
  };
  open_page(kPageBacktest);
  SelectFirstRow(manager, "backtest.strategy");
  check("state.backtest.selected");
  open_page(kPageLive);
  bool none_selected = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    none_selected = context->current_livetrading_id == 0;
  }
  check("state.live.after-backtest", none_selected);
  SelectFirstRow(manager, "livetrading.strategy");
  check("state.live.selected");
  Click(manager, "lt.switch.news");
  check("state.live.news");
  Click(manager, "lt.switch.news");
  open_page(kPagePaper);
  SelectFirstRow(manager, "papertrading.strategy");
  check("state.paper.selected");
  // The backtest page's sections folded, then opened again.
  open_page(kPageBacktest);
  for (const char* fold : kBacktestFolds) Click(manager, fold);
  check("state.backtest.folded");
  for (const char* fold : kBacktestFolds) Click(manager, fold);
  check("state.backtest.unfolded");
  // The agent's pane beside the live page and the paper page, then closed.
  open_page(kPageLive);
  Click(manager, "top.menu.aiagent");
  check("state.live.agent", false, true);
  open_page(kPagePaper);
  check("state.paper.agent", false, true);
  Click(manager, "top.menu.aiagent");
  // Back from the live page: the backtest chart shows its bars again.
  open_page(kPageBacktest);
  check("state.backtest.after-live");
  return screens;
}

std::vector<ScreenCheck> CheckMainWindowScreens(quorvel::mainframe::CMainFrame& frame,
                                                const std::function<void(const ScreenCheck&)>& shown) {
  zov::uikit::CPaintManagerUI& manager = frame.paint_manager();
  std::vector<ScreenCheck> screens;
  auto check = [&](std::string name) {
    ScreenCheck screen{std::move(name), zov::uikit::DumpControls(manager), {}, {}};
    screen.problems = zov::uikit::CheckLayout(screen.controls);
    if (shown) shown(screen);
    screens.push_back(std::move(screen));
  };
  const int top_pages = TabCount(manager, "tablayout.top.menu");
  for (int page = 0; page < top_pages; ++page) {
    SelectOption(manager, TopMenuOption(page));
    frame.SwitchTopPage(page);
    const std::string name = "main.page" + std::to_string(page);
    if (page != kTopPageStrategy) {
      check(name);
      continue;
    }
    const int strategy_pages = TabCount(manager, "tablayout.strategy.menu");
    for (int sub = 0; sub < strategy_pages; ++sub) {
      SelectOption(manager, StrategyMenuOption(sub));
      frame.SwitchStrategyPage(sub);
      check(name + ".strategy" + std::to_string(sub));
    }
  }
  return screens;
}

}  // namespace quorvel::pages
