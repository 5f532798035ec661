// A paper strategy traded from its page against an in-process sandbox with
// its live services: the bundle fills the page, the ticket's market buy
// fills, the lists and the overview follow.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mainframe/results/result_records.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/trade_client.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/frame/page_model.h"
#include "pages_sandbox_support.h"
#include "quorvel/net/push_records.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy/strategy_core.h"
#include "trade_test_support.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/message_loop.h"

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunStockSelection;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

using testing::CellText;
using testing::Metric;

// Fixture for trading a paper strategy from its page while the sandbox fills the orders. Both
// tests call OpenPaperStrategy first, since it opens the window and selects the strategy, and
// QuoteTenYuan after it, since that writes into the frame's state.
class PaperTradingSandboxTest : public testing::SandboxPagesTest {
 protected:
  void AddServices(sandbox::Sandbox& world) override {
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 0;
    live_options.trading.match_interval_ms = 0;
    live_ = sandbox::AddLiveServices(world, live_options);
  }
  void SetUp() override {
    // The base set-up comes first because the next line needs the address of the world it leaves
    // in world_.
    SandboxPagesTest::SetUp();
    CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
  }
  void TearDown() override {
    // The core holds a bare pointer to trade_. It is stopped here, while the client still exists,
    // and before the base class tears down the rest.
    core_.Stop();
    SandboxPagesTest::TearDown();
  }

  // A paper strategy of the demo user, its engine started with orders going to
  // the sandbox's trading centre, selected on the paper page.
  void OpenPaperStrategy(const std::string& name) {
    sandbox::StrategyRecord record;
    record.user_id = user_id_;
    record.run_type = kRunPaperTrading;
    record.name = name;
    record.init_cash = 1'000'000;
    // The sandbox assigns the id. The same id then goes into the terminal's context, the core's
    // strategy and the row selection, so that they all mean one strategy.
    paper_id_ = world_->state().CreateStrategy(record).strategy_id;
    AddToContext(testing::MakeStrategy(paper_id_, kRunPaperTrading));
    trade_ = std::make_unique<CTradeClient>(CreateLargeMessageChannel(world_->Address("trading_center")),
                                            world_->Address("trading_center"), nullptr);
    // The core does not own the client, and it gets the client before Start so that no order can
    // come ahead of it.
    core_.SetOrderClient(trade_.get());
    // A failed ASSERT leaves only this helper, not the test that called it, which is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(core_.Start(quorvel::strategy::StrategyRunParams{}, nullptr).ok());
    Open();
    frame_->SwitchTopPage(kTopPageStrategy);
    frame_->SwitchStrategyPage(kPagePaper);
    ASSERT_TRUE(SelectRow("papertrading.strategy", paper_id_));
  }

  // sh600000 at 10.00 with five levels a cent apart, as the selected symbol.
  std::shared_ptr<T_TickData> QuoteTenYuan() {
    auto tick = std::make_shared<T_TickData>();
    tick->symbol = "sh600000";
    tick->price = 10.0f;
    tick->ask_levels = tick->bid_levels = 5;
    tick->ask_price = {10.01f, 10.02f, 10.03f, 10.04f, 10.05f};
    tick->bid_price = {9.99f, 9.98f, 9.97f, 9.96f, 9.95f};
    // Recording the tick and selecting its symbol are separate steps: the first supplies the
    // price, the second tells which symbol the ticket is for.
    frame_->state().ticks.Record(tick, nullptr);
    frame_->state().selected_symbol = "sh600000";
    // The caller gets the tick back so that it can build a later one from it.
    return tick;
  }

  sandbox::LiveServices live_;
  quorvel::strategy::StrategyCore core_;
  // Declared after core_, so it is destroyed before it; TearDown has to stop the core first.
  std::unique_ptr<CTradeClient> trade_;
  int32_t paper_id_ = 0;
};

TEST_F(PaperTradingSandboxTest, PaperStrategyTradedFromItsTicket) {
  ASSERT_NO_FATAL_FAILURE(OpenPaperStrategy("纸面交易"));
  auto* right = dynamic_cast<CListUI*>(Find("list_right.papertrading"));
  // The row appears some time after the page is opened, so the test pumps messages until the
  // metric can be found at all, and only then checks its value.
  ASSERT_TRUE(PumpUntil([&] { return Metric(right, "总资产") != "<missing>"; }, 10000));
  EXPECT_EQ(Metric(right, "总资产"), "0.00");  // no account before the first order

  // A market buy from the ticket.
  auto tick = QuoteTenYuan();
  Find("pt.enter_order.qty")->SetText("100");
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "pt.ordertype.market"));
  ASSERT_TRUE(ClickControl(frame_->paint_manager(), "pt.createorder.buy_open"));
  // toasts_.front() is evaluated only when the expectation fails, that is when there is a toast,
  // so an empty list is never dereferenced.
  EXPECT_TRUE(toasts_.empty()) << toasts_.front();

  // What the order and position pushes bring.
  pages_->trading().ReloadOrdersList();
  pages_->trading().ReloadStrategyLists();
  auto* orders = dynamic_cast<CListUI*>(Find("list_orders.papertrading"));
  ASSERT_NE(orders, nullptr);
  ASSERT_EQ(orders->GetCount(), 1);
  EXPECT_EQ(CellText(orders, 0, 5), "全部成交");
  auto* positions = dynamic_cast<CListUI*>(Find("list_positions.papertrading"));
  ASSERT_EQ(positions->GetCount(), 1);
  EXPECT_EQ(CellText(positions, 0, 1), "sh600000");

  // Total assets follow the ticks.
  const std::string before = Metric(right, "总资产");
  // A copy, because the earlier tick was handed to Record as a shared pointer and changing it in
  // place could change what was recorded. Only the last price moves, from 10 to 11; the copied
  // levels stay around 10.
  tick = std::make_shared<T_TickData>(*tick);
  tick->price = 11.0f;
  frame_->state().ticks.Record(tick, nullptr);
  // The stats are refilled by hand here. With 100 shares held, a price one yuan higher is worth
  // 100 more, but the test asks only that the total changes.
  pages_->Trading().FillPositionStats();
  EXPECT_NE(Metric(right, "总资产"), before);
  EXPECT_NE(CellText(positions, 0, 7), "--");
}

// The main window's ticket commands through its seam: sizing by a fraction
// of the funds, steps, types and levels, then a buy the sandbox fills.
TEST_F(PaperTradingSandboxTest, TicketCommandsThroughTheSeamSizeStepAndPlace) {
  ASSERT_NO_FATAL_FAILURE(OpenPaperStrategy("纸面下单"));
  quorvel::mainframe::IStrategyPagesController& seam = *frame_->state().pages;

  auto tick = QuoteTenYuan();
  CControlUI* qty = Find("pt.enter_order.qty");
  CControlUI* price = Find("pt.enter_order.price");
  ASSERT_NE(qty, nullptr);
  ASSERT_NE(price, nullptr);

  // A third of 10,000 at 10.00 is 333 shares, whole lots of 100: 300.
  pages_->trade_lists().paper_available = 10000;
  seam.Orders().FillQtyFromPositionFraction(3, true);
  EXPECT_EQ(qty->GetText(), "300");
  seam.Orders().FillQtyFromPositionFraction(0, true);  // outside 1..6: unchanged
  // If 7 were accepted, 10,000 / 7 / 10.00 would give 142 shares and so 100 after rounding to
  // lots. The quantity staying at 300 shows that the call was ignored.
  seam.Orders().FillQtyFromPositionFraction(7, true);
  EXPECT_EQ(qty->GetText(), "300");
  // Each row is one step: `price` chooses the price field over the quantity, and `delta` gives the
  // direction. The rows build on each other, so their order matters: the quantity goes 300, 400,
  // 300 by lots of 100, then the price 10.00, 10.01, 10.00 by cents, and a delta of 0 moves
  // nothing.
  struct Step {
    bool price;
    int delta;
    const char* qty;
    const char* price_text;
  } steps[] = {{false, 1, "400", "10.00"},
               {false, -1, "300", "10.00"},
               {true, 1, "300", "10.01"},
               {true, -1, "300", "10.00"},
               {true, 0, "300", "10.00"}};
  // The quantity rows expect a price text too, so the price needs a known start before the loop.
  price->SetText("10.00");
  for (const Step& step : steps) {
    seam.Orders().StepManualOrder(step.price, step.delta, true);
    EXPECT_EQ(qty->GetText(), step.qty);
    EXPECT_EQ(price->GetText(), step.price_text);
  }

  // Market orders show their levels; an unknown type changes nothing.
  CControlUI* levels = Find("pt.layout_market_level");
  ASSERT_NE(levels, nullptr);
  seam.Orders().SetManualOrderType(3, true);
  EXPECT_TRUE(levels->IsVisible());
  // Tried while the levels are visible, so falling back to a type that hides them would show.
  seam.Orders().SetManualOrderType(9, true);
  EXPECT_TRUE(levels->IsVisible());
  // Hiding the levels first makes their return after SetMarketLevel a real change.
  seam.Orders().SetManualOrderType(2, true);
  EXPECT_FALSE(levels->IsVisible());
  seam.Orders().SetMarketLevel(6, true);  // buy 2, and the type becomes market
  EXPECT_TRUE(levels->IsVisible());
  EXPECT_EQ(pages_->trade_lists().market_level, 6);

  // An unknown action sends nothing; buy to open is filled by the sandbox.
  seam.Orders().SubmitManualOrder(5, true);
  // The ticket now holds 300 shares, left by the last step, and the market type set along with
  // level 6.
  seam.Orders().SubmitManualOrder(0, true);
  EXPECT_TRUE(toasts_.empty()) << toasts_.front();
  pages_->trading().ReloadOrdersList();
  auto* orders = dynamic_cast<CListUI*>(Find("list_orders.papertrading"));
  ASSERT_NE(orders, nullptr);
  // One order for two submits: the unknown action 5 left nothing in the list.
  ASSERT_EQ(orders->GetCount(), 1);
  EXPECT_EQ(CellText(orders, 0, 5), "全部成交");

  // Lot ids that are no order ids close nothing.
  seam.Orders().CloseOpenLot(0, true);
  // The cast comes before the shift because shifting a plain int by 40 bits is undefined. The
  // result, 1,099,511,627,776, does not fit in 32 bits.
  seam.Orders().CloseOpenLot(int64_t{1} << 40, true);
  EXPECT_TRUE(toasts_.empty());
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

using testing::CellText;

class UniverseSandboxTest : public testing::SandboxPagesTest {};

TEST_F(UniverseSandboxTest, CsvImportAppendsInOrderAndClearingAnEmptyPoolAsksNothing) {
  const int32_t id = AddStrategy(kRunLiveTrading, "股票池");
  LogIn();
  CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
  // The reference data knows the stocks, so bare codes get their exchange.
  auto data = std::make_shared<ReferenceData>();
  // Keys and symbols carry the exchange prefix. sh600000 is not in the CSV; it is there for the
  // symbol added by hand later.
  for (const char* code : {"sh600519", "sz000001", "sz000858", "sh601318", "sh600000"}) {
    data->stockMap[code].symbol = code;
  }
  PublishReferenceData(data);
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageLive);

  // With nothing to clear, the user gets a notice and no confirmation box.
  pages_->trading().ClearUniverse(id);
  ASSERT_FALSE(toasts_.empty());
  EXPECT_EQ(toasts_.back(), "0|提示|当前策略股票池已为空。");
  EXPECT_TRUE(dialogs_.message_boxes().empty());

  // Seeds the pool with one symbol that the CSV repeats, so the import meets a duplicate.
  ASSERT_EQ(CDataCenterClient::Instance()->UpdateStrategyUniverseInOrder(id, {"sz000001"}), 0);
  const auto path = std::filesystem::temp_directory_path() / "quorvel_pages_universe.csv";
  {
    // The inner scope closes the stream, so the rows are flushed to disk before the import opens
    // the file.
    std::ofstream out(path);
    // Six rows follow the header. 600519, 000858.SZ and 601318 are new and show two ways of
    // writing a code, sz000001 is already in the pool, and the empty code and 备注 are not
    // recognised. That gives the 3 new and 2 skipped in the message; the duplicate and the header
    // are in neither count.
    out << "代码,名称\n600519,茅台\nsz000001,平安\n000858.SZ,五粮液\n601318,平安\n,空\n备注,无\n";
  }
  zov::uikit::SetFileDialogService(&dialogs_);
  dialogs_.QueueFileAnswer(path.string());
  // Both answers are queued beforehand because the import asks its questions inside the call.
  dialogs_.QueueMessageBoxAnswer(IDOK);
  pages_->trading().ImportUniverseFromCsv(id);
  zov::uikit::SetFileDialogService(nullptr);
  ASSERT_FALSE(dialogs_.message_boxes().empty()) << toasts_.back();
  EXPECT_EQ(
      dialogs_.message_boxes().back().text,
      "将把 CSV 中的 3 个新标的加入当前策略股票池，已有标的会保留。另有 2 行未识别，将跳过。是否继续？");
  EXPECT_EQ(toasts_.back(), "1|导入成功|已加入 3 个标的。 2 行未识别已跳过。");
  std::vector<std::string> stored;
  ASSERT_TRUE(CDataCenterClient::Instance()->GetStrategyUniverse(id, stored));
  // The symbol already stored keeps its place at the front, and the new ones follow in file order.
  EXPECT_EQ(stored, (std::vector<std::string>{"sz000001", "sh600519", "sz000858", "sh601318"}));
  std::filesystem::remove(path);

  // Adding keeps the order; removing deletes in place.
  pages_->trading().SetCodeAsker([] { return std::optional<std::string>(" 600000\t"); });
  // The typed code has blanks around it and no exchange; it is trimmed and resolved through the
  // reference data to sh600000.
  pages_->trading().AddUniverseSymbol(id);
  EXPECT_EQ(toasts_.back(), "1|添加成功|已添加 sh600000 到默认股票池。");
  dialogs_.QueueMessageBoxAnswer(IDOK);
  pages_->trading().RemoveUniverseSymbol(id, "sh600519");
  // Emptied so that the second read cannot pass on entries left from the first.
  stored.clear();
  ASSERT_TRUE(CDataCenterClient::Instance()->GetStrategyUniverse(id, stored));
  EXPECT_EQ(stored, (std::vector<std::string>{"sz000001", "sz000858", "sh601318", "sh600000"}));
  auto* list = dynamic_cast<CListUI*>(Find("universe_list.livetrading"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 4);
  // Reference data is published process-wide, so an empty set replaces the five stocks before
  // other tests run.
  PublishReferenceData(std::make_shared<ReferenceData>());
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

class StockSelectionSandboxTest : public testing::SandboxPagesTest {};

TEST_F(StockSelectionSandboxTest, RunCodeFillsTheSelectionListWithThePicks) {
  const int32_t id = AddStrategy(kRunStockSelection, "均线选股");
  LogIn();
  CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
  Open();
  frame_->SwitchTopPage(kTopPageStockSelection);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // RunSelectedStrategy is given a mode but no id, so the strategy to run is set in the shared
    // context, under its mutex.
    context->current_stockselection_id = context->current_strategy_id = id;
  }
  pages_->editor().RunSelectedStrategy(kModeStockSelection);
  // The run finishes in the background. The test waits for the picks to reach the sandbox, then
  // for the worker's queue to drain, and pumps once more for messages posted on the way.
  ASSERT_TRUE(PumpUntil([&] { return !world_->state().Records(id).universe.empty(); }, 10000));
  ASSERT_TRUE(PumpUntil([&] { return frame_->state().worker->Pending() == 0; }, 10000));
  host_.Pump();
  EXPECT_TRUE(dialogs_.message_boxes().empty());
  // The centre's UPDATE_UNIVERSE push, as the message centre delivers it.
  auto status = std::make_unique<quorvel::net::StatusUpdate>();
  status->id = id;
  status->status = 6;
  // The message takes over the status object, and the window handles it at the next Pump, so the
  // list is read only after that.
  ASSERT_TRUE(zov::uikit::PostMessage(frame_->GetHWND(), quorvel::mainframe::kMsgStrategyStatus, 0,
                                      std::move(status)));
  host_.Pump();
  auto* list = dynamic_cast<CListUI*>(Find("universe_list.stockselection"));
  ASSERT_NE(list, nullptr);
  // The expected picks come from the sandbox's own record, not from fixed symbols. The wait above
  // ensured that there is at least one, so front() is valid.
  const auto picks = world_->state().Records(id).universe;
  ASSERT_EQ(list->GetCount(), static_cast<int>(picks.size()));
  EXPECT_EQ(CellText(list, 0, 1), picks.front());
}

}  // namespace
}  // namespace quorvel::pages
