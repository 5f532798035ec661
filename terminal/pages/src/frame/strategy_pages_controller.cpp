/*
 * Joins the strategy pages of the main window: it owns one controller per concern, routes control
 * notifications to them by control name, and moves the window between pages. The controllers don't
 * hold each other; each gets a set of callbacks that capture this object and reach a sibling
 * through its member. InitPageWiring registers the routes once and applies the theme on each call.
 * The switch methods leave the old page, record the new one in both the page state and the frame's
 * state, select the tab, set up browser views and saved panel settings, then store the choice.
 * User context fields are copied under its mutex before controls are touched.
 */
#include "pages/frame/strategy_pages_controller.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/dialog_kit/dark_popup_menu.h"
#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/frame/main_control_factory.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/lists/fit_height_layout.h"
#include "pages/logs/conpty_log_view.h"
#include "pages/theme/page_palette.h"
#include "pages/windows/live_detach_window_list.h"
#include "quorvel/net/message_push_client.h"
#include "quorvel/net/push_records.h"
#include "strategy/strategy_log.h"
#include "strategy/window_poster.h"
#include "zov/browser/web_view.h"
#include "zov/time_text.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;

namespace {

using namespace zov::uikit;
using quorvel::mainframe::CMainFrame;
using quorvel::mainframe::MakeMessageHandler;

// Indexed by strategy page number in ApplyEditorWindows, so the order has to match the page
// constants in CodePanelFlag. The trade escrow page has no editor and no entry.
constexpr const char* kEditorNames[] = {"pyeditor.research", "pyeditor.backtest", "pyeditor.papertrading",
                                        "pyeditor.livetrading"};

// Accepts a null control or one of another type, since the cast then yields null. An index outside
// the tabs is ignored and the current tab stays selected.
void SelectTab(CControlUI* control, int index) {
  if (auto* tabs = dynamic_cast<CTabLayoutUI*>(control)) {
    if (index >= 0 && index < tabs->GetCount()) tabs->SelectItem(index, true);
  }
}

void SetVisible(CControlUI* control, bool visible) {
  if (control != nullptr) control->SetVisible(visible);
}

// Colours only labels and types derived from them; for anything else, null included, the call does
// nothing.
void SetTextColor(CControlUI* control, uint32_t colour) {
  if (auto* label = dynamic_cast<CLabelUI*>(control)) label->SetTextColor(colour);
}

// Takes the day from the local clock, not UTC, so the text changes at local midnight.
std::string TodayText() {
  return zov::FormatLocalTime(static_cast<int64_t>(std::time(nullptr)), "%Y-%m-%d");
}

// The caller must hold context.mutex, because the flags are read here without locking. A page with
// no code panel, such as trade escrow, yields false.
bool CodePanelFlag(const T_UserContext& context, int strategy_page) {
  switch (strategy_page) {
    case kPageResearch:
      return context.research_code_visible;
    case kPageBacktest:
      return context.backtest_code_visible;
    case kPagePaper:
      return context.papertrading_code_visible;
    case kPageLive:
      return context.livetrading_code_visible;
    default:
      return false;
  }
}

}  // namespace

// The hooks handed to each controller capture this and look up the sibling only when called. That
// lets lists_ be built first with hooks that use logs_ and windows_, which are still null at that
// point. In return, no controller may call such a hook from its own constructor.
StrategyPagesController::StrategyPagesController(CMainFrame& frame, std::unique_ptr<IPushChannels> channels)
    : frame_(frame), channels_(std::move(channels)) {
  // Has to come before the controllers, since lists_ and escrow_ are given a reference to
  // *channels_. A caller may supply its own channels; null selects the ones built on the frame's
  // push state.
  if (!channels_) channels_ = std::make_unique<MessagePushChannels>(frame_.state().push);
  lists_ = std::make_unique<StrategyListsController>(frame_, state_, *channels_, ListsHooks());
  backtest_ = std::make_unique<BacktestPageController>(frame_, state_, BacktestHooks());
  escrow_ = std::make_unique<EscrowPageController>(frame_, state_, *channels_);
  logs_ = std::make_unique<StrategyLogPageController>(frame_, state_, LogHooks());
  trading_ = std::make_unique<TradingPagesController>(frame_, state_, TradingHooks());
  orders_ = std::make_unique<OrderEntryPageController>(frame_, state_, OrderEntryHooks());
  editor_ = std::make_unique<EditorPageController>(frame_, state_, EditorHooks());
  theme_ = std::make_unique<PageThemeController>(frame_, ThemeHooks());
  windows_ = std::make_unique<DetachWindowsController>(frame_, state_, WindowsHooks());
  // The factory gets a function, not an instance, so each call of it creates a separate log view.
  quorvel::mainframe::MainControlFactory::Instance().Register("LogWindow",
                                                              [] { return new CConPTYLogView(); });
  RegisterPlChartControlClass();
  RegisterFitHeightLayoutClass();
}

// Deleting through unique_ptr needs the complete type, so the destructor is defined here, where
// the controllers' headers are included.
StrategyPagesController::~StrategyPagesController() = default;

// Passes no channels, so the constructor falls back to MessagePushChannels.
std::unique_ptr<quorvel::mainframe::IStrategyPagesController> MakeStrategyPagesController(CMainFrame& frame) {
  return std::make_unique<StrategyPagesController>(frame);
}

quorvel::mainframe::IBacktestPage& StrategyPagesController::Backtest() {
  return *backtest_;
}

BacktestPageHooks StrategyPagesController::BacktestHooks() {
  BacktestPageHooks hooks;
  hooks.clear_log_view = [this](const std::string& key) { logs_->ClearLogView(key); };
  hooks.subscribe_status = [this](int32_t strategy_id) { lists_->SubscribeStrategyStatus(strategy_id); };
  hooks.button_anchor = [this](std::string_view name) { return ButtonAnchor(name); };
  // A runner set on the lists controller replaces the dark popup here as well as in TradingHooks,
  // so one replacement covers the menus of both. It is looked up on every call and can therefore
  // be set after construction.
  hooks.run_menu = [this](HMENU menu, int x, int y, HWND owner) {
    return lists_->row_menu_runner() ? lists_->row_menu_runner()(menu, x, y, owner)
                                     : quorvel::app::ShowDarkPopupMenu(menu, x, y, owner);
  };
  hooks.style_fold_button = [this](CControlUI* button, bool expanded) {
    theme_->StyleFoldButton(button, expanded);
  };
  hooks.add_metric_cell = [this](CListUI* list, const std::string& caption, const std::string& value,
                                 int caption_width, int value_width) {
    return trading_->AddMetricCell(list, caption, value, caption_width, value_width);
  };
  hooks.first_universe_symbol = [this] { return trading_->SmallestUniverseSymbol("universe_list.backtest"); };
  return hooks;
}

OrderEntryPageHooks StrategyPagesController::OrderEntryHooks() {
  OrderEntryPageHooks hooks;
  // The return type is spelled out because a lambda without it would return a copy. Order entry
  // has to work on the trading controller's own list state, not on a snapshot. The lookups below
  // do the same with a const reference.
  hooks.trade_lists = [this]() -> TradeListState& { return trading_->trade_lists(); };
  hooks.symbol_lookups = [this]() -> const SymbolLookups& { return trading_->symbol_lookups(); };
  hooks.lookup_symbol_name = [this](const std::string& symbol) { return trading_->LookupSymbolName(symbol); };
  hooks.page_strategy_id = [this] { return trading_->PageStrategyId(); };
  hooks.fill_open_hold_rows = [this] { trading_->FillOpenHoldRows(); };
  // Goes through RegisterClick rather than straight to the frame's notifications, so that
  // RunRegisteredClick can find these handlers too.
  hooks.register_click = [this](const std::string& name, std::function<void(TNotifyUI&)> handler) {
    RegisterClick(name, std::move(handler));
  };
  hooks.query_history_closes = [this] { trading_->QueryHistoryCloses(); };
  hooks.query_history_orders = [this] { trading_->QueryHistoryOrders(); };
  hooks.export_history_closes = [this] { trading_->ExportHistoryCloses(); };
  hooks.export_history_orders = [this] { trading_->ExportHistoryOrders(); };
  return hooks;
}

StrategyListsHooks StrategyPagesController::ListsHooks() {
  StrategyListsHooks hooks;
  hooks.switch_log_channel = [this](int32_t strategy_id) { logs_->SwitchStrategyLogChannel(strategy_id); };
  hooks.refresh_detach_status = [this](int32_t strategy_id) { windows_->SetDetachWindowStatus(strategy_id); };
  hooks.open_detach_window = [this](int32_t strategy_id) {
    // The detach windows object may be absent; the request is then dropped without a message.
    if (ILiveDetachWindows* windows = windows_->detach_windows()) windows->OpenLiveDetachWindow(strategy_id);
  };
  return hooks;
}

quorvel::mainframe::IEscrowPage& StrategyPagesController::Escrow() {
  return *escrow_;
}

quorvel::mainframe::IDetachWindowsPage& StrategyPagesController::Windows() {
  return *windows_;
}

DetachWindowsHooks StrategyPagesController::WindowsHooks() {
  DetachWindowsHooks hooks;
  hooks.apply_run_state = [this](T_StrategyInfo& record, bool running, CControlUI* fallback_row) {
    lists_->ApplyRunState(record, running, fallback_row);
  };
  hooks.request_run = [this](int32_t strategy_id, bool start) { lists_->RequestRun(strategy_id, start); };
  hooks.show_universe_menu = [this](CControlUI* anchor, int32_t strategy_id) {
    trading_->ShowUniverseMenu(anchor, strategy_id);
  };
  hooks.add_universe_symbol = [this](int32_t strategy_id) { trading_->AddUniverseSymbol(strategy_id); };
  // The code arrives by value and is moved on, so the callee doesn't depend on a string held by
  // the control that raised the request.
  hooks.remove_universe_symbol = [this](int32_t strategy_id, std::string code) {
    trading_->RemoveUniverseSymbol(strategy_id, std::move(code));
  };
  hooks.save_version = [this](int mode) { editor_->SaveStrategyVersionFromEditor(mode); };
  hooks.restore_version = [this](int mode) { editor_->RestoreStrategyVersion(mode); };
  hooks.export_workspace = [this](int mode) { editor_->ExportEditorCodeToWorkspace(mode); };
  hooks.import_workspace = [this](int mode) { editor_->ImportEditorCodeFromWorkspace(mode); };
  hooks.open_terminal = [this](int mode) { editor_->OpenTerminalInWorkspace(mode); };
  hooks.smallest_universe_symbol = [this](const std::string& list_name) {
    return trading_->SmallestUniverseSymbol(list_name);
  };
  hooks.symbol_name = [this](const std::string& symbol) { return trading_->LookupSymbolName(symbol); };
  // Presence and content of the escrow snapshot are separate calls, so a user can ask whether
  // there is data before fetching the JSON.
  hooks.snapshot_has_data = [this] { return escrow_->snapshot_has_data(); };
  hooks.snapshot_json = [this] { return escrow_->snapshot_json(); };
  return hooks;
}

quorvel::mainframe::IStrategyLogPage& StrategyPagesController::Logs() {
  return *logs_;
}

StrategyLogPageHooks StrategyPagesController::LogHooks() {
  StrategyLogPageHooks hooks;
  hooks.subscribe_streams = [this](int32_t strategy_id) { lists_->SubscribeStrategyStreams(strategy_id); };
  hooks.unsubscribe_streams = [this](int32_t strategy_id) {
    lists_->UnsubscribeStrategyStreams(strategy_id);
  };
  hooks.append_detach_log = [this](int32_t strategy_id, const std::string& text) {
    // Log text for a strategy is passed on only while the detach windows object exists; otherwise
    // this copy of the line is skipped.
    if (ILiveDetachWindows* windows = windows_->detach_windows()) windows->AppendLogLine(strategy_id, text);
  };
  hooks.escrow_log_investor = [this] { return escrow_->log_investor(); };
  return hooks;
}

quorvel::mainframe::ITradingPages& StrategyPagesController::Trading() {
  return *trading_;
}

TradingPagesHooks StrategyPagesController::TradingHooks() {
  TradingPagesHooks hooks;
  hooks.register_click = [this](const std::string& name, std::function<void(TNotifyUI&)> handler) {
    RegisterClick(name, std::move(handler));
  };
  // Lets the trading pages start an action by its button name without a real click; the result
  // tells whether a handler was found.
  hooks.run_registered_click = [this](const std::string& name) { return RunRegisteredClick(name); };
  hooks.run_menu = [this](HMENU menu, int x, int y, HWND owner) {
    return lists_->row_menu_runner() ? lists_->row_menu_runner()(menu, x, y, owner)
                                     : quorvel::app::ShowDarkPopupMenu(menu, x, y, owner);
  };
  hooks.update_ticket_prices = [this](const T_TickData& tick, const std::string& price_format, double price) {
    orders_->UpdateOrderTicketPrices(tick, price_format, price);
  };
  hooks.reset_order_qty = [this] { orders_->ResetOrderQty(); };
  hooks.switch_log_channel = [this](int32_t strategy_id) { logs_->SwitchStrategyLogChannel(strategy_id); };
  hooks.launcher = [this] { return logs_->launcher(); };
  return hooks;
}

quorvel::mainframe::IEditorPage& StrategyPagesController::Editor() {
  return *editor_;
}

EditorPageHooks StrategyPagesController::EditorHooks() {
  EditorPageHooks hooks;
  hooks.register_click = [this](const std::string& name, std::function<void(TNotifyUI&)> handler) {
    RegisterClick(name, std::move(handler));
  };
  hooks.button_anchor = [this](std::string_view name) { return ButtonAnchor(name); };
  hooks.mode_editor = [this](int mode) { return ModeEditor(mode); };
  hooks.dialog_owner = [this] { return DialogOwner(); };
  hooks.switch_log_channel = [this](int32_t strategy_id) { logs_->SwitchStrategyLogChannel(strategy_id); };
  hooks.subscribe_status = [this](int32_t strategy_id) { lists_->SubscribeStrategyStatus(strategy_id); };
  hooks.request_run = [this](int32_t strategy_id, bool start) { lists_->RequestRun(strategy_id, start); };
  return hooks;
}

quorvel::mainframe::IPageTheme& StrategyPagesController::Theme() {
  return *theme_;
}

PageThemeHooks StrategyPagesController::ThemeHooks() {
  PageThemeHooks hooks;
  hooks.update_run_mode_badge = [this] { lists_->UpdateRunModeBadge(); };
  hooks.style_run_mode_badge = [this](quorvel::mainframe::CRunModeBadgeUI* badge, int32_t investor_id) {
    lists_->StyleRunModeBadge(badge, investor_id);
  };
  hooks.refresh_panel_toggles = [this](int refresh) { RefreshPanelToggles(refresh); };
  hooks.style_escrow_list = [this] { escrow_->StyleTradeEscrowList(); };
  hooks.style_escrow_panel = [this] { escrow_->StyleTradeEscrowPanel(); };
  hooks.backtest_part_shown = [this](const std::string& name) { return backtest_->BacktestPartShown(name); };
  hooks.init_order_entry_panels = [this] { orders_->InitOrderEntryPanels(); };
  // Returns the pointer as it is at call time, which may be null, so it should be asked for again
  // rather than kept.
  hooks.detach_windows = [this] { return windows_->detach_windows(); };
  return hooks;
}

// Searches by name on every call and caches nothing here. The result can be null, and most users
// below either test it or pass it to a helper that does.
CControlUI* StrategyPagesController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND StrategyPagesController::Window() const {
  return frame_.GetHWND();
}

// Numbers are stored as decimal text, which is why the read side compares with strings: page 3 is
// saved as "3", and flags are tested against "1" or "0".
void StrategyPagesController::WriteSetting(int key, int value, const char* remark) {
  frame_.WriteSetting(key, std::to_string(value), remark);
}

std::string StrategyPagesController::PageControlName(std::string_view name) const {
  // The namespace qualifier selects the free function; unqualified, the name would find this
  // member first. The result follows state_.strategy_page, so the same short name can lead to
  // another control after a page switch.
  return quorvel::pages::PageControlName(state_.strategy_page, name);
}

// ---------------------------------------------------------------- wiring

void StrategyPagesController::InitPageWiring() {
  // Handlers are registered on the first call only. A later call goes straight to the styling
  // below, which is meant to be repeatable.
  if (!routes_registered_) {
    RegisterRoutes();
    editor_->RegisterEditorRoutes();
    orders_->RegisterOrderRoutes();
    trading_->RegisterUniverseRoutes();
    trading_->InitHistoryDates();
    RegisterToggleRoutes();
    routes_registered_ = true;
  }
  theme_->ApplyListTheme();
  // The skin's period buttons and indicator toolbars in the palette the window opens in.
  theme_->InitKLineToolbars();
  theme_->InitStrategyPageButtons();
  theme_->InitLivePageLayout();
  theme_->InitStrategyLogToolbars();
  theme_->ApplyCodeToolbarTheme();
  // As after a skin change: the order tickets, universe buttons and the live code toolbar too.
  theme_->InitOrderEntryPanels();
  theme_->InitUniverseModeButtons();
  theme_->InitLiveCodeToolbar();
}

void StrategyPagesController::RegisterClick(const std::string& name,
                                            std::function<void(TNotifyUI&)> handler) {
  // The copy for RunRegisteredClick must be stored before the std::move in the next statement,
  // which may leave handler empty.
  click_handlers_[name] = handler;
  // A false result is only logged, so a clash of names doesn't stop the rest of the wiring.
  if (!frame_.notifications().Register(DUI_MSGTYPE_CLICK, name, std::move(handler))) {
    spdlog::warn("页面点击 {} 已有处理", name);
  }
}

bool StrategyPagesController::RunRegisteredClick(const std::string& name) {
  // Finds only names that went through RegisterClick. Menu and item selection handlers are
  // registered directly with the frame and can't be run this way.
  auto it = click_handlers_.find(name);
  if (it == click_handlers_.end()) return false;
  TNotifyUI msg;
  msg.sType = DUI_MSGTYPE_CLICK;
  // Only the type and the sender are filled in. The sender is null if no control has this name at
  // the moment, so a handler that uses msg.pSender must allow for that.
  msg.pSender = Find(name);
  // Copied: a handler may register names again.
  auto handler = it->second;
  handler(msg);
  return true;
}

void StrategyPagesController::RegisterRoutes() {
  // The window's posted results reach the pages through the seam's overrides.

  // Page switches.
  const char* strategy_menu[] = {"strategy.menu.research", "strategy.menu.backtest",
                                 "strategy.menu.papertrading", "strategy.menu.livetrading",
                                 "strategy.menu.tradeescrow"};
  // The array position is the page number, so "strategy.menu.livetrading" at position 3 opens page
  // 3. The handler captures page by value because it outlives the loop. It calls the frame's
  // switch, not the method of the same name here.
  for (int page = 0; page < 5; ++page) {
    RegisterClick(strategy_menu[page], [this, page](TNotifyUI&) { frame_.SwitchStrategyPage(page); });
  }
  // Page numbers are written out because they have a gap: 8 has no menu button in this table and
  // community is 9.
  const std::pair<const char*, int> top_menu[] = {
      {"top.menu.home", 0},     {"top.menu.news", 1},           {"top.menu.my", 2},
      {"top.menu.market", 3},   {"top.menu.quantstocks", 4},    {"top.menu.zndp", 5},
      {"top.menu.strategy", 6}, {"top.menu.stockselection", 7}, {"top.menu.community", 9}};
  for (const auto& [name, page] : top_menu) {
    // A plain copy, since a structured binding can't be captured by name in a lambda before C++20.
    const int target = page;
    RegisterClick(name, [this, target](TNotifyUI&) { frame_.SwitchTopPage(target); });
  }

  // The live list's context menu.
  for (const char* name : {quorvel::mainframe::kLiveTradingList, "lt.strategy.contextmenu"}) {
    // The list itself and the named entry open the same row menu; the sender is passed on as the
    // only clue to the row.
    frame_.notifications().Register(DUI_MSGTYPE_MENU, name,
                                    [this](TNotifyUI& msg) { lists_->ShowStrategyRowMenu(msg.pSender); });
  }
  // Row buttons and list selections.
  RegisterClick("btn.strategy.start", [this](TNotifyUI& msg) { lists_->OnRowRunButton(msg.pSender, true); });
  RegisterClick("btn.strategy.stop", [this](TNotifyUI& msg) { lists_->OnRowRunButton(msg.pSender, false); });
  const std::pair<const char*, int> lists[] = {{quorvel::mainframe::kResearchList, kRunResearch},
                                               {quorvel::mainframe::kBacktestList, kRunBacktest},
                                               {quorvel::mainframe::kPaperTradingList, kRunPaperTrading},
                                               {quorvel::mainframe::kLiveTradingList, kRunLiveTrading},
                                               {quorvel::mainframe::kStockSelectionList, kRunStockSelection}};
  for (const auto& [name, run_type] : lists) {
    // The run type is fixed per list at registration, so the handler needn't work out which list
    // was clicked.
    const int type = run_type;
    frame_.notifications().Register(DUI_MSGTYPE_ITEMSELECT, name, [this, type](TNotifyUI& msg) {
      auto* list = dynamic_cast<CListUI*>(msg.pSender);
      if (list == nullptr) return;
      auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
      // Ends here when nothing usable is selected: no item, an item that isn't a container, or a
      // row without cells.
      if (row == nullptr || row->GetCount() == 0) return;
      // The first cell of a row carries the strategy id as text, so a row with "42" there selects
      // strategy 42. Moving that column would break selection. Zero and negative results are
      // ignored.
      const int32_t id = quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText());
      if (id > 0) lists_->OnStrategySelected(type, id);
    });
  }
  // The delete buttons are the main window's commands (ConfirmDeleteStrategy).

  // Log toolbars.
  RegisterClick("lt.stgylog.view", [this](TNotifyUI&) { logs_->ViewStrategyLogFile(); });
  // Builds 18 names from six prefixes and three actions, such as "lt.stgylog.wrap". All of them
  // share one handler, which receives the message and has to tell the buttons apart by it.
  for (std::string_view prefix : {"lt", "pt", "rs", "bt", "ss", "te"}) {
    for (std::string_view action : {"wrap", "tslevel", "sysfilter"}) {
      RegisterClick(fmt::format("{}.stgylog.{}", prefix, action),
                    [this](TNotifyUI& msg) { logs_->OnLogToolbarClick(msg); });
    }
  }
  // Listed by hand because the clear buttons don't fit the pattern above: the backtest one is
  // named "bt.backtest.clear.log", and there is none with the rs prefix.
  for (const char* name : {"lt.stgylog.clear", "pt.stgylog.clear", "ss.stgylog.clear",
                           "bt.backtest.clear.log", "te.stgylog.clear"}) {
    RegisterClick(name, [this](TNotifyUI& msg) { logs_->OnLogToolbarClick(msg); });
  }
}

// ---------------------------------------------------------------- switching

void StrategyPagesController::ShowEditorWindow(CControlUI* editor, bool show) {
  auto* browser = dynamic_cast<quorvel::app::CCEFControlUI*>(editor);
  // Without a web view there is nothing to show or hide, and the request isn't remembered. The
  // state has to be applied again once the view exists.
  if (browser == nullptr || browser->web_view() == nullptr) return;
  browser->web_view()->Show(show);
}

void StrategyPagesController::ApplyEditorWindows(int strategy_page, bool on_strategy_top_page) {
  // The four flags are copied in one locked block, so they belong to the same moment, and the lock
  // is gone before any web view is touched.
  bool flags[4] = {};
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    for (int page = 0; page < 4; ++page) flags[page] = CodePanelFlag(*context, page);
  }
  // At most one editor ends up visible, and the others are hidden explicitly. With page 1 current,
  // the strategy top page in front and flags {true, true, false, false}, only "pyeditor.backtest"
  // is shown. With page 4 all four are hidden.
  for (int page = 0; page < 4; ++page) {
    ShowEditorWindow(Find(kEditorNames[page]), on_strategy_top_page && strategy_page == page && flags[page]);
  }
}

bool StrategyPagesController::SwitchStrategyPage(int page) {
  // Must run before the page number is overwritten, as it tests the page being left. Choosing
  // trade escrow again while on it doesn't count as leaving.
  if (state_.strategy_page == kPageTradeEscrow && page != kPageTradeEscrow) escrow_->LeavePage();
  state_.strategy_page = page;
  frame_.state().current_strategy_page = page;
  SelectTab(Find("tablayout.strategy.menu"), page);
  // The true means that the strategy top page is in front. SwitchTopPage makes the same call with
  // the condition worked out.
  ApplyEditorWindows(page, true);
  bool code_flag = false;
  {
    // The lock ends with this block because EnterLivePage, called further down, locks the same
    // mutex, and a non-recursive mutex can't be taken twice by one thread.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    code_flag = CodePanelFlag(*context, page);
  }
  const PagePalette palette = CurrentPagePalette();
  switch (page) {
    case kPageBacktest:
      SetVisible(Find("window.stgycode"), code_flag);
      SetTextColor(Find("showcode.backtest"), code_flag ? palette.AccentColor : palette.SecondaryTextColor);
      EnterBacktestPage();
      ShowBacktestKLineSymbol();
      RefreshBacktestPanelToggles();
      break;
    case kPageResearch:
      SetVisible(Find("window.stgycode.research"), code_flag);
      RefreshResearchPanelToggles();
      break;
    case kPagePaper:
      SetVisible(Find("window.stgycode.papertrading"), code_flag);
      RefreshPaperPanelToggles();
      break;
    case kPageLive:
      SetVisible(Find("window.stgycode.livetrading"), code_flag);
      EnterLivePage();
      break;
    default:
      break;
  }
  // The live page is left out because EnterLivePage has just set this title to the strategy's name
  // or the page's own heading.
  if (page != kPageLive) quorvel::app::SetI18nText(Find("label.title"), "欢迎您");
  WriteSetting(quorvel::app::kSettingRunType, page, "run_type");
  return true;
}

void StrategyPagesController::EnterBacktestPage() {
  const std::string log_visible = frame_.ReadSetting(quorvel::app::kSettingBacktestStgyLogVisible);
  // An empty setting means nothing was saved, and the panel then keeps the visibility it already
  // has.
  if (!log_visible.empty()) SetVisible(Find("bt.stgylog.wrapper"), log_visible == "1");
  // Only "1" selects local mode; an empty or unknown value falls back to remote.
  const bool local = frame_.ReadSetting(quorvel::app::kSettingBacktestMode) == "1";
  if (auto* option = dynamic_cast<COptionUI*>(Find(local ? "bt.mode.local" : "bt.mode.remote"))) {
    option->Selected(true, true);
  }
  if (CControlUI* speed = Find("bt.ticks_per_sec")) {
    speed->SetText(BacktestSpeedText(frame_.ReadSetting(quorvel::app::kSettingBacktestTicksPerSec)));
  }
  if (auto* replay = dynamic_cast<CCheckBoxUI*>(Find("bt.live.tick.replay"))) {
    // Only a stored "0" switches replay off, so a setting that was never saved counts as on. This
    // is the reverse of the mode setting above, where a missing value means off.
    replay->SetCheck(frame_.ReadSetting(quorvel::app::kSettingBacktestLiveTickReplay) != "0", false);
  }
  // A resize while the page was hidden shared a column nobody laid out.
  backtest_->RelayoutBacktestColumn();
}

void StrategyPagesController::EnterLivePage() {
  if (CControlUI* log = Find("window.stgylog.livetrading")) {
    log->SetMinWidth(250);
    log->SetMaxWidth(700);
  }
  if (CControlUI* wrapper = Find("lt.stgylog.wrapper")) {
    wrapper->SetMinWidth(300);
    wrapper->SetMaxWidth(720);
    const std::string visible = frame_.ReadSetting(quorvel::app::kSettingLiveTradingStgyLogVisible);
    if (!visible.empty()) wrapper->SetVisible(visible == "1");
  }
  // Must follow the wrapper's visibility change above, because the width depends on whether the
  // log is shown. It also relies on SwitchStrategyPage having set the page to live already;
  // otherwise it returns at once.
  UpdateLiveUniverseWidth();
  RefreshLivePanelToggles();
  if (CControlUI* column = Find("lt.strategylist.column")) {
    // Folded, the minimum, maximum and fixed width are all 32, so the column can't be dragged
    // wider. Unfolded, it may range from 380 to 560.
    if (state_.folded_lists[kPageLive]) {
      column->SetMinWidth(32);
      column->SetMaxWidth(32);
      column->SetFixedWidth(32);
    } else {
      column->SetMinWidth(380);
      column->SetMaxWidth(560);
    }
  }
  state_.chart_view_mode = 11;
  // Has to precede the next two lines, which show either the title bar time or the clock panel,
  // never both.
  LoadClockModeSetting();
  SetVisible(Find("label.titlebar.time"), !state_.clock_mode);
  SetVisible(Find("lt.clock.panel"), state_.clock_mode);
  int32_t live_id = 0;
  std::string name;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // An id of 0 means no live strategy is selected. The name is copied as a string while the lock
    // is held, so it stays valid if the strategy record changes later.
    live_id = context->current_livetrading_id;
    auto it = context->strategies.find(live_id);
    if (live_id != 0 && it != context->strategies.end() && it->second) name = it->second->name;
    // Makes the live strategy the current one for the whole context. With none selected, the
    // previous current strategy is kept.
    if (live_id != 0) context->current_strategy_id = live_id;
  }
  if (CControlUI* title = Find("label.title")) {
    // The name is empty when nothing is selected, the id is unknown, its record is null or the
    // strategy has no name; each case gets the page's heading. A real name is set as plain text,
    // not as a translatable phrase.
    if (!name.empty()) {
      title->SetText(name);
    } else {
      quorvel::app::SetI18nText(title, "实盘交易");
    }
  }
  if (live_id == 0) {
    // Nothing selected: the market alone, its 盘口 included.
    trading_->RefreshLiveOrderMarkers();
    trading_->ShowChartSymbolOnQuotePanel();
    return;
  }
  logs_->SwitchStrategyLogChannel(live_id);
  if (frame_.state().worker) {
    // All four date arguments are the same day, so only the current local day is requested. The
    // load is posted to the worker, and this method returns without waiting for it; without a
    // worker nothing is loaded.
    const std::string today = TodayText();
    frame_.state().worker->PostLoadStrategyData(live_id, today, today, today, today);
  }
}

bool StrategyPagesController::SwitchTopPage(int page) {
  // Compares with the old top page, so it has to stay ahead of the assignment below.
  if (state_.top_page == kTopPageStockSelection && page != kTopPageStockSelection) LeaveStockSelectionPage();
  state_.top_page = page;
  frame_.state().current_top_page = page;
  SelectTab(Find("tablayout.top.menu"), page);
  // Leaving the strategy top page hides all four strategy editors; coming back shows again the one
  // whose page is current and whose code panel is switched on.
  ApplyEditorWindows(state_.strategy_page, page == kTopPageStrategy);
  // Also covers switches that start from some page other than stock selection, where
  // LeaveStockSelectionPage wasn't called.
  if (page != kTopPageStockSelection) ShowEditorWindow(Find("pyeditor.stockselection"), false);
  if (page == kTopPageStockSelection) EnterStockSelectionPage();
  if (CControlUI* apidoc = Find("apidoc")) ShowEditorWindow(apidoc, page == kTopPageApiDoc);
  // Only page 2 and the zndp page set the chart view mode here; other top pages inherit whatever
  // was set last.
  if (page == 2) state_.chart_view_mode = 0;
  if (page == kTopPageZndp) state_.chart_view_mode = 11;
  WriteSetting(quorvel::app::kSettingTopMenu, page, "top_menu");
  return true;
}

void StrategyPagesController::EnterStockSelectionPage() {
  bool code_flag = false;
  int32_t selected = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    code_flag = context->stockselection_code_visible;
    selected = context->current_stockselection_id;
  }
  SetVisible(Find("window.stgycode.stockselection"), code_flag);
  const std::string log_visible = frame_.ReadSetting(quorvel::app::kSettingStockSelectionStgyLogVisible);
  if (!log_visible.empty()) SetVisible(Find("window.stgylog.stockselection"), log_visible == "1");
  // The browser view is switched separately from the panel that holds it, so both must follow the
  // same flag.
  ShowEditorWindow(Find("pyeditor.stockselection"), code_flag);
  ShowStockSelectionLog();
  if (selected != 0) logs_->SwitchStrategyLogChannel(selected);
  if (CControlUI* column = Find("ss.strategylist.column")) {
    column->SetMinWidth(220);
    column->SetMaxWidth(360);
  }
  if (CControlUI* wrapper = Find("ss.code.log.wrapper")) {
    wrapper->SetMinWidth(400);
    wrapper->SetMaxWidth(900);
  }
  CControlUI* universe_wrapper = Find("ss.universe.wrapper");
  CControlUI* universe_panel = Find("ss.universe.panel");
  CControlUI* universe_toggle = Find("ss.switch.universe");
  // All three controls are needed, because a folded panel without its toggle couldn't be opened
  // again from the page.
  if (universe_wrapper != nullptr && universe_panel != nullptr && universe_toggle != nullptr) {
    // Anything but "0" opens the panel, so it starts open when no setting was saved.
    if (frame_.ReadSetting(quorvel::app::kSettingStockSelectionUniverseVisible) != "0") {
      universe_panel->SetVisible(true);
      universe_wrapper->SetMinWidth(240);
      universe_wrapper->SetMaxWidth(400);
      universe_toggle->SetText("◀");
    } else {
      universe_panel->SetVisible(false);
      // Folded, a strip 22 wide remains for the toggle button.
      universe_wrapper->SetMinWidth(22);
      universe_wrapper->SetFixedWidth(22);
      universe_toggle->SetText("▶");
    }
  }
  if (CControlUI* kline = Find("ss.kline.wrapper")) kline->SetMinWidth(280);
  CControlUI* handicap_wrapper = Find("ss.handicap.wrapper");
  CControlUI* handicap = Find("handicap_info.stockselection");
  CControlUI* handicap_toggle = Find("ss.switch.handicap");
  if (handicap_wrapper != nullptr && handicap != nullptr && handicap_toggle != nullptr) {
    handicap_wrapper->SetMinWidth(240);
    handicap_wrapper->SetMaxWidth(340);
    if (frame_.ReadSetting(quorvel::app::kSettingStockSelectionHandicapVisible) != "0") {
      handicap->SetVisible(true);
      handicap_toggle->SetText("◀");
    } else {
      handicap->SetVisible(false);
      // The minimum is lowered along with the fixed width, as the 240 set at the top of this block
      // would otherwise still be in force.
      handicap_wrapper->SetMinWidth(22);
      handicap_wrapper->SetFixedWidth(22);
      handicap_toggle->SetText("▶");
    }
  }
  RefreshStockSelectionPanelToggles();
}

bool StrategyPagesController::SwitchZndpMarket(int market) {
  // Both copies of the market number are written before the market watch is notified below, so
  // code it runs that reads either copy sees the new market.
  state_.zndp_market = market;
  frame_.state().current_zndp_market = market;
  SelectTab(Find("tablayout.zndp.menu"), market);
  if (market == 3 || market == 4) ShowEditorWindow(Find("pyeditor.stockselection"), false);
  // The market can change while another top page is in front; that page's chart view mode is then
  // left alone.
  if (state_.top_page == kTopPageZndp) state_.chart_view_mode = 11;
  // The lists and charts of the market are the market watch's.
  frame_.state().market->OnZndpMarketSwitched(market);
  WriteSetting(quorvel::app::kSettingZndpMenu, market, "zndp_menu");
  return true;
}

void StrategyPagesController::LeaveStockSelectionPage() {
  // Undoes a hide done by ShowStockSelectionLog. The next entry works the visibility out again
  // from the code flag and the setting.
  if (CControlUI* wrapper = Find("ss.code.log.wrapper"); wrapper != nullptr && !wrapper->IsVisible()) {
    wrapper->SetVisible(true);
  }
  ShowEditorWindow(Find("pyeditor.stockselection"), false);
  if (frame_.state().voice) frame_.state().voice->Stop();
  // Drop the registrations of the charts that were active on the page.
  auto& bindings = frame_.state().chart_bindings;
  // Erasing invalidates the iterator, so the loop continues from the one erase returns. With
  // bindings A to c1, B to c2 and C to c3, and charts holding c1 and c3, only B remains. The
  // charts list itself isn't changed.
  for (auto it = bindings.begin(); it != bindings.end();) {
    const bool active = std::find(frame_.state().charts.begin(), frame_.state().charts.end(), it->second) !=
                        frame_.state().charts.end();
    it = active ? bindings.erase(it) : std::next(it);
  }
}

void StrategyPagesController::ShowStockSelectionLog() {
  bool code_flag = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    code_flag = context->stockselection_code_visible;
  }
  const std::string key = frame_.ReadSetting(quorvel::app::kSettingStockSelectionStgyLogVisible);
  // The wrapper is hidden only if the code panel is off and a value other than "1" was saved. Code
  // off with "0" hides it; code off with no saved value, or code on with "0", shows it.
  SetVisible(Find("ss.code.log.wrapper"), code_flag || key.empty() || key == "1");
}

void StrategyPagesController::UpdateLiveUniverseWidth() {
  // Does nothing on other pages, so it can be called after any layout change without checking the
  // page first.
  if (state_.strategy_page != kPageLive) return;
  CControlUI* universe = Find("strategy_universe");
  if (universe == nullptr) return;
  CControlUI* log = Find("lt.stgylog.wrapper");
  // Reads the actual visibility, not the saved setting, so callers must show or hide the log
  // before calling. A missing log control counts as hidden.
  const bool log_shown = log != nullptr && log->IsVisible();
  universe->SetFixedWidth(LiveUniverseWidth(state_.compact_layout, state_.live_universe_mode, log_shown));
}

void StrategyPagesController::LoadClockModeSetting() {
  // Only "1" turns the clock mode on; a missing setting means off. The flag on the next line tells
  // a value that was read from one not loaded yet.
  state_.clock_mode = frame_.ReadSetting(quorvel::app::kSettingLiveTradingClockMode) == "1";
  state_.clock_mode_loaded = true;
}

void StrategyPagesController::UpdateTtsState(int tts_state) {
  state_.tts_state = tts_state;
  frame_.state().voice_state = tts_state;
  // The button names the next action, not the current state: only state 1 offers to pause, while
  // paused, failed and idle all offer to start.
  quorvel::app::SetI18nText(Find("ss.logic.tts.toggle"), tts_state == 1 ? "暂停播报" : "开始播报");
  CControlUI* label = Find("ss.logic.tts.state");
  if (label == nullptr) return;
  const PagePalette palette = CurrentPagePalette();
  switch (tts_state) {
    case 1:
      quorvel::app::SetI18nText(label, "状态：播放中");
      SetTextColor(label, palette.RiseColor);
      break;
    case 2:
      quorvel::app::SetI18nText(label, "状态：已暂停");
      // A fixed colour, unlike the other states, so it stays the same whichever palette is in use.
      SetTextColor(label, 0xFFF3C90D);
      break;
    case 3:
      quorvel::app::SetI18nText(label, "状态：播放失败");
      SetTextColor(label, palette.FallColor);
      break;
    // Every value other than 1, 2 and 3 is shown as idle.
    default:
      quorvel::app::SetI18nText(label, "状态：空闲");
      SetTextColor(label, palette.SecondaryTextColor);
      break;
  }
}

void StrategyPagesController::ClearNewsList() {
  // The rows and the count text are separate controls, so both are reset together. The count goes
  // to zero even if the list control isn't found.
  if (auto* list = dynamic_cast<CContainerUI*>(Find("lt.news.list"))) list->RemoveAll();
  quorvel::app::SetI18nText(Find("lt.news.count"), "0 条");
}

}  // namespace quorvel::pages
