// The pages as a trader reaches them: the backtest overview is one table
// that shows six rows or more, also after folds and page switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pages/frame/page_model.h"
#include "pages_test_support.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

using PageReflowTest = testing::PagesTest;

// What the backtest overview shows: per column the rows wholly in view, and
// whether row n of each column sits on one line.
struct OverviewView {
  int fewest_rows = 0;
  std::string misaligned;  // empty: every row lines up
};

// The three report columns as one table of at least six rows at 1366x768 and
// 1920x1080, in the page's opening state, after 平仓 opened, 模拟交易 and
// back and 收益曲线 opened, and scrolled.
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

    // One scroll moves the three columns together.
    auto* metrics = dynamic_cast<CContainerUI*>(Find("bt.overview.metrics"));
    ASSERT_NE(metrics, nullptr);
    metrics->SetScrollPos(SIZE{0, 90});
    shown = view();
    EXPECT_EQ(shown.misaligned, "") << "scrolled";
    EXPECT_GE(shown.fewest_rows, 6) << "scrolled";
    metrics->SetScrollPos(SIZE{0, 0});

    // Back to the opening folds for the next size.
    pages_->backtest().ToggleBacktestSection("bt.close.toggle");
    pages_->backtest().ToggleBacktestSection("bt.equity.toggle");
  }
}

}  // namespace
}  // namespace quorvel::pages
