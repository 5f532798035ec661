// The click chain's blocks 11 and 12: every row reaches its command in
// order, twins and prefixes match as the list commands expect, and the
// documentation opener tries its folders in order; headless, with
// recording pages and market watch.
#include "mainframe/clicks/command_blocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mainframe/clicks/click_chain.h"
#include "mainframe/clicks/indicator_host.h"
#include "mainframe/main_frame.h"
#include "mainframe/testing/mock_strategy_pages.h"
#include "mainframe_test_support.h"
#include "test_stores.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::mainframe {
namespace {

using namespace zov::uikit;
using Log = std::vector<std::string>;

// Suffix that tells a paper command from a live one in the log, so "order:1:pt" and "order:1:lt"
// cannot be confused.
std::string Arg(bool paper) {
  return paper ? ":pt" : ":lt";
}

// Writes one line per command, made of a short word and the arguments, into a log that the fixture
// owns. The same log is handed to RecordingMarket, so the tests see the order of calls across both
// objects. The log is held by reference and has to outlive the frame that owns this object.
class RecordingPages final : public testing::MockStrategyPages {
 public:
  explicit RecordingPages(Log& log) : log_(log) {}
  void ConfirmDeleteStrategy(const std::string& name) override { log_.push_back("delete:" + name); }
  void TogglePanel(const std::string& name) override { log_.push_back("panel:" + name); }
  void FoldStrategyList(int page) override { log_.push_back("fold:" + std::to_string(page)); }
  // A side of -1 is recorded as it comes; the click on top.menu.trade is expected to pass it,
  // while flashorder.buy passes 0 and flashorder.sell passes 1.
  void OpenQuickOrderWindow(int side, const std::string& symbol) override {
    log_.push_back("quick:" + std::to_string(side) + ":" + symbol);
  }
  void SubmitManualOrder(int action, bool paper) override {
    log_.push_back("order:" + std::to_string(action) + Arg(paper));
  }
  void SetManualOrderType(int type, bool paper) override {
    log_.push_back("type:" + std::to_string(type) + Arg(paper));
  }
  void SetMarketLevel(int level, bool paper) override {
    log_.push_back("level:" + std::to_string(level) + Arg(paper));
  }
  void FillQtyFromPositionFraction(int n, bool paper) override {
    log_.push_back("fraction:" + std::to_string(n) + Arg(paper));
  }
  // The first argument picks the word and delta keeps its sign, so a price step down on the paper
  // page reads "price:-1:pt".
  void StepManualOrder(bool price, int delta, bool paper) override {
    log_.push_back(std::string(price ? "price:" : "qty:") + std::to_string(delta) + Arg(paper));
  }
  void CloseOpenLot(int64_t id, bool paper) override {
    log_.push_back("close_lot:" + std::to_string(id) + Arg(paper));
  }
  void CancelSelectedOrder() override { log_.push_back("cancel"); }
  // std::to_string turns the bool into an int, so the line ends in 1 or 0, not in true or false.
  void ShowPositionListButtons(bool summary) override {
    log_.push_back("pos_buttons:" + std::to_string(summary));
  }
  void CloseAllPositions() override { log_.push_back("close_all"); }
  void FillOpenHoldRows() override { log_.push_back("open_holds"); }
  void CancelAllOrders() override { log_.push_back("cancel_all"); }
  void FilterOrders(int filter) override { log_.push_back("filter:" + std::to_string(filter)); }
  void ResetSelectedOrder() override { log_.push_back("reset_order"); }
  void RefreshOrdersList() override { log_.push_back("orders"); }
  void ShowOrderListButtons(bool today) override { log_.push_back("order_buttons:" + std::to_string(today)); }
  void QueryHistoryOrders() override { log_.push_back("query_orders"); }
  void ExportHistoryOrders() override { log_.push_back("export_orders"); }
  void ToggleOrderMarkers(bool history) override { log_.push_back("markers:" + std::to_string(history)); }
  void RefreshLiveOrderMarkers() override { log_.push_back("live_markers"); }
  void QueryHistoryCloses() override { log_.push_back("query_closes"); }
  void ToggleOpenCloseLinks(bool history) override { log_.push_back("links:" + std::to_string(history)); }
  void ExportHistoryCloses() override { log_.push_back("export_closes"); }
  void OpenNewsLink(const std::string& name) override { log_.push_back("news:" + name); }
  void EditStockPool(const std::string& name) override { log_.push_back("pool:" + name); }
  void ViewStrategyLogFile() override { log_.push_back("log_file"); }
  // The three page switches log and report success without changing any frame state, so what a
  // later click reads from the state is not affected by this object.
  bool SwitchTopPage(int page) override {
    log_.push_back("top:" + std::to_string(page));
    return true;
  }
  bool SwitchStrategyPage(int page) override {
    log_.push_back("strategy:" + std::to_string(page));
    return true;
  }
  bool SwitchZndpMarket(int market) override {
    log_.push_back("market:" + std::to_string(market));
    return true;
  }

 private:
  Log& log_;
};

// Counterpart of RecordingPages for the market watch. Sharing the log makes mixed sequences
// checkable, such as "links:1" from the pages followed by "live_links" from here.
class RecordingMarket final : public IMarketWatchController {
 public:
  explicit RecordingMarket(Log& log) : log_(log) {}
  void SetWatchlistGroup(int group) override { log_.push_back("group:" + std::to_string(group)); }
  void SaveWatchlistGroups() override { log_.push_back("save_groups"); }
  void RefreshWatchlistView() override { log_.push_back("watchlist_view"); }
  void AddWatchlistSymbol(const std::string& s) override { log_.push_back("watch_add:" + s); }
  void RemoveWatchlistSymbol(const std::string& s) override { log_.push_back("watch_remove:" + s); }
  void OpenZndpDetachWindow(int market) override { log_.push_back("detach:" + std::to_string(market)); }
  void FillZndpStocksLists(int category) override { log_.push_back("category:" + std::to_string(category)); }
  void SortListRows(const std::string& list) override { log_.push_back("sort:" + list); }
  bool OnPageIndicatorClick(const std::string& name) override {
    log_.push_back("indicator:" + name);
    return true;
  }
  void OnPeriodButton(int period) override { log_.push_back("period:" + std::to_string(period)); }
  // The control passed to the two menu calls is left out of the log, so the tests do not check
  // which button a menu hangs from.
  void ShowChartLayoutMenu(CControlUI*) override { log_.push_back("split_menu"); }
  void ShowChartsPerPageMenu(CControlUI*) override { log_.push_back("page_menu"); }
  void TurnMultiSymbolPage(int delta) override { log_.push_back("pager:" + std::to_string(delta)); }
  void ExitMultiSymbolMode() override { log_.push_back("pager_exit"); }
  void OnMultiPeriodButton(const std::string& name) override { log_.push_back("multi:" + name); }
  void ToggleZndpSidePanel(const std::string& name) override { log_.push_back("side:" + name); }
  void ToggleQuoteBoard(const std::string& name) override { log_.push_back("board:" + name); }
  void SetZndpPoolPeriod(const std::string& name) override { log_.push_back("pool_period:" + name); }
  void ShowZndpLongShort(bool short_lists) override {
    log_.push_back("long_short:" + std::to_string(short_lists));
  }
  void RefreshLiveOpenCloseLinks() override { log_.push_back("live_links"); }
  void LoadNewsForSymbol(const std::string& s) override { log_.push_back("load_news:" + s); }
  // The chart pointer is ignored here and in SyncIndicatorButtons, which lets a test pass nullptr
  // through the indicator host.
  void SyncIndicatorStateAcrossCharts(quorvel::chart::CKLineCharts*) override {
    log_.push_back("sync_state");
  }
  void SyncIndicatorButtons(quorvel::chart::CKLineCharts*) override { log_.push_back("sync_buttons"); }
  void OnIndicatorSettingsChanged() override { log_.push_back("settings_changed"); }

 private:
  Log& log_;
};

// Agent manager that merely remembers its dock mode, so a test can tell whether a click changed
// it.
class Agents final : public IGlobalAgentManager {
 public:
  void PollAgents() override {}
  void ShutdownAllAgents() override {}
  int GetDockMode() const override { return mode; }
  void SetDockMode(int m) override { mode = m; }
  int mode = 0;
};

class CommandBlocksTest : public testing::HeadlessTest {
 protected:
  // The order matters: the chain was built on the frame and its notifications, so it goes first.
  // The frame then takes the recording objects with it while log_ still exists, and messages left
  // in the queue are pumped before the base class tears down.
  void TearDown() override {
    chain_.reset();
    frame_.reset();
    host_.Pump();
    HeadlessTest::TearDown();
  }
  // Builds the window, the chain and both command blocks. Tests call it themselves instead of
  // relying on SetUp, because the API document test has to pass its own options.
  void Open(CommandBlockOptions options = {}) {
    MainFrameOptions frame_options;
    frame_options.settings = &settings_;
    frame_options.pages = std::make_unique<RecordingPages>(log_);
    frame_options.market = std::make_unique<RecordingMarket>(log_);
    frame_options.clock = &clock_;
    frame_ = std::make_unique<CMainFrame>(std::move(frame_options));
    ASSERT_TRUE(frame_->CreateMainWindow("Quorvel")) << frame_->GetBuildError();
    // The handler passed here receives the clicks that nothing in the chain claimed. It keeps the
    // sender's name, or an empty string when there is no sender.
    chain_ = std::make_unique<ClickChain>(*frame_, frame_->notifications(), [this](TNotifyUI& msg) {
      fallbacks_.push_back(msg.pSender != nullptr ? msg.pSender->GetName() : "");
    });
    // Without a folder from the test, the document lookup starts from a path that is not expected
    // to exist, so the result does not depend on the machine.
    if (options.program_dir.empty()) options.program_dir = "/nonexistent/quorvel";
    InstallCommandBlocks(*chain_, *frame_, std::move(options));
    // Commands that work on the selected symbol show this value in the log, as in
    // "watch_add:600000" or "quick:0:600000".
    frame_->state().selected_symbol = "600000";
    // Drops whatever the window's creation and the installation of the blocks have logged, so a
    // test starts with an empty log.
    log_.clear();
  }
  CControlUI* Find(const std::string& name) { return frame_->paint_manager().FindControl(name); }
  // A control of that name in the window's tree.
  template <typename Control = CButtonUI>
  Control* AddToTree(const std::string& name) {
    // The root has to be a container, since the new control is added directly to it.
    auto* root = dynamic_cast<CContainerUI*>(frame_->paint_manager().GetRoot());
    // The skin's own control of that name steps aside for the test's.
    if (CControlUI* skin = Find(name)) skin->SetName(name + ".skin");
    auto* control = new Control();
    control->SetName(name);
    root->Add(control);
    return control;
  }
  // Sends a click to the chain directly, not through the window's own message handling. A name
  // that the tree lacks gets a temporary button that lives until the end of this call, so made-up
  // names such as "market_level.x" can be clicked too.
  void Click(const std::string& name) {
    CControlUI* sender = Find(name);
    std::unique_ptr<CControlUI> loose;
    if (sender == nullptr) {
      loose = std::make_unique<CButtonUI>();
      loose->SetName(name);
      sender = loose.get();
    }
    // Type and sender are the only fields set; the commands under test are chosen by the sender's
    // name.
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = sender;
    chain_->OnClick(msg);
  }
  // Clears the log first, so the returned copy holds just what these clicks caused, in order.
  // fallbacks_ is not cleared and keeps growing over the whole test.
  Log ClickAll(const std::vector<std::string>& names) {
    log_.clear();
    for (const std::string& name : names) Click(name);
    return log_;
  }

  // The settings and the log are declared before frame_, which refers to both, and so they are
  // destroyed after it.
  quorvel::app::testing::MemorySettingsStore settings_;
  Log log_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<ClickChain> chain_;
  // Names of the unclaimed clicks, in order. An empty list after a series of clicks means that the
  // chain claimed all of them.
  std::vector<std::string> fallbacks_;
};

// The pages' delete buttons and the pagers' captions are the skin's own controls.
TEST_F(CommandBlocksTest, TheSkinsDeleteButtonsReachTheDeletionAndItsPagersHaveCaptions) {
  Open();
  for (const char* name : {"delete.research", "delete.backtest", "delete.stockselection",
                           "delete.papertrading", "delete.livetrading"}) {
    SCOPED_TRACE(name);
    // The click alone would not prove that the skin has the button, because Click makes up a
    // missing one. This check does, and also requires it to be a button.
    ASSERT_NE(dynamic_cast<CButtonUI*>(Find(name)), nullptr);
    EXPECT_EQ(ClickAll({name}), Log{std::string("delete:") + name});
  }
  for (const char* name :
       {"label.livetrading.multisymbol.page", "label.pt.multisymbol.page", "livetrading.multisymbol.pager",
        "pt.multisymbol.pager", "btn.pt.split", "btn.pt.multisymbol", "btn.pt.multisymbol.prev",
        "btn.pt.multisymbol.next", "btn.pt.multisymbol.exit", "btn.livetrading.multisymbol",
        "klinechartsview.livetrading", "klinechartsview.papertrading", "klinechartsview.backtest",
        "klinechartsview.watchlist"}) {
    // Presence is all that is checked here; these controls are not clicked.
    EXPECT_NE(Find(name), nullptr) << name;
  }
}

// All rows run on one frame, so state left by one row is still there for the next. The whole log
// is compared, so an extra or misplaced call fails a row just as a missing one does.
TEST_F(CommandBlocksTest, EveryRowOfTheSecondBlockReachesItsCommand) {
  Open();
  struct Row {
    std::vector<std::string> names;
    Log expected;
  };
  // A row clicks its names in order and lists the calls of all of them together. One click may
  // cause several: watchlist.group.1 sets the group, saves it and refreshes the view, and
  // zndp.menu.stocks.a switches to market 0 and then sorts four lists, whereas zndp.menu.stocks.hk
  // just switches the market.
  const Row rows[] = {
      {{"delete.research", "delete.stockselection", "delete.livetrading"},
       {"delete:delete.research", "delete:delete.stockselection", "delete:delete.livetrading"}},
      {{"ss.switch.universe", "bt.switch.log", "bt.kline.restore", "pt.switch.position", "rs.toolbar.code",
        "showcode.livetrading"},
       {"panel:ss.switch.universe", "panel:bt.switch.log", "panel:bt.kline.restore",
        "panel:pt.switch.position", "panel:rs.toolbar.code", "panel:showcode.livetrading"}},
      {{"bt.strategy.toggle", "pt.strategy.expand", "lt.strategy.toggle"}, {"fold:1", "fold:2", "fold:3"}},
      {{"top.menu.home", "top.menu.my", "top.menu.zndp", "top.menu.stockselection", "top.menu.community"},
       {"top:0", "top:2", "top:5", "top:7", "top:9"}},
      {{"watchlist.group.1"}, {"group:1", "save_groups", "watchlist_view"}},
      {{"zndp.watchlist.add.stocks.hk", "watchlist.remove.symbol"},
       {"watch_add:600000", "watch_remove:600000"}},
      {{"top.menu.trade", "flashorder.buy", "flashorder.sell"},
       {"quick:-1:600000", "quick:0:600000", "quick:1:600000"}},
      {{"zndp.menu.stocks.hk"}, {"market:1"}},
      {{"zndp.menu.stocks.a"},
       {"market:0", "sort:window.zndp.list1.stocks", "sort:window.zndp.list2.stocks",
        "sort:window.zndp.list3.stocks", "sort:window.zndp.list4.stocks"}},
      {{"zndp.menu.futures.cn"},
       {"market:3", "sort:window.zndp.list1.futures", "sort:window.zndp.list2.futures",
        "sort:window.zndp.list3.futures", "sort:window.zndp.list4.futures"}},
      {{"zndp.menu.foreign", "zndp.btn.open.new.window"}, {"market:5", "detach:0"}},
      {{"strategy.menu.research", "strategy.menu.tradeescrow"}, {"strategy:0", "strategy:4"}},
      {{"btn.zndp.all", "btn.zndp.rd5"}, {"category:0", "category:9"}},
      {{"btn.DK", "btn.EMA", "btn.ZOV", "btn.HMM", "btn.hide"},
       {"indicator:btn.DK", "indicator:btn.EMA", "indicator:btn.ZOV", "indicator:btn.HMM",
        "indicator:btn.hide"}},
      {{"btn.pt.split", "btn.livetrading.multisymbol", "btn.pt.multisymbol.prev",
        "btn.livetrading.multisymbol.next", "btn.pt.multisymbol.exit"},
       {"split_menu", "page_menu", "pager:-1", "pager:1", "pager_exit"}},
      {{"fsbtn", "min5btn", "min120btn", "daybtn", "weekbtn", "sec30btn"},
       {"period:9", "period:1", "period:5", "period:6", "period:7", "period:13"}},
  };
  for (const Row& row : rows) {
    // The first name identifies the row in a failure message.
    SCOPED_TRACE(row.names.front());
    EXPECT_EQ(ClickAll(row.names), row.expected);
  }
  EXPECT_TRUE(fallbacks_.empty());
  // The category is stored even while another market is shown.
  frame_->state().current_zndp_market = 3;
  Click("btn.zndp.rd5");
  EXPECT_EQ(frame_->state().zndp_category, 9);
  // Left over from the watchlist.group.1 row above: the group is kept in the frame's state as well
  // as passed to the market watch.
  EXPECT_EQ(frame_->state().watchlist_group, 1);
}

TEST_F(CommandBlocksTest, EveryRowOfTheThirdBlockReachesItsCommand) {
  Open();
  struct Row {
    std::vector<std::string> names;
    Log expected;
  };
  // Several rows mix valid names with ones that must do nothing. Of the five market_level names, 0
  // and 10 are passed on, while 99, x and the empty ending add no line. Of the four openhold.close
  // names just 42 reaches CloseOpenLot; 0, x and the empty ending are dropped.
  // lt.close.tab.history is claimed but logs nothing either.
  const Row rows[] = {
      {{"mzqbtn135", "btn.zndp.news.stocks", "switchbtn.quote.hk", "btn.zndp.stocks.hk.hour",
        "btn.zndp.stocks.short"},
       {"multi:mzqbtn135", "side:btn.zndp.news.stocks", "board:switchbtn.quote.hk",
        "pool_period:btn.zndp.stocks.hk.hour", "long_short:1"}},
      {{"createorder.buy_open", "pt.createorder.sell_open", "createorder.close"},
       {"order:0:lt", "order:1:pt", "order:2:lt"}},
      {{"ordertype.last", "pt.ordertype.market"}, {"type:0:lt", "type:3:pt"}},
      {{"market_level.0", "pt.market_level.10", "market_level.99", "market_level.x", "market_level."},
       {"level:0:lt", "level:10:pt"}},
      {{"enter_order.position.1", "pt.enter_order.position.6"}, {"fraction:1:lt", "fraction:6:pt"}},
      {{"enter_order.qty.up", "pt.enter_order.price.down"}, {"qty:1:lt", "price:-1:pt"}},
      {{"lt.position.tab.summary", "pt.position.tab.detail", "lt.positions.close_all",
        "pt.openholds.refresh"},
       {"pos_buttons:1", "pos_buttons:0", "close_all", "open_holds"}},
      {{"lt.openhold.close.0", "pt.openhold.close.x", "lt.openhold.close.", "pt.openhold.close.42"},
       {"close_lot:42:pt"}},
      {{"lt.orders.cancel_order", "createorder.cancel_order", "pt.createorder.cancel_order",
        "pt.orders.cancel_order", "pt.orders.cancel_all"},
       {"cancel", "cancel", "cancel", "cancel", "cancel_all"}},
      {{"lt.orders.filter.all", "pt.orders.filter.other"},
       {"filter:0", "reset_order", "orders", "filter:4", "reset_order", "orders"}},
      {{"lt.orders.tab.today", "pt.orders.tab.history", "lt.orders.query", "pt.orders.export"},
       {"order_buttons:1", "order_buttons:0", "query_orders", "export_orders"}},
      {{"lt.close.tab.history", "lt.close.query", "pt.close.export"}, {"query_closes", "export_closes"}},
      {{"lt.close.history_lines"}, {"links:1", "live_links"}},
      {{"lt.switch.code", "pt.kline.switch.quote", "lt.switch.news", "ss.switch.code", "ss.switch.quote",
        "lt.show.plchart"},
       {"panel:lt.switch.code", "panel:pt.kline.switch.quote", "panel:lt.switch.news", "panel:ss.switch.code",
        "panel:ss.switch.quote", "panel:lt.show.plchart"}},
      // The refresh button is the market watch's own route.
      {{"lt.news.item.3"}, {"news:lt.news.item.3"}},
      {{"lt.universe.mode.zndp", "bt.universe.remove", "lt.stgylog.view"},
       {"pool:lt.universe.mode.zndp", "pool:bt.universe.remove", "log_file"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names.front());
    EXPECT_EQ(ClickAll(row.names), row.expected);
  }
  // Claimed names end the click even when they change nothing.
  EXPECT_TRUE(fallbacks_.empty());
  // Contrast to the dropped numbers above: a bad level is still claimed, but an unknown filter
  // word, like a name that belongs to no block, is passed on to the fallback.
  Click("closebtn");
  Click("lt.orders.filter.unknown");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(fallbacks_, (Log{"closebtn", "lt.orders.filter.unknown"}));
}

TEST_F(CommandBlocksTest, StockSelectionSwitchesBelongToTheThirdBlock) {
  Open();
  // Replacing the third block with an empty one shows which block answers a name: the universe
  // switch still works through the second block, the other two now reach the fallback.
  ASSERT_TRUE(chain_->SetBlock(ClickChain::kThirdBlock, {}));
  EXPECT_EQ(ClickAll({"ss.switch.universe", "ss.switch.code", "ss.switch.quote"}),
            (Log{"panel:ss.switch.universe"}));
  EXPECT_EQ(fallbacks_, (Log{"ss.switch.code", "ss.switch.quote"}));
}

TEST_F(CommandBlocksTest, PaperSwitchWithoutItsPanelDoesNothingAndNeverFallsBack) {
  Open();
  // No control named pt.panel.x was added, so there is nothing to toggle, yet the click must count
  // as claimed.
  Click("pt.show.x");
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(fallbacks_.empty());
  // The ending after pt.show. picks the panel with the same ending after pt.panel., here y.
  CControlUI* panel = AddToTree("pt.panel.y");
  ASSERT_TRUE(panel->IsVisible());
  // The first click hides the visible panel and the second shows it again, so the command toggles
  // and does not just set one state.
  Click("pt.show.y");
  EXPECT_FALSE(panel->IsVisible());
  Click("pt.show.y");
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_TRUE(fallbacks_.empty());
}

TEST_F(CommandBlocksTest, ListCommandsActOnTheCurrentPagesTwinControls) {
  Open();
  // Both twins are put in the tree, so a command that picks the wrong page's control changes
  // something the test can see.
  auto* live_tabs = AddToTree<CTabLayoutUI>("lt.orders.tablayout");
  auto* paper_tabs = AddToTree<CTabLayoutUI>("pt.orders.tablayout");
  for (CTabLayoutUI* tabs : {live_tabs, paper_tabs}) {
    // Two children are needed so that index 1, the history tab, can be selected.
    tabs->Add(new CButtonUI());
    tabs->Add(new CButtonUI());
  }
  CControlUI* live_markers = AddToTree("lt.orders.history_markers");
  CControlUI* paper_markers = AddToTree("pt.orders.history_markers");

  // Page 2 is the paper page. The current page decides which twin is changed, not the clicked
  // name: the lt. button below moves the paper tabs and leaves the live ones at 0.
  frame_->state().current_strategy_page = 2;
  Click("lt.orders.tab.history");
  EXPECT_EQ(paper_tabs->GetCurSel(), 1);
  EXPECT_EQ(live_tabs->GetCurSel(), 0);
  // The paper twin of a filter resets the selected order like the live one.
  EXPECT_EQ(ClickAll({"pt.orders.filter.pending"}), (Log{"filter:1", "reset_order", "orders"}));

  // Page 3 is the live page, so the unprefixed controls of the lt. family are the ones that change
  // from here on.
  frame_->state().current_strategy_page = 3;
  // The first click turns the markers on, hence the 1, and then redraws the live ones. The caption
  // names what the next click will do: hide while they are shown, show once they are off.
  EXPECT_EQ(ClickAll({"lt.orders.history_markers"}), (Log{"markers:1", "live_markers"}));
  EXPECT_EQ(live_markers->GetText(), "隐藏标记");
  Click("lt.orders.history_markers");
  EXPECT_EQ(live_markers->GetText(), "显示标记");
  EXPECT_FALSE(frame_->state().history_order_markers);
  // The paper button was created without text and must stay so, because the toggles ran on the
  // live page.
  EXPECT_TRUE(paper_markers->GetText().empty());
  EXPECT_EQ(ClickAll({"lt.close.history_lines"}), (Log{"links:1", "live_links"}));
  ASSERT_TRUE(frame_->state().history_close_lines);
  // Unlike a toggle, the reset reaches both pages: the paper button gets its caption although page
  // 3 is current, and the line flag that the previous click switched on is cleared.
  ResetHistoryToggles(*frame_);
  EXPECT_FALSE(frame_->state().history_close_lines);
  EXPECT_EQ(paper_markers->GetText(), "显示标记");
  // A page without the tab layout still sets its buttons.
  frame_->state().current_strategy_page = 0;
  EXPECT_EQ(ClickAll({"lt.orders.tab.today"}), (Log{"order_buttons:1"}));
}

TEST_F(CommandBlocksTest, AreasThatRegisterANameKeepItsPlace) {
  Open();
  int registered = 0;
  // Handlers registered on the frame's notifications take their names from the blocks. Click goes
  // straight to the chain, so it is the chain that has to find and call them.
  frame_->notifications().Register(DUI_MSGTYPE_CLICK, "top.menu.strategy", [&](TNotifyUI&) { ++registered; });
  frame_->notifications().Register(DUI_MSGTYPE_CLICK, "top.menu.help", [&](TNotifyUI&) { ++registered; });
  // The two registered names leave no line in the log; the third has no handler of its own and
  // still switches to page 3.
  EXPECT_TRUE(ClickAll({"top.menu.strategy", "top.menu.help", "top.menu.market"}) == (Log{"top:3"}));
  EXPECT_EQ(registered, 2);
}

TEST_F(CommandBlocksTest, TheAgentButtonIsClaimedAndLeavesTheDockToTheAgentsOwnListener) {
  Open();
  auto agents = std::make_unique<Agents>();
  // Ownership moves to the frame's state on the next line, so the plain pointer is kept to read
  // the mode after the click.
  Agents* raw = agents.get();
  frame_->state().global_agents = std::move(agents);
  Click("top.menu.aiagent");
  // The mode starts at 0, and a dock change to another value by the chain would show here.
  EXPECT_EQ(raw->mode, 0);
  EXPECT_TRUE(fallbacks_.empty());
}

TEST_F(CommandBlocksTest, ApiDocumentIsOpenedFromTheFirstFolderThatHasIt) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const fs::path root = fs::temp_directory_path() / ("apidoc_" + std::to_string(getpid()));
  // The program sits one level below root, so the test can place documents both beside it and in
  // its parent folder.
  const fs::path program = root / "bin";
  fs::create_directories(program);
  std::vector<std::vector<std::string>> launched;
  CommandBlockOptions options;
  options.program_dir = program.string();
  // Stores the command line instead of starting a process, and reports success.
  options.launcher = [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return zov::Status::Ok();
  };
  Open(options);
  // No document exists yet, so nothing is launched; the fallback check at the end shows that this
  // click was claimed all the same.
  Click("top.menu.apidoc");
  EXPECT_TRUE(launched.empty());

  const auto write = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>";
  };
  // Two candidates under the parent folder exist at once, and the plain docs folder has to win
  // over the nested one.
  write(root / "Tavrino" / "docs" / "strategy-python-api.html");
  write(root / "docs" / "strategy-python-api.html");
  Click("top.menu.apidoc");
  ASSERT_EQ(launched.size(), 1u);
  // The expected path is made canonical because the temporary folder may itself lie behind a
  // symbolic link.
  EXPECT_EQ(launched[0],
            (std::vector<std::string>{"xdg-open",
                                      fs::canonical(root / "docs" / "strategy-python-api.html").string()}));
  // A copy in the program's own folder, added last, takes precedence over the two in the parent
  // folder.
  write(program / "docs" / "strategy-python-api.html");
  EXPECT_EQ(FindApiDocument(program), fs::canonical(program / "docs" / "strategy-python-api.html"));
  EXPECT_TRUE(fallbacks_.empty());
  fs::remove_all(root);
}

TEST_F(CommandBlocksTest, TwinNamesMatchTheLiveNameOnly) {
  struct Case {
    const char* clicked;
    const char* live;
    bool matches;
  };
  // The pt. prefix may replace lt. or stand before the whole live name, so pt.orders.query and
  // pt.lt.orders.query both match lt.orders.query. Another prefix, no prefix or an empty live name
  // does not match, and the comparison is one-way: a live click does not match a paper name.
  const Case cases[] = {
      {"lt.orders.query", "lt.orders.query", true},
      {"pt.orders.query", "lt.orders.query", true},
      {"pt.createorder.cancel_order", "createorder.cancel_order", true},
      {"pt.lt.orders.query", "lt.orders.query", true},
      {"rs.orders.query", "lt.orders.query", false},
      {"orders.query", "lt.orders.query", false},
      {"pt.orders.query", "", false},
      {"lt.orders.query", "pt.orders.query", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicked);
    EXPECT_EQ(PagePrefixedName(c.clicked, c.live), c.matches);
  }
  // Page 2 swaps a leading lt. for pt., and page 3 leaves the name alone. A name without lt. stays
  // as it is even on page 2, so createorder.close gets no prefix.
  EXPECT_EQ(PageControlName(2, "lt.orders.tablayout"), "pt.orders.tablayout");
  EXPECT_EQ(PageControlName(3, "lt.orders.tablayout"), "lt.orders.tablayout");
  EXPECT_EQ(PageControlName(2, "createorder.close"), "createorder.close");
}

TEST_F(CommandBlocksTest, IndicatorManagerHostReachesTheActiveChartAndTheMarketWatch) {
  Open();
  MainFrameIndicatorHost host(*frame_);
  // The host must hand out the same chart as the frame, whatever that is at this moment.
  EXPECT_EQ(host.GetActiveKLineChart(), frame_->GetActiveKLineChart());
  host.SyncIndicatorStateAcrossCharts(nullptr);
  host.SyncIndicatorButtons(nullptr);
  host.OnIndicatorSettingsChanged();
  // The three calls are passed on to the market watch once and in order; Open cleared the log
  // before them.
  EXPECT_EQ(log_, (Log{"sync_state", "sync_buttons", "settings_changed"}));
}

}  // namespace
}  // namespace quorvel::mainframe
