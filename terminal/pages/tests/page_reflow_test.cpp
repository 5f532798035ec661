// The pages as a trader reaches them: opening the agent dock reflows every
// page into the width the dock leaves (nothing drawn over another control),
// closing it gives the old layout back; the backtest overview is one table
// that shows six rows or more, also after folds and page switches and while
// a load failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "mainframe/chrome/agent_dock.h"
#include "market/market_watch_controller.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/frame/screen_check.h"
#include "pages/lists/overview_metrics.h"
#include "pages_test_support.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;
using quorvel::mainframe::AgentDockLayout;

// The window's own dock without the agent runtime: modes and width only.
class DockOnlyAgents final : public quorvel::mainframe::IGlobalAgentManager {
 public:
  explicit DockOnlyAgents(CPaintManagerUI& manager) : dock_(manager) {}
  void PollAgents() override {}
  void ShutdownAllAgents() override {}
  int GetDockMode() const override { return dock_.GetDockMode(); }
  int DockWidth() const override { return dock_.DockWidth(); }
  void SetDockMode(int mode) override { dock_.SetDockMode(mode); }
  void SetDockWidth(int width) override { dock_.SetDockWidth(width); }
  void ToggleDock() override { dock_.SetDockMode(dock_.GetDockMode() == 0 ? 1 : 0); }
  void LayoutDock() override { dock_.LayoutDock(); }

 private:
  AgentDockLayout dock_;
};

std::string RectText(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

// Every control of a screen with its rectangle, one line each.
std::string Placement(const ScreenCheck& screen) {
  std::string out;
  for (const ControlRecord& record : screen.controls) out += record.path + " " + RectText(record.rc) + "\n";
  return out;
}

// What of a control is drawn: its rectangle cut by each of its ancestors'.
RECT ShownPart(const std::vector<ControlRecord>& records, size_t index) {
  RECT shown = records[index].rc;
  for (int up = records[index].parent; up >= 0; up = records[static_cast<size_t>(up)].parent) {
    const RECT& rc = records[static_cast<size_t>(up)].rc;
    shown = RECT{std::max(shown.left, rc.left), std::max(shown.top, rc.top), std::min(shown.right, rc.right),
                 std::min(shown.bottom, rc.bottom)};
  }
  return shown;
}

class PageReflowTest : public testing::PagesTest {
 protected:
  void OpenWithDock() {
    settings_.values[quorvel::app::kSettingScreenLayoutMode] = "0";
    make_market_ = [](quorvel::mainframe::CMainFrame& window) {
      return std::make_unique<quorvel::market::MarketWatchController>(window);
    };
    services_.make_global_agent_manager = [](HWND, CPaintManagerUI& manager) {
      return std::make_unique<DockOnlyAgents>(manager);
    };
    Open();
    ASSERT_NE(frame_->state().global_agents, nullptr);
  }
};

// Opening the dock at 1366 and 1920 pixels: on each page no control lies
// over another or reaches out of its parent, and none of the pages reaches
// under the dock; closing it lays every page out as before.
TEST_F(PageReflowTest, TheAgentDockTakesAColumnOfItsOwnOnEveryPage) {
  OpenWithDock();
  quorvel::mainframe::IGlobalAgentManager& agents = *frame_->state().global_agents;
  for (auto [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    frame_->ResizeClient(width, height);
    const std::vector<ScreenCheck> before = CheckMainWindowScreens(*frame_);
    agents.SetDockMode(quorvel::mainframe::kDockDocked);
    const std::vector<ScreenCheck> docked = CheckMainWindowScreens(*frame_);
    CControlUI* dock = Find("global.agent.dock");
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->IsVisible());
    const RECT dock_rc = dock->GetPos();
    EXPECT_EQ(dock_rc.right - dock_rc.left, 420);
    ASSERT_EQ(docked.size(), before.size());
    for (const ScreenCheck& screen : docked) {
      SCOPED_TRACE(screen.name);
      for (const LayoutProblem& problem : screen.problems) {
        if (problem.kind != LayoutProblem::kClippedText) ADD_FAILURE() << problem.what;
      }
      for (size_t i = 0; i < screen.controls.size(); ++i) {
        const ControlRecord& record = screen.controls[i];
        if (record.path.find("tablayout.top.menu") == std::string::npos) continue;
        const RECT shown = ShownPart(screen.controls, i);
        if (shown.right <= shown.left || shown.bottom <= shown.top) continue;
        EXPECT_LE(shown.right, dock_rc.left)
            << record.path << " " << RectText(shown) << " drawn over the dock";
      }
    }
    agents.SetDockMode(quorvel::mainframe::kDockHidden);
    const std::vector<ScreenCheck> after = CheckMainWindowScreens(*frame_);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].name);
      EXPECT_EQ(Placement(after[i]), Placement(before[i])) << "closing the dock restores the page";
    }
  }
}

// Beside the dock at 1366 the paper page folds its strategy list to a rail,
// so the middle column holds the code window and its toolbar's buttons; the
// rail's button opens the list again, and closing the dock unfolds it.
TEST_F(PageReflowTest, ThePaperStrategyListFoldsToARailBesideTheDock) {
  OpenWithDock();
  quorvel::mainframe::IGlobalAgentManager& agents = *frame_->state().global_agents;
  frame_->ResizeClient(1366, 768);
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPagePaper);
  agents.SetDockMode(quorvel::mainframe::kDockDocked);
  frame_->paint_manager().UpdateLayout();
  CControlUI* body = Find("pt.strategy.body");
  CControlUI* rail = Find("pt.strategy.rail");
  CControlUI* middle = Find("pt.middle.column");
  CControlUI* code = Find("window.stgycode.papertrading");
  CControlUI* import = Find("pt.import.workspace");
  ASSERT_TRUE(body != nullptr && rail != nullptr && middle != nullptr && code != nullptr &&
              import != nullptr);
  EXPECT_FALSE(body->IsVisible());
  EXPECT_TRUE(rail->IsVisible());
  EXPECT_LE(code->GetPos().right, middle->GetPos().right) << "the code window stays in its column";
  EXPECT_FALSE(import->TextOverflows()) << import->GetText();

  frame_->paint_manager().SendNotify(Find("pt.strategy.expand"), DUI_MSGTYPE_CLICK);
  frame_->paint_manager().UpdateLayout();
  EXPECT_TRUE(body->IsVisible()) << "the trader opens the list beside the dock";
  agents.SetDockMode(quorvel::mainframe::kDockHidden);
  agents.SetDockMode(quorvel::mainframe::kDockDocked);
  frame_->paint_manager().UpdateLayout();
  EXPECT_FALSE(body->IsVisible()) << "the dock opened again folds it again";
  agents.SetDockMode(quorvel::mainframe::kDockHidden);
  frame_->paint_manager().UpdateLayout();
  EXPECT_TRUE(body->IsVisible()) << "closing the dock gives the list back";
  EXPECT_FALSE(rail->IsVisible());
}

// The paper page's trade panel at each width: the overview's three columns,
// the P/L chart and the ticket each lie whole across the middle column (a
// narrow window puts the overview on a row of its own below the lists and
// the ticket, which the column scrolls to), never cut at its edge.
TEST_F(PageReflowTest, ThePaperOverviewAndTicketLieWholeInTheirColumn) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPagePaper);
  for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 900}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    frame_->ResizeClient(width, height);
    frame_->paint_manager().UpdateLayout();
    CControlUI* middle = Find("pt.middle.column");
    CControlUI* panel = Find("pt.strategy.position");
    ASSERT_TRUE(middle != nullptr && panel != nullptr);
    const RECT column = middle->GetPos();
    for (const char* name : {"list_left.papertrading", "list_mid.papertrading", "list_right.papertrading",
                             "strategy.plchart.papertrading", "pt.panel.order"}) {
      CControlUI* control = Find(name);
      ASSERT_NE(control, nullptr) << name;
      const RECT rc = control->GetPos();
      EXPECT_GE(rc.left, column.left) << name << " " << RectText(rc) << " in " << RectText(column);
      EXPECT_LE(rc.right, column.right) << name << " " << RectText(rc) << " in " << RectText(column);
      EXPECT_GE(rc.top, panel->GetPos().top) << name;
      EXPECT_LE(rc.bottom, panel->GetPos().bottom) << name << " below its panel";
    }
    if (width == 1920) {
      EXPECT_EQ(Find("list_left.papertrading")->GetPos().top, Find("pt.panel.order")->GetPos().top)
          << "a full-width window keeps the report beside the ticket";
    }
  }
}

// The live page's trade panel opened at each width: the overview's three
// columns, the P/L chart and the ticket each lie whole across the middle
// column, never scrolled sideways past its edge (a narrow window puts the
// report on a row of its own below the lists and the ticket, which the panel
// scrolls down to).
TEST_F(PageReflowTest, TheLiveReportAndTicketLieWholeInTheirColumn) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 900}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    frame_->ResizeClient(width, height);
    auto* panel = dynamic_cast<CContainerUI*>(Find("strategy_position"));
    auto* trade = dynamic_cast<CContainerUI*>(Find("lt.trade.panel"));
    ASSERT_TRUE(panel != nullptr && trade != nullptr && panel->GetParent() != nullptr);
    if (!panel->IsVisible()) {
      ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.switch.position"));
    }
    frame_->paint_manager().UpdateLayout();
    ASSERT_TRUE(panel->IsVisible());
    EXPECT_EQ(trade->GetScrollRange().cx, 0) << "the panel scrolls sideways";
    const RECT column = panel->GetParent()->GetPos();
    const RECT box = panel->GetPos();
    const int reach = box.bottom + panel->GetScrollRange().cy;  // the panel's bottom scrolled to its end
    for (const char* name : {"list_left", "list_mid", "list_right", "strategy.plchart.livetrading",
                             "lt.panel.order", "list_orders"}) {
      CControlUI* control = Find(name);
      ASSERT_NE(control, nullptr) << name;
      const RECT rc = control->GetPos();
      EXPECT_GE(rc.left, column.left) << name << " " << RectText(rc) << " in " << RectText(column);
      EXPECT_LE(rc.right, column.right) << name << " " << RectText(rc) << " in " << RectText(column);
      EXPECT_GE(rc.top, box.top) << name;
      EXPECT_LE(rc.bottom, reach) << name << " " << RectText(rc) << " below its panel " << RectText(box);
    }
    if (width == 1920) {
      EXPECT_EQ(Find("list_left")->GetPos().top, Find("lt.panel.order")->GetPos().top)
          << "a full-width window keeps the report beside the ticket";
      EXPECT_EQ(panel->GetScrollRange().cy, 0) << "one row fits the panel";
    }
  }
}

// The P/L chart under the live and the paper overviews at each width, with
// the trade panel opened: a plot its amounts fit in, a line apart (the
// backtest curve's floor), the main chart above it and nothing sideways.
TEST_F(PageReflowTest, TheTradePanelsPlChartsKeepTheirFloor) {
  constexpr int kPlChartFloor = 80;
  constexpr int kMainChartFloor = 200;  // the paper chart's least
  struct Page {
    int page;
    const char* chart;
    const char* trade;
    const char* plchart;
  };
  const Page pages[] = {
      {kPageLive, "klinechartsview.livetrading", "lt.trade.panel", "strategy.plchart.livetrading"},
      {kPagePaper, "klinechartsview.papertrading", "pt.trade.panel", "strategy.plchart.papertrading"}};
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  for (const Page& page : pages) {
    frame_->SwitchStrategyPage(page.page);
    for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 900}, std::pair{1920, 1080}}) {
      SCOPED_TRACE(::testing::Message() << page.plchart << " " << width << "x" << height);
      frame_->ResizeClient(width, height);
      // The live panel opens on 持仓; the paper one is always in its column.
      if (page.page == kPageLive && !Find("strategy_position")->IsVisible()) {
        ASSERT_TRUE(ClickControl(frame_->paint_manager(), "lt.switch.position"));
      }
      frame_->paint_manager().UpdateLayout();
      auto* trade = dynamic_cast<CContainerUI*>(Find(page.trade));
      CControlUI* plchart = Find(page.plchart);
      CControlUI* chart = Find(page.chart);
      ASSERT_TRUE(trade != nullptr && plchart != nullptr && chart != nullptr);
      ASSERT_TRUE(plchart->IsVisible());
      EXPECT_GE(plchart->GetPos().Height(), kPlChartFloor) << RectText(plchart->GetPos());
      EXPECT_EQ(trade->GetScrollRange().cx, 0) << "the panel scrolls sideways";
      EXPECT_GE(chart->GetPos().Height(), std::max(kMainChartFloor, chart->GetMinHeight()))
          << "the main chart " << RectText(chart->GetPos());
    }
  }
}

// What the backtest overview shows: per column the rows wholly in view, and
// whether row n of each column sits on one line.
struct OverviewView {
  int fewest_rows = 0;
  std::string misaligned;  // empty: every row lines up
};

// The three report columns as one table of at least six rows at 1366x768 and
// 1920x1080, in the page's opening state, after 平仓 opened, 模拟交易 and
// back and 收益曲线 opened, and scrolled by the wheel over each column.
TEST_F(PageReflowTest, TheBacktestOverviewIsOneTableOfSixRowsOrMore) {
  Open();
  auto view = [this] {
    frame_->paint_manager().UpdateLayout();
    OverviewView shown;
    CControlUI* metrics = Find("bt.overview.metrics");
    if (metrics == nullptr || !metrics->IsVisible()) return shown;
    const RECT viewport = metrics->GetPos();
    shown.fewest_rows = 1 << 30;
    std::vector<CListUI*> columns;
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      auto* list = dynamic_cast<CListUI*>(Find(name));
      if (list == nullptr) return OverviewView{0, std::string(name) + " missing"};
      columns.push_back(list);
      const RECT list_rc = list->GetPos();
      int rows = 0;
      for (int i = 0; i < list->GetCount(); ++i) {
        const RECT row = list->GetItemAt(i)->GetPos();
        const bool whole = row.top >= std::max(viewport.top, list_rc.top) &&
                           row.bottom <= std::min(viewport.bottom, list_rc.bottom) && row.bottom > row.top;
        rows += whole ? 1 : 0;
      }
      shown.fewest_rows = std::min(shown.fewest_rows, rows);
    }
    for (int i = 0; i < columns[0]->GetCount(); ++i) {
      for (CListUI* column : columns) {
        if (i >= column->GetCount()) continue;
        if (column->GetItemAt(i)->GetPos().top != columns[0]->GetItemAt(i)->GetPos().top)
          shown.misaligned += std::string(column->GetName()) + " row " + std::to_string(i) + " at " +
                              std::to_string(column->GetItemAt(i)->GetPos().top) + "; ";
      }
    }
    return shown;
  };
  for (auto [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    frame_->ResizeClient(width, height);
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageBacktest);
    // The report's rows, as a run's report or a selected backtest fills them.
    pages_->backtest().ResetBacktestReportCells();
    OverviewView shown = view();
    EXPECT_GE(shown.fewest_rows, 6) << "opening state";
    EXPECT_EQ(shown.misaligned, "") << "opening state";

    pages_->backtest().ToggleBacktestSection("bt.close.toggle");
    frame_->paint_manager().UpdateLayout();
    frame_->SwitchStrategyPage(kPagePaper);
    frame_->paint_manager().UpdateLayout();
    frame_->SwitchStrategyPage(kPageBacktest);
    frame_->paint_manager().UpdateLayout();
    pages_->backtest().ToggleBacktestSection("bt.equity.toggle");
    shown = view();
    EXPECT_GE(shown.fewest_rows, 6) << "after the folds";
    EXPECT_EQ(shown.misaligned, "") << "after the folds";
    EXPECT_GE(Find("bt.kline.section")->GetPos().Height(), 200) << "the K-line keeps its floor";

    // A wheel step over any column moves the three together by one row.
    auto* metrics = dynamic_cast<CContainerUI*>(Find("bt.overview.metrics"));
    ASSERT_NE(metrics, nullptr);
    for (const char* column : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      const RECT rc = Find(column)->GetPos();
      const RECT viewport = metrics->GetPos();
      const POINT over{(rc.left + rc.right) / 2, (viewport.top + viewport.bottom) / 2};
      const int before = metrics->GetScrollPos().cy;
      host_.Wheel(frame_->GetHWND(), over, -120);
      shown = view();
      EXPECT_EQ(metrics->GetScrollPos().cy, before + 30) << "wheel over " << column;
      EXPECT_EQ(shown.misaligned, "") << "wheel over " << column;
      EXPECT_GE(shown.fewest_rows, 6) << "wheel over " << column;
    }
    host_.Wheel(frame_->GetHWND(), POINT{metrics->GetPos().left + 20, metrics->GetPos().top + 20}, 120);
    shown = view();
    EXPECT_EQ(metrics->GetScrollPos().cy, 60) << "wheel up";
    EXPECT_GE(shown.fewest_rows, 6) << "wheel up";
    metrics->SetScrollPos(SIZE{0, 0});

    // Back to the opening folds for the next size.
    pages_->backtest().ToggleBacktestSection("bt.close.toggle");
    pages_->backtest().ToggleBacktestSection("bt.equity.toggle");
  }
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

// The backtest column after the folds a trader makes (overview, curve,
// positions and orders flipped, then back), at each window size and both
// layouts the sizes take: every open section keeps its header and two rows, nothing in the
// column reaches out of its parent, and the overview's cells fit their rows
// and their texts (the layout check), a run's date range included.
TEST_F(PageReflowTest, BacktestFoldsLeaveEveryOpenSectionItsFloor) {
  Open();
  const char* const folds[] = {"bt.metrics.toggle", "bt.equity.toggle", "bt.pos.toggle", "bt.orders.toggle"};
  const std::pair<const char*, const char*> sections[] = {
      {"bt.metrics.section", "bt.overview.metrics"}, {"bt.equity.panel", "strategy.plchart.backtest"},
      {"bt.kline.section", "bt.kline.body"},         {"bt.section.position", "list_positions.backtest"},
      {"bt.section.orders", "list_orders.backtest"}, {"bt.section.close", "list_closeposition.backtest"}};
  auto check = [&](const std::string& when) {
    frame_->paint_manager().UpdateLayout();
    for (auto [section, body] : sections) {
      CControlUI* part = Find(body);
      if (part == nullptr || !part->IsVisible()) continue;
      EXPECT_GE(Find(section)->GetPos().Height(), 90) << when << ": " << section << " collapsed";
    }
    // The curve keeps a plot its amounts fit in a line apart.
    if (CControlUI* curve = Find("strategy.plchart.backtest"); curve->IsVisible()) {
      EXPECT_GE(curve->GetPos().Height(), 80) << when << ": the curve";
    }
    // No row of the overview is cut across: it shows whole rows.
    if (CControlUI* metrics = Find("bt.overview.metrics"); metrics->IsVisible()) {
      const int shown = metrics->GetPos().Height();
      EXPECT_TRUE(shown % 30 == 0 || shown >= Find("bt.report.columns")->GetPos().Height())
          << when << ": the overview shows " << shown << " px";
    }
    const ScreenCheck screen{when, DumpControls(frame_->paint_manager()), {}, {}};
    for (const LayoutProblem& problem : CheckLayout(screen.controls)) {
      if (problem.what.find("bt.page") == std::string::npos) continue;
      ADD_FAILURE() << when << ": " << problem.what;
    }
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      auto* list = dynamic_cast<CListUI*>(Find(name));
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
        auto* cells = row != nullptr ? dynamic_cast<CContainerUI*>(row->GetItemAt(0)) : nullptr;
        if (cells == nullptr) continue;
        for (int c = 0; c < cells->GetCount(); ++c) {
          CControlUI* cell = cells->GetItemAt(c);
          EXPECT_LE(cell->GetPos().right, cells->GetPos().right) << when << ": " << name << " row " << i;
        }
      }
    }
  };
  for (auto [width, height] : {std::pair{1366, 768}, std::pair{1600, 900}, std::pair{1920, 1080}}) {
    {
      SCOPED_TRACE(::testing::Message() << width << "x" << height);
      frame_->ResizeClient(width, height);
      frame_->SwitchTopPage(kTopPageStrategy);
      frame_->SwitchStrategyPage(kPageBacktest);
      auto balance = std::make_shared<T_Balance>();
      balance->backtest_times = "2026-08-30 ~ 2026-12-27";
      pages_->backtest().FillBacktestReport(9101, balance, {}, 1000000);
      check("opening");
      for (const char* fold : folds) pages_->backtest().ToggleBacktestSection(fold);
      frame_->SwitchStrategyPage(kPageLive);
      frame_->paint_manager().UpdateLayout();
      frame_->SwitchStrategyPage(kPageBacktest);
      check("folded");
      for (const char* fold : folds) pages_->backtest().ToggleBacktestSection(fold);
      check("unfolded");
    }
  }
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

// The overview while the services are away and once they are back, in both
// languages at the smallest and the largest screen: with the load failed
// every figure reads "--" and the bar says why; either way the three columns
// lie whole in their section, each cell fitting its text (the layout check).
class FailedLoadOverviewTest : public PageReflowTest {
 protected:
  void TearDown() override {
    testing::ResetUiLanguage();
    PageReflowTest::TearDown();
  }
  // What of the overview lies outside its section or cuts its text: how
  // many cells, and the first.
  std::string OverviewProblems() {
    frame_->paint_manager().UpdateLayout();
    int count = 0;
    std::string first;
    for (const LayoutProblem& problem : CheckLayout(DumpControls(frame_->paint_manager()))) {
      if (problem.what.find("bt.metrics.section") == std::string::npos) continue;
      if (count++ == 0) first = problem.what;
    }
    // Rows shown whole: none cut across by the section's bottom.
    const int shown = Find("bt.overview.metrics")->GetPos().Height();
    if (shown % 30 != 0 && shown < Find("bt.report.columns")->GetPos().Height())
      first += " the overview shows " + std::to_string(shown) + " px";
    return first.empty() ? std::string() : std::to_string(count) + " problems, first: " + first;
  }
  // The value cells, left to right, top to bottom.
  std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (const char* name : {"list_left.backtest", "list_center.backtest", "list_right.backtest"}) {
      auto* list = dynamic_cast<CListUI*>(Find(name));
      for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
        auto* cells = row != nullptr ? dynamic_cast<CContainerUI*>(row->GetItemAt(0)) : nullptr;
        if (cells != nullptr && cells->GetCount() >= 2) values.push_back(cells->GetItemAt(1)->GetText());
      }
    }
    return values;
  }
};

TEST_F(FailedLoadOverviewTest, TheColumnsShowDashesWholeInTheirSectionAndTheFiguresAfter) {
  auto& language = quorvel::app::CUiLanguageManager::Instance();
  language.LoadCatalogs("");
  ASSERT_TRUE(language.IsEnabled());
  Open();
  auto balance = std::make_shared<T_Balance>();
  balance->backtest_times = "2026-08-30 ~ 2026-12-27";
  balance->balance = 998879.22;
  balance->profit = -1120.78;
  const std::string failure = "数据加载失败：无法连接服务器，正在重试";
  for (const quorvel::app::UiLanguage lang : {quorvel::app::kLangZhCN, quorvel::app::kLangEnUS}) {
    for (auto [width, height] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
      SCOPED_TRACE(::testing::Message()
                   << (lang == quorvel::app::kLangEnUS ? "en-US " : "zh-CN ") << width << "x" << height);
      language.SetLanguage(lang);
      language.ApplyToAllWindows();
      frame_->ResizeClient(width, height);
      frame_->SwitchTopPage(kTopPageStrategy);
      frame_->SwitchStrategyPage(kPageBacktest);
      pages_->backtest().FillBacktestReport(9101, balance, {}, 1000000);

      // The services away: the reload reads nothing.
      pages_->backtest().FillBacktestReport(9101, nullptr, {}, 0);
      pages_->backtest().ShowLoadFailure(failure);
      const std::vector<std::string> down = Values();
      ASSERT_EQ(down.size(), 33u);
      // The captions in the window's language: the English ones are the longer.
      auto* first =
          dynamic_cast<CContainerUI*>(dynamic_cast<CListUI*>(Find("list_left.backtest"))->GetItemAt(0));
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(dynamic_cast<CContainerUI*>(first->GetItemAt(0))->GetItemAt(0)->GetText(),
                lang == quorvel::app::kLangEnUS ? "Return" : "策略收益");
      for (const std::string& value : down) EXPECT_EQ(value, "--");
      CControlUI* banner = Find("bt.load.failure");
      ASSERT_NE(banner, nullptr);
      EXPECT_TRUE(banner->IsVisible());
      EXPECT_EQ(banner->GetText(), ShownLoadFailure(failure));
      EXPECT_EQ(OverviewProblems(), "") << "services down";

      // Back: the retry reads the run again.
      pages_->backtest().FillBacktestReport(9101, balance, {}, 1000000);
      pages_->backtest().ShowLoadFailure("");
      EXPECT_FALSE(banner->IsVisible());
      EXPECT_NE(Values(), down);
      EXPECT_EQ(OverviewProblems(), "") << "services back";
    }
  }
}

}  // namespace
}  // namespace quorvel::pages
