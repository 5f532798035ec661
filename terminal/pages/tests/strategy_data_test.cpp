#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "app/setting_keys.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/worker/task_records.h"
#include "market/market_information_ui.h"
#include "market/market_watch_controller.h"
#include "net/reference_data.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/frame/page_model.h"
#include "pages/lists/trade_rows.h"
#include "pages/orders/close_all_dialog.h"
#include "pages_test_support.h"
#include "trade_test_support.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/surface.h"
#include "zov/canvas/text_observer.h"
#include "zov/testing/log_capture.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/layout_check.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/scroll_bar_ui.h"

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace quorvel::pages {
namespace {

using namespace zov::uikit;
using quorvel::mainframe::StrategyDataResult;

// 2026-03-03 10:00:00 in Shanghai.
constexpr int64_t kNow = 1772503200;

using testing::CellText;
using testing::Metric;

class StrategyDataTest : public testing::PagesTest {
 protected:
  StrategyDataResult Bundle(int32_t strategy_id) {
    StrategyDataResult data;
    data.strategyId = strategy_id;
    data.universe = {"sh600000", "sz000001"};
    data.balance = std::make_shared<T_Balance>();
    data.balance->init_cash = 100000;
    data.balance->balance = 90000;
    data.balance->margin = 10000;
    data.balance->today_init_total_assets = 100000;
    auto position = std::make_shared<T_Position>();
    position->position_id = 3;
    position->symbol = "sh600000";
    position->buysell = 'B';
    position->volume = 1000;
    position->avg_price = 10;
    position->used_margin = 10000;
    data.positions = {position};
    auto today = std::make_shared<Py_StrategyOrder>();
    today->strategy_id = strategy_id;
    today->orderid = 11;
    today->symbol = "sh600000";
    today->openclose = "O";
    today->qty = 1000;
    today->traded_qty = 1000;
    today->status = 3;
    today->price = 10;
    today->timestamp = kNow - 600;
    auto yesterday = std::make_shared<Py_StrategyOrder>(*today);
    yesterday->orderid = 10;
    yesterday->timestamp = kNow - 86400;
    data.orders = {yesterday, today};
    auto close = std::make_shared<T_Hold>();
    close->order_id = 9;
    close->symbol = "sh600000";
    close->openclose = 'C';
    close->buysell = 'B';
    close->profit = 300;
    close->commission = 5;
    close->close_time = kNow - 86400;
    data.holds = {close};
    data.dailyPl = {{"2026-03-02", strategy_id, 300, 0, 5}};
    data.initCash = 100000;
    return data;
  }
  void OpenOnPaperPage() {
    clock_.SetWallMs(kNow * 1000);
    AddToContext(testing::MakeStrategy(61, kRunPaperTrading));
    AddToContext(testing::MakeStrategy(62, kRunPaperTrading));
    Open();
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPagePaper);
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_papertrading_id = context->current_strategy_id = 61;
  }
  CListUI* List(const std::string& name) { return dynamic_cast<CListUI*>(Find(name)); }
  void Post(std::unique_ptr<StrategyDataResult> data) {
    ASSERT_TRUE(zov::uikit::PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgStrategyDataLoaded, 0,
                                        std::move(data)));
    host_.Pump();
  }
};

TEST_F(StrategyDataTest, OneBundleFillsListsOverviewAndChartOfThePaperPage) {
  OpenOnPaperPage();
  auto tick = std::make_shared<T_TickData>();
  tick->symbol = "sh600000";
  tick->price = 10.5f;
  frame_->state().ticks.Record(tick, nullptr);

  Post(std::make_unique<StrategyDataResult>(Bundle(61)));

  CListUI* universe = List("universe_list.papertrading");
  ASSERT_NE(universe, nullptr);
  EXPECT_EQ(universe->GetCount(), 2);
  CListUI* positions = List("list_positions.papertrading");
  ASSERT_NE(positions, nullptr);
  ASSERT_EQ(positions->GetCount(), 1);
  EXPECT_EQ(CellText(positions, 0, 7), "500");
  EXPECT_EQ(CellText(positions, 0, 8), "5.00%");
  // Only today's order and no closes of another day.
  CListUI* orders = List("list_orders.papertrading");
  ASSERT_EQ(orders->GetCount(), 1);
  EXPECT_EQ(CellText(orders, 0, 0), "11");
  EXPECT_EQ(CellText(orders, 0, 5), "全部成交");
  EXPECT_EQ(List("list_closeposition.papertrading")->GetCount(), 0);
  // The overview keeps every close for its cumulative figures.
  EXPECT_EQ(Metric(List("list_right.papertrading"), "总资产"), "100500.00");
  EXPECT_EQ(Metric(List("list_right.papertrading"), "持仓盈亏"), "500.00");
  EXPECT_EQ(Metric(List("list_left.papertrading"), "策略收益"), "0.50%");
  EXPECT_EQ(Metric(List("list_mid.papertrading"), "累计交易次数"), "1次");
  EXPECT_EQ(Metric(List("list_left.papertrading"), "夏普比率"), "--");
  auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.papertrading"));
  ASSERT_NE(chart, nullptr);

  // Selecting the order and the position makes them the ticket's.
  orders->SelectItem(0, false, false);
  pages_->Trading().SelectTradeRow("list_orders.papertrading");
  EXPECT_EQ(pages_->trade_lists().selected_order_id, 11);
  positions->SelectItem(0, false, false);
  pages_->Trading().SelectTradeRow("list_positions.papertrading");
  EXPECT_EQ(pages_->trade_lists().selected_position_id, 3);
  EXPECT_EQ(frame_->state().selected_symbol, "sh600000");
  EXPECT_EQ(Find("pt.enter_order.qty")->GetText(), "1");

  // Ticks rewrite the cells in place on the UI tick.
  tick = std::make_shared<T_TickData>(*tick);
  tick->price = 9.5f;
  frame_->state().ticks.Record(tick, nullptr);
  pages_->Trading().FillPositionStats();
  EXPECT_EQ(CellText(positions, 0, 7), "-500");
  EXPECT_EQ(Metric(List("list_right.papertrading"), "总资产"), "99500.00");

  // A late bundle of another strategy changes nothing.
  auto late = std::make_unique<StrategyDataResult>(Bundle(62));
  late->positions.clear();
  late->universe = {"sh600519"};
  Post(std::move(late));
  EXPECT_EQ(positions->GetCount(), 1);
  EXPECT_EQ(universe->GetCount(), 2);
}

// A page whose skin lacks a trade list says so (a diagnostic) and fills the rest.
TEST_F(StrategyDataTest, AMissingTradeListIsNamedAndTheRestFilled) {
  OpenOnPaperPage();
  for (const char* name : {"list_positions.papertrading", "list_orders.papertrading"}) {
    CControlUI* list = Find(name);
    ASSERT_NE(list, nullptr) << name;
    auto* parent = dynamic_cast<CContainerUI*>(list->GetParent());
    ASSERT_NE(parent, nullptr) << name;
    parent->Remove(list);
    ASSERT_EQ(Find(name), nullptr) << name;
  }
  zov::testing::LogCapture log;
  Post(std::make_unique<StrategyDataResult>(Bundle(61)));
  EXPECT_TRUE(log.Contains("[debug] ApplyStrategyDataToUI: list_positions 控件不存在\n")) << log.text();
  EXPECT_TRUE(log.Contains("[debug] ApplyStrategyDataToUI: list_orders 控件不存在\n")) << log.text();
  EXPECT_EQ(List("universe_list.papertrading")->GetCount(), 2);
  EXPECT_EQ(Metric(List("list_mid.papertrading"), "累计交易次数"), "1次");
}

// 交易天数 comes from the run's records when the balance has no count of its
// own: a paper run with a round trip and no daily P/L yet traded on two days.
TEST_F(StrategyDataTest, TradingDaysComeFromTheRunsOwnRecords) {
  OpenOnPaperPage();
  struct Case {
    const char* name;
    std::function<void(StrategyDataResult&)> change;
    const char* days;
    const char* trades;
  };
  const std::vector<Case> cases = {
      {"daily P/L, orders and a close", [](StrategyDataResult&) {}, "2天", "1次"},
      {"trades without daily P/L", [](StrategyDataResult& data) { data.dailyPl.clear(); }, "2天", "1次"},
      {"no trades",
       [](StrategyDataResult& data) {
         data.dailyPl.clear();
         data.orders.clear();
         data.holds.clear();
         data.positions.clear();
       },
       "0天", "0次"},
      {"the balance's own count", [](StrategyDataResult& data) { data.balance->trade_days = 5; }, "5天",
       "1次"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = std::make_unique<StrategyDataResult>(Bundle(61));
    c.change(*data);
    Post(std::move(data));
    EXPECT_EQ(Metric(List("list_mid.papertrading"), "交易天数"), c.days);
    EXPECT_EQ(Metric(List("list_mid.papertrading"), "累计交易次数"), c.trades);
  }
}

// What the pages ask of the market watch's K-line views.
class ViewRecordingMarket final : public quorvel::mainframe::IMarketWatchController {
 public:
  ViewRecordingMarket(std::vector<std::string>& calls, std::vector<std::string>* panels = nullptr)
      : calls_(calls), panels_(panels) {}
  void ActivateKLineView(const std::string& view, const std::string& symbol) override {
    calls_.push_back(view + " " + symbol);
  }
  void UpdateMarketInfoPanel(const std::string& symbol, const std::string& panel) override {
    if (panels_ != nullptr) panels_->push_back(panel + " " + symbol);
  }

 private:
  std::vector<std::string>& calls_;
  std::vector<std::string>* panels_;
};

// A paper or live page's chart and ticket open on the strategy's own symbol,
// not on whatever another page showed; a symbol picked from the universe stays.
TEST_F(StrategyDataTest, ThePagesChartOpensOnTheStrategysFirstUniverseSymbol) {
  struct Case {
    int page;
    int32_t run_type;
    const char* view;
    const char* ticket;
    const char* panel;
  };
  const Case cases[] = {
      {kPagePaper, kRunPaperTrading, "klinechartsview.papertrading", "pt.enter_order.symbol",
       "marketinfomation.papertrading"},
      {kPageLive, kRunLiveTrading, "klinechartsview.livetrading", "enter_order.symbol",
       "marketinfomation.livetrading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    std::vector<std::string> views;
    std::vector<std::string> panels;
    make_market_ = [&views, &panels](quorvel::mainframe::CMainFrame&) {
      return std::make_unique<ViewRecordingMarket>(views, &panels);
    };
    clock_.SetWallMs(kNow * 1000);
    AddToContext(testing::MakeStrategy(71, c.run_type));
    Open();
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(c.page);
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_strategy_id = 71;
      (c.page == kPagePaper ? context->current_papertrading_id : context->current_livetrading_id) = 71;
    }
    frame_->state().selected_symbol = "sh600519";  // what the market watch showed last
    views.clear();

    Post(std::make_unique<StrategyDataResult>(Bundle(71)));
    EXPECT_EQ(views, std::vector<std::string>{std::string(c.view) + " sh600000"});
    // The page's 盘口 panel opens on that symbol too.
    EXPECT_EQ(panels, std::vector<std::string>{std::string(c.panel) + " sh600000"});
    EXPECT_EQ(frame_->state().selected_symbol, "sh600000");
    EXPECT_EQ(Find(c.ticket)->GetText(), "sh600000");

    // A later bundle, or one after the user picked another universe symbol, keeps the symbol.
    Post(std::make_unique<StrategyDataResult>(Bundle(71)));
    frame_->state().selected_symbol = "sz000001";
    Post(std::make_unique<StrategyDataResult>(Bundle(71)));
    EXPECT_EQ(views.size(), 1u);
    EXPECT_EQ(frame_->state().selected_symbol, "sz000001");

    // An empty universe (a new strategy's) leaves the chart alone, and the 盘口
    // shows the chart's symbol: its quote, not labels only.
    auto empty = std::make_unique<StrategyDataResult>(Bundle(71));
    empty->universe.clear();
    frame_->state().selected_symbol = "sh600519";
    panels.clear();
    Post(std::move(empty));
    EXPECT_EQ(views.size(), 1u);
    EXPECT_EQ(frame_->state().selected_symbol, "sh600519");
    EXPECT_EQ(panels, std::vector<std::string>{std::string(c.panel) + " sh600519"});

    frame_.reset();
    host_.Pump();
    ResetContext();
  }
}

TEST_F(StrategyDataTest, OnOtherPagesABundleRefillsOnlyThatPagesUniverse) {
  OpenOnPaperPage();
  Post(std::make_unique<StrategyDataResult>(Bundle(61)));
  ASSERT_EQ(List("list_positions.papertrading")->GetCount(), 1);
  frame_->SwitchStrategyPage(kPageBacktest);
  auto other = std::make_unique<StrategyDataResult>(Bundle(61));
  other->positions.clear();
  Post(std::move(other));
  EXPECT_EQ(List("list_positions.papertrading")->GetCount(), 1);
  EXPECT_EQ(List("list_positions")->GetCount(), 0);
  EXPECT_EQ(List("universe_list.backtest")->GetCount(), 2);
}

// The chart as PNG files beside the tests.
TEST(PlChartTest, EmptyAndOneDaySeries) {
  PagePalette palette;
  palette.PlChartBackground = 0xFF0C1018;
  palette.PlChartPlotFill = 0xFF121820;
  palette.PlChartPlotBorder = 0xFF243040;
  palette.PlChartLineColor = 0xFF3BC9FF;
  palette.PlChartAxisTextColor = 0xFF7F8FA3;
  palette.PlChartGridColor = 0xFF1E2836;
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  const std::filesystem::path out = bin != nullptr ? std::filesystem::path(bin) / "tests" : ".";

  zov::canvas::Surface empty(400, 200);
  {
    zov::canvas::Canvas canvas(empty);
    PaintPlChart(canvas, 400, 200, {}, -1, 0, palette);
  }
  // Only the panel and the text: nothing of the curve's colour.
  int curve_pixels = 0;
  int text_pixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      const uint32_t pixel = empty.PixelAt(x, y);
      if (pixel == palette.PlChartLineColor) ++curve_pixels;
      if (pixel != palette.PlChartPlotFill && pixel != palette.PlChartBackground && x > 60 && x < 340 &&
          y > 20 && y < 170) {
        ++text_pixels;
      }
    }
  }
  EXPECT_EQ(curve_pixels, 0);
  EXPECT_GT(text_pixels, 20);
  (void)empty.WritePng((out / "pages_plchart_empty.png").string());

  zov::canvas::Surface one(400, 200);
  {
    zov::canvas::Canvas canvas(one);
    PaintPlChart(canvas, 400, 200, {{"2026-03-02", 1, 500, 0, 0}}, 0, 100000, palette);
  }
  // The single point sits at x 52 (the hover dot in the curve colour).
  const uint32_t dot = one.PixelAt(52, 12);
  EXPECT_EQ(dot, palette.PlChartLineColor);
  EXPECT_NE(one.PixelAt(60, 12), palette.PlChartLineColor);
  (void)one.WritePng((out / "pages_plchart_one_day.png").string());

  EXPECT_EQ(PlChartHoverIndex(400, 1, 200), 0);
  EXPECT_EQ(PlChartHoverIndex(400, 5, 52 + 147), 2);
  EXPECT_EQ(PlChartHoverIndex(400, 5, 10), -1);
  EXPECT_EQ(PlChartHoverIndex(100, 5, 60), -1);
}

// The amounts down a curve's sides stay a line apart however low the chart:
// no two labels' ink meets, and the highest and lowest are always there.
TEST(PlChartTest, TheAmountsOfALowChartStayALineApart) {
  struct Runs final : zov::canvas::TextRunObserver {
    std::vector<zov::canvas::TextRun> runs;
    void OnTextRun(const zov::canvas::TextRun& run) override { runs.push_back(run); }
  };
  const std::vector<DailyPlEntry> series = {{"2026-03-02", 1, 138199, 0, 0},
                                            {"2026-03-03", 1, -218830, 0, 0}};
  for (int height : {80, 100, 140, 200}) {
    SCOPED_TRACE(height);
    zov::canvas::Surface surface(400, height);
    Runs recorder;
    zov::canvas::SetTextRunObserver(&recorder);
    {
      zov::canvas::Canvas canvas(surface);
      PaintPlChart(canvas, 400, height, series, -1, 1000000, PagePalette{});
    }
    zov::canvas::SetTextRunObserver(nullptr);
    std::vector<zov::canvas::RectF> left;  // the amounts at x 4
    bool highest = false, lowest = false;
    for (const auto& run : recorder.runs) {
      if (run.ink.left > 30) continue;
      left.push_back(run.ink);
      highest = highest || run.text == "138199";
      lowest = lowest || run.text == "-80631";
    }
    EXPECT_TRUE(highest && lowest);
    for (size_t a = 0; a < left.size(); ++a) {
      for (size_t b = a + 1; b < left.size(); ++b)
        EXPECT_TRUE(left[a].Intersect(left[b]).IsEmpty()) << a << " and " << b;
    }
  }
}

// The live page's stock pool at 1600x960 in both screen layouts, and in a
// list as narrow as 190 pixels: measured with the real fonts, no cell is drawn
// over another or cut without "…" (a cut one shows its whole text as its
// tooltip), and the list scrolls sideways to the cells beyond its edge.
TEST_F(StrategyDataTest, TheLivePoolListKeepsItsCellsApart) {
  auto reference = std::make_shared<ReferenceData>();
  reference->stockMap["sh600000"].name = "浦发银行";
  reference->stockMap["sz000001"].name = "平安银行股份有限公司";
  PublishReferenceData(reference);
  clock_.SetWallMs(kNow * 1000);
  AddToContext(testing::MakeStrategy(71, kRunLiveTrading));
  struct Case {
    const char* layout;
    int list_width;  // 0: as the layout gives it
  };
  for (const Case& c : {Case{"0", 0}, Case{"1", 0}, Case{"0", 190}}) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " width " << c.list_width);
    settings_.values[quorvel::app::kSettingScreenLayoutMode] = c.layout;
    {
      // Nothing selected yet, so the page switch loads nothing of its own.
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_livetrading_id = context->current_strategy_id = 0;
    }
    settings_.values.erase(13);
    Open();
    frame_->ResizeClient(1600, 960);
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPageLive);
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      context->current_livetrading_id = context->current_strategy_id = 71;
    }
    Post(std::make_unique<StrategyDataResult>(Bundle(71)));
    auto tick = std::make_shared<T_TickData>();
    tick->symbol = "sz000001";
    tick->price = 10.5f;
    tick->pre_close = 10;
    frame_->state().ticks.Record(tick, nullptr);
    frame_->OnUiTick();
    if (c.list_width > 0) Find("strategy_universe")->SetFixedWidth(c.list_width);
    frame_->paint_manager().UpdateLayout();

    CListUI* list = List("universe_list.livetrading");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(CellText(list, 1, 2), "平安银行股份有限公司");
    EXPECT_NE(CellText(list, 1, 3), "--") << "the tick's price";
    // Rows reaching past the list are its scrolling (checked below); anything else is a fault.
    std::vector<std::string> faults;
    for (const auto& problem : zov::uikit::CheckLayout(zov::uikit::DumpControls(frame_->paint_manager()))) {
      if (problem.what.find("universe_list.livetrading") == std::string::npos) continue;
      const bool row_past_list =
          problem.kind == zov::uikit::LayoutProblem::kOutsideParent &&
          problem.what.find("universe_list.livetrading/ListHBoxElementUI ") != std::string::npos;
      if (!row_past_list) faults.push_back(problem.what);
    }
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    // Every cell lies in its row, side by side, and the rows reach beyond a narrow list by scrolling.
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(1));
    ASSERT_NE(row, nullptr);
    for (int k = 1; k < row->GetCount(); ++k) {
      EXPECT_GE(row->GetItemAt(k)->GetPos().left, row->GetItemAt(k - 1)->GetPos().right) << "cell " << k;
    }
    EXPECT_LE(row->GetItemAt(row->GetCount() - 1)->GetPos().right, row->GetPos().right);
    if (row->GetPos().right > list->GetPos().right) {
      CScrollBarUI* bar = list->GetList()->GetHorizontalScrollBar();
      ASSERT_NE(bar, nullptr);
      EXPECT_TRUE(bar->IsVisible());
      EXPECT_EQ(bar->GetBkColor(), CurrentPagePalette().ScrollTrackColor) << "in the skin's colours";
      EXPECT_EQ(bar->GetThumbColor(), CurrentPagePalette().ScrollThumbColor);
    }
  }
  PublishReferenceData(nullptr);
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

class CloseAllTest : public testing::PagesTest {};

TEST_F(CloseAllTest, DialogSizesItsListAndEscSendsNothing) {
  CCloseAllPositionsDialog dialog({{"sh600000", "浦发银行", 'B', 100, 10.0}});
  int list_height = 0;
  RECT window{};
  std::string hint;
  host_.SetIdleHandler([&, done = false]() mutable {
    if (done) return;
    done = true;
    list_height = dialog.GetPaintManager().FindControl("position_list_wrap")->GetFixedHeight();
    window = dialog.GetWindowRect();
    hint = dialog.GetPaintManager().FindControl("confirm_hint")->GetText();
    host_.KeyDown(dialog.GetHWND(), VK_ESCAPE);
  });
  EXPECT_EQ(dialog.RunModal(nullptr, "确认全部平仓"), quorvel::mainframe::kDialogCancelled);
  host_.SetIdleHandler(nullptr);
  EXPECT_EQ(list_height, 88);
  EXPECT_EQ(window.Height(), 252);
  EXPECT_EQ(hint, "确定要一键全部平仓以下 1 个持仓吗？");

  // Declined: close all sends nothing and says nothing.
  AddToContext(testing::MakeStrategy(71, kRunLiveTrading));
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_livetrading_id = context->current_strategy_id = 71;
  }
  auto position = std::make_shared<T_Position>();
  position->position_id = 1;
  position->symbol = "sh600000";
  position->buysell = 'B';
  position->volume = 10;
  position->freeze_volume = 3;
  pages_->Trading().FillPositionsList({position});
  std::vector<CloseAllDialogRow> offered;
  pages_->orders().SetCloseAllConfirm([&](std::vector<CloseAllDialogRow> rows) {
    offered = std::move(rows);
    return false;
  });
  pages_->Orders().CloseAllPositions();
  // Without a trade client the page says what is missing before asking.
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back(), "0|提示|请先选择实盘策略。");
  EXPECT_TRUE(offered.empty());
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

// Selecting a pool row of the live or paper page fills that page's 盘口 panel
// and, on the live page, moves the news card and its refresh to the symbol.
// On a Sunday morning the panel shows the symbol's last snapshot with its time.
TEST_F(StrategyDataTest, APoolRowMovesTheQuotePanelAndTheNews) {
  auto reference = std::make_shared<ReferenceData>();
  for (auto [symbol, name] : {std::pair{"sz000001", "平安银行"}, std::pair{"sh600519", "贵州茅台"}}) {
    reference->stockMap[symbol].symbol = symbol;
    reference->stockMap[symbol].name = name;
  }
  PublishReferenceData(reference);
  make_market_ = [](quorvel::mainframe::CMainFrame& window) {
    return std::make_unique<quorvel::market::MarketWatchController>(window);
  };
  struct Case {
    int page;
    const char* list;
    const char* panel;
  };
  for (const Case& c : {Case{kPageLive, "universe_list.livetrading", "marketinfomation.livetrading"},
                        Case{kPagePaper, "universe_list.papertrading", "marketinfomation.papertrading"}}) {
    SCOPED_TRACE(c.list);
    Open();
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(c.page);
    auto* list = dynamic_cast<CListUI*>(Find(c.list));
    ASSERT_NE(list, nullptr);
    for (const char* symbol : {"sz000001", "sh600519"}) {
      auto* row = new CListHBoxElementUI();
      for (const char* text : {"1", symbol, "-"}) {
        auto* cell = new CLabelUI();
        cell->SetText(text);
        row->Add(cell);
      }
      list->Add(row);
    }
    clock_.SetWallMs(1'798'323'600'000);  // Sunday 2026-12-27 06:20 on the exchange's clock
    // Friday's last ticks, stamped on the exchange's wall clock: 14:59:57 and 15:00:00.
    for (auto [symbol, price, seconds] : {std::tuple{"sz000001", 10.83f, int64_t{1'798'210'797}},
                                          std::tuple{"sh600519", 1703.5f, int64_t{1'798'210'800}}}) {
      auto tick = std::make_shared<T_TickData>();
      tick->symbol = symbol;
      tick->timestamp = seconds * 1000;
      tick->price = price;
      tick->pre_close = price - 0.05;
      tick->bid_levels = tick->ask_levels = 1;
      tick->bid_price[0] = price - 0.01f;
      tick->ask_price[0] = price + 0.01f;
      tick->bid_volume[0] = tick->ask_volume[0] = 300;
      frame_->state().ticks.Record(tick, nullptr);
    }
    auto* panel = dynamic_cast<quorvel::market::CMarketInformationUI*>(Find(c.panel));
    ASSERT_NE(panel, nullptr);
    for (auto [index, symbol, name, last, time] :
         {std::tuple{1, "sh600519", "贵州茅台", "1703.50", "12-25 15:00:00"},
          std::tuple{0, "sz000001", "平安银行", "10.83", "12-25 14:59:57"}}) {
      ASSERT_TRUE(list->SelectItem(index, false, true));
      host_.Pump();
      EXPECT_EQ(panel->symbol(), symbol);
      EXPECT_EQ(panel->name(), name);
      EXPECT_EQ(panel->texts().last_price, last);
      EXPECT_EQ(panel->texts().bid_volume[0], "300");
      EXPECT_EQ(panel->texts().time, time);
      if (c.page == kPageLive) {
        EXPECT_EQ(frame_->state().news_symbol, symbol);
        EXPECT_EQ(Find("lt.news.symbol")->GetText(), std::string(symbol) + "  " + name);
      }
    }
    frame_.reset();
    host_.Pump();
  }
  PublishReferenceData(nullptr);
}

}  // namespace
}  // namespace quorvel::pages
