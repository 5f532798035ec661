/*
 * Runs the terminal's main window and routes what reaches it. CMainFrame's constructor builds the
 * helpers and registers message routes and timers; later, window messages pass the event bus, the
 * input router and then the base class, while custom messages and timer ticks go to their own
 * tables. The helpers share MainFrameState through the frame. Page switches are offered to the
 * pages controller first and carried out here if it declines. ProgramMainFrame wraps the window
 * with its settings adapter, status indicators and styler, which must exist before the window is
 * created because the chrome hooks call them.
 */
#include "mainframe/main_frame.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <utility>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/update_check.h"
#include "app/theme_palette.h"
#include "frame/null_strategy_pages.h"
#include "mainframe/chrome/browser_panes.h"
#include "mainframe/chrome/chrome_styler.h"
#include "mainframe/chrome/confirm_dialog.h"
#include "mainframe/chrome/info_popups.h"
#include "mainframe/chrome/menu_popups.h"
#include "mainframe/chrome/message_popup_wnd.h"
#include "mainframe/chrome/status_indicators.h"
#include "mainframe/chrome/status_pills.h"
#include "mainframe/chrome/window_message_router.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/clicks/command_blocks.h"
#include "mainframe/frame/main_control_factory.h"
#include "mainframe/frame/main_frame_lifecycle.h"
#include "mainframe/notify/main_notify_dispatcher.h"
#include "mainframe/results/agent_callbacks.h"
#include "mainframe/results/editor_callbacks.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/dui_event_bus.h"
#include "mainframe/services/session_watch.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/ticks/live_tick_handler.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/login_settings.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "series/large_buffers.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/keyboard.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::mainframe {

std::function<void(CKLineCharts*, KLineAdjustMode)> AdjustModeChangedHandler;
int ProcessAdjustMode = 0;

namespace {

using namespace zov::uikit;

constexpr const char* kChannelOwner = "mainframe";
// While the last news load is younger than this, the pool reload timer leaves the news alone.
constexpr int64_t kNewsReloadGapMs = 55'000;

// Numbers other threads may post that carry nothing the window shows.
constexpr UINT kUnhandledNumbers[] = {WM_USER + 102, WM_USER + 103, WM_USER + 108, WM_USER + 109,
                                      WM_USER + 112};

// The backtest page borrows the window's symbol for its run's chart: the other
// pages get theirs back, so a replay's symbol never becomes theirs.
void HandBackBacktestSymbol(MainFrameState& state, int top_page, int strategy_page) {
  constexpr int kTopPageStrategy = 6;
  constexpr int kPageBacktest = 1;
  // The old page is read from the state, so this must run before the caller stores the new page
  // there.
  const bool was = state.current_top_page == kTopPageStrategy && state.current_strategy_page == kPageBacktest;
  const bool will = top_page == kTopPageStrategy && strategy_page == kPageBacktest;
  // Moves that stay on the backtest page or stay off it change nothing. Without this, re-entering
  // the page while on it would overwrite the saved symbol with the replay's.
  if (was == will) return;
  if (will) {
    // With symbol A selected, entering saves A. A run may then set B, and leaving puts A back and
    // empties the saved copy.
    state.symbol_before_backtest = state.selected_symbol;
  } else {
    state.selected_symbol = std::exchange(state.symbol_before_backtest, std::string());
  }
}

// A missing tab control or an index outside its pages is ignored.
void SelectTab(CPaintManagerUI& manager, const char* name, int index) {
  if (auto* tabs = dynamic_cast<CTabLayoutUI*>(manager.FindControl(name))) {
    if (index >= 0 && index < tabs->GetCount()) tabs->SelectItem(index, true);
  }
}

// WM_USER+119: a failed service call with a text shows one warning box.
LRESULT HandleServiceResult(HWND window, LPARAM lparam) {
  if (lparam == 0) return 0;
  bool ok = true;
  std::string message;
  // One message number carries either of two payload types. The second is tried when the first
  // does not match, and if neither does, ok stays true and no box appears.
  if (auto result = TakePostedPayload<GrpcBoolResult>(lparam)) {
    ok = result->ok;
    message = std::move(result->message);
  } else if (auto notice = TakePostedPayload<quorvel::launcher::LocalGatewayNotice>(lparam)) {
    ok = notice->ok;
    message = std::move(notice->message);
  }
  if (!ok && !message.empty()) UiMessageBox(window, message, "", MB_OK | MB_ICONWARNING);
  return 0;
}

// The agent page talks to the global agent manager while one exists.
void ConnectAgentPane(CMainFrame& frame) {
  auto* pane = dynamic_cast<CCEFAgentUI*>(frame.paint_manager().FindControl("global.agent.cef"));
  if (pane == nullptr) return;
  // Both handlers look up global_agents at call time, so a manager created or replaced later is
  // picked up and an absent one is ignored. They hold the frame by reference, so it has to outlive
  // the pane's calls.
  pane->hostMessageHandler = [&frame](const std::string& command) {
    if (frame.state().global_agents) frame.state().global_agents->HandleJsCommand(command);
  };
  pane->pageLoadedHandler = [&frame] {
    if (frame.state().global_agents) frame.state().global_agents->BuildUiSnapshot();
  };
}

// After a skin change the pages, lists, charts and popups restyle themselves.
void RestylePages(CMainFrame& frame) {
  // Neither pointer is tested, because MainFrameState starts with default controllers and the
  // constructor replaces them just with non-null ones.
  IStrategyPagesController& pages = *frame.state().pages;
  IMarketWatchController& market = *frame.state().market;
  pages.Theme().InitUniverseModeButtons();
  pages.Theme().InitKLineToolbars();
  market.InitWatchlistPanel();
  pages.Theme().InitStrategyPageButtons();
  GetInvestorTooltipWnd().Refresh();
  GetQuoteConnTooltipWnd().Refresh();
  GetMobileAgentPopupWnd().Refresh();
  pages.Theme().InitStrategyLogToolbars();
  pages.Theme().InitOrderEntryPanels();
  pages.Theme().InitLiveCodeToolbar();
  market.InitZndpPages();
  pages.Theme().InitLivePageLayout();
  pages.Theme().ReapplyListColors();
  pages.Theme().ApplyPlChartTheme();
  ApplySkinStyleToCefPane(dynamic_cast<CCEFAgentUI*>(frame.paint_manager().FindControl("global.agent.cef")),
                          quorvel::app::CurrentThemeIndex());
  if (frame.state().global_agents) frame.state().global_agents->LayoutDock();
}

// The status bar's pills and the browser panes, for every layout the main window builds.
void RegisterChromeControlClasses() {
  // The factory is shared by the whole process, so a second main window must not register the tags
  // again. The lambdas copy a pointer to a string literal, which stays valid for the life of the
  // program.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* tag : {"QuoteConnPanel", "ServerConnInfoPanel", "MobileAgentPanel"}) {
      MainControlFactory::Instance().Register(tag, [tag] { return CreatePillControl(tag); });
    }
    for (const char* tag : {"CEFAgentUI", "CEFApidocUI"}) {
      MainControlFactory::Instance().Register(tag, [tag] { return CreateBrowserPaneControl(tag); });
    }
  });
}

}  // namespace

// The status bar reads the window's quote feed and message-push client.
IndicatorSources ProgramIndicatorSources(CMainFrame& frame) {
  // The three connection sources read the frame's state when asked, not now, because the quote
  // feed may be set after the window is built. An empty result means that client does not exist.
  // The frame must outlive the returned object.
  IndicatorSources sources;
  sources.quote_feed = [&frame]() -> std::optional<ConnectionSample> {
    const auto& feed = frame.state().feed;
    if (!feed) return std::nullopt;
    return ConnectionSample{feed->GetConnectionState(), feed->GetIdleMillis(), feed->GetServerUrl(),
                            feed->ReceivesNoValidQuotes()};
  };
  sources.message_centre = [&frame]() -> std::optional<ConnectionSample> {
    const auto& push = frame.state().push;
    if (!push) return std::nullopt;
    return ConnectionSample{push->GetConnectionState(), push->GetIdleMillis(), push->url()};
  };
  sources.phone_agent = [&frame]() -> std::optional<PhoneAgentSample> {
    const auto& bridge = frame.state().mobile_bridge;
    if (!bridge) return std::nullopt;
    return PhoneAgentSample{bridge->GetStatusText(), bridge->GetPanelState(), bridge->GetRecentLog()};
  };
  sources.translate = [](const std::string& text) {
    return quorvel::app::CUiLanguageManager::Instance().Translate(text);
  };
  sources.session = [] {
    // A lost session and one being renewed both show as pending; a refused one has its own state.
    // Any other health value, including one added later, shows as good.
    switch (quorvel::net::CurrentSessionStatus().health) {
      case quorvel::net::SessionHealth::kLost:
      case quorvel::net::SessionHealth::kRenewing:
        return kSessionPending;
      case quorvel::net::SessionHealth::kRefused:
        return kSessionRefused;
      default:
        return kSessionGood;
    }
  };
  return sources;
}

// The window's side of the message router: pages shown, page actions
// through the strategy pages, the dock through the global agent manager.
class MainWindowInput final : public IWindowMessageTarget, public IAgentDock {
 public:
  explicit MainWindowInput(CMainFrame& frame) : frame_(frame), router(frame, frame.paint_manager(), *this) {}

  int TopPage() const override { return frame_.state().current_top_page; }
  int StrategyPage() const override { return frame_.state().current_strategy_page; }
  int ZndpMarket() const override { return frame_.state().current_zndp_market; }
  bool LayoutReady() const override { return layout_ready; }
  void LayoutBacktestPanels(const char* section, const char* body, const char* toggle, bool unfold,
                            int unfolded, int folded) override {
    frame_.state().pages->Backtest().LayoutBacktestPanels(section, body, toggle, unfold, unfolded, folded);
  }
  void RelayoutBacktestColumn() override { frame_.state().pages->Backtest().RelayoutBacktestColumn(); }
  void SaveLiveCode() override { frame_.state().pages->Editor().SaveLiveCode(); }
  void SaveBacktestCode() override { frame_.state().pages->Editor().SaveBacktestCode(); }
  void StartLiveStrategy() override { frame_.state().pages->StrategyLists().StartLiveStrategy(); }
  void StopLiveStrategy() override { frame_.state().pages->StrategyLists().StopLiveStrategy(); }
  void SwitchPaperPanel() override { frame_.state().pages->PageFrame().SwitchPaperPanel(); }
  void ToggleQuickOrderWindow() override { frame_.state().pages->Windows().ToggleQuickOrderWindow(); }
  bool ShowStrategyRowMenu(CControlUI* control) override {
    return frame_.state().pages->StrategyLists().ShowStrategyRowMenu(control);
  }
  // Callers must reach the dock through this pointer and ask for it again each time: the four dock
  // methods below use global_agents without a test, and null here is the sole sign that it is
  // absent.
  IAgentDock* AgentDock() override { return frame_.state().global_agents ? this : nullptr; }

  int GetDockMode() const override { return frame_.state().global_agents->GetDockMode(); }
  int DockWidth() const override { return frame_.state().global_agents->DockWidth(); }
  void SetDockWidth(int width) override { frame_.state().global_agents->SetDockWidth(width); }
  void SetDockMode(int mode) override { frame_.state().global_agents->SetDockMode(mode); }

 private:
  CMainFrame& frame_;

 public:
  // The router receives a reference to this object while it is still being built. By then frame_
  // is set, being declared earlier, but layout_ready is not, so the router's constructor must not
  // call LayoutReady.
  WindowMessageRouter router;
  bool layout_ready = false;  // set once InitWindow has built the pages
};

// Both controllers start as working default objects, so the window can call them before, or
// without, real ones being supplied.
MainFrameState::MainFrameState()
    : pages(std::make_unique<NullStrategyPagesController>()),
      market(std::make_unique<IMarketWatchController>()) {}
MainFrameState::~MainFrameState() = default;

CMainFrame::CMainFrame(MainFrameOptions options)
    : services_(std::move(options.services)),
      chrome_(std::move(options.chrome)),
      clock_(options.clock != nullptr ? options.clock : &zov::SystemClock::Instance()) {
  // The settings pointer is borrowed: whoever passes it in keeps the store alive for as long as
  // the window. State is filled before the helpers below are built, since they are handed this
  // frame.
  state_.settings = options.settings;
  state_.push = std::move(options.push);
  if (options.pages) state_.pages = std::move(options.pages);
  if (options.market) state_.market = std::move(options.market);
  lifecycle_ = std::make_unique<MainFrameLifecycle>(*this);
  ui_tick_ = std::make_unique<UiTickRefresher>(*this);
  session_watch_ = std::make_unique<SessionWatch>(*this);
  results_ = std::make_unique<PostedResults>(*this);
  agent_callbacks_ = std::make_unique<AgentUiCallbacks>(*this);
  input_ = std::make_unique<MainWindowInput>(*this);
  // The fallbacks name the base class explicitly. Notify and OnClick of this class only forward to
  // the dispatcher and the click chain, so an unqualified call would come straight back and never
  // end.
  notify_dispatcher_ = std::make_unique<MainNotifyDispatcher>(
      *this, notifications_, [this](TNotifyUI& msg) { WindowImplBase::Notify(msg); });
  clicks_ = std::make_unique<ClickChain>(*this, notifications_,
                                         [this](TNotifyUI& msg) { WindowImplBase::OnClick(msg); });
  InstallCommandBlocks(*clicks_, *this);
  // Control classes are registered before the window can be created, because its layout is built
  // through CreateControl, which asks the factory for them.
  RegisterChartControlClasses();
  RegisterChromeControlClasses();
  RegisterBuiltInRoutes();
  // This factory takes the frame itself, so it runs last, when helpers and routes are in place. A
  // null result keeps the market controller already set.
  if (options.make_market) {
    if (auto market = options.make_market(*this)) state_.market = std::move(market);
  }
}

CMainFrame::~CMainFrame() {
  // The hooks go while the agent managers still exist.
  agent_callbacks_->Uninstall();
  lifecycle_->Teardown();
  // A window that is already gone is not destroyed again. Doing this in the destructor's body
  // matters, because OnDestroy uses lifecycle_, which would be gone once the members are
  // destroyed.
  if (IsWindow(CWindowWnd::GetHWND())) DestroyWindow();
}

// Asks the focused control for its interfaces instead of its class, so derived edit controls count
// too when they answer to either name.
bool CMainFrame::FocusInTextField() {
  CControlUI* focus = paint_manager_.GetFocus();
  return focus != nullptr &&
         (focus->GetInterface("Edit") != nullptr || focus->GetInterface("RichEdit") != nullptr);
}

void CMainFrame::RegisterBuiltInRoutes() {
  messages_.Register(kMsgLiveTick, std::make_shared<LiveTickHandler>(*this));
  for (UINT number : kUnhandledNumbers) {
    messages_.Register(number, MakeMessageHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
  }
  messages_.Register(kMsgServiceResult, MakeMessageHandler([this](UINT, WPARAM, LPARAM lparam) {
                       return HandleServiceResult(CWindowWnd::GetHWND(), lparam);
                     }));
  messages_.Register(quorvel::app::kMsgRunAutoUpdateCheck,
                     MakeMessageHandler([](UINT, WPARAM, LPARAM) -> LRESULT {
                       // There may be no update checker at the moment; the message then does
                       // nothing.
                       if (auto* check = quorvel::app::TerminalUpdateCheck::Current())
                         check->RunAutoUpdateCheck();
                       return 0;
                     }));
  messages_.Register(quorvel::app::kMsgUpdateBadge,
                     MakeMessageHandler([this](UINT, WPARAM, LPARAM) -> LRESULT {
                       if (CControlUI* badge = paint_manager_.FindControl("label.help.update_badge")) {
                         auto* check = quorvel::app::TerminalUpdateCheck::Current();
                         // Without an update checker the badge is hidden, not left as it was.
                         badge->SetVisible(check != nullptr && check->HasPendingUpdate());
                       }
                       return 0;
                     }));
  results_->Register(messages_);

  timers_.Set(kTimerUiTick, [this] { OnUiTick(); });
  timers_.Set(kTimerZndpSort, [this] {
    state_.market->SortZndpRows();
    for (const std::string& list : ZndpListNames()) state_.market->SortListRows(list);
    state_.market->UpdateZndpAmountLabels();
  });
  timers_.Set(kTimerPoolReload, [this] {
    state_.market->ReloadZndpMarketLists();
    state_.market->ReloadZndpFuturesLists();
    state_.market->ReloadZndpHkStocksLists();
    if (state_.market->LiveUniverseInZndpMode() && state_.worker) {
      int32_t live_id = 0;
      {
        auto context = T_UserContext::Instance();
        // The context's lock is held just long enough to copy the id and is released before the
        // worker is given the task.
        std::lock_guard lock(context->mutex);
        live_id = context->current_livetrading_id;
      }
      if (live_id != 0) state_.worker->PostLoadZndpStocks(live_id);
    }
    // This return and the next one skip the news alone, as it is the last step of the timer. A
    // step that must run on each tick belongs above them.
    if (state_.news_symbol.empty() && state_.selected_symbol.empty()) return;
    const int64_t now = clock_->SteadyMs();
    // A negative last_news_load_ms means no load yet, so the first tick loads at once. After a
    // load at 100000 ms, a tick at 140000 is skipped and one at 160000 loads again.
    if (state_.last_news_load_ms >= 0 && now - state_.last_news_load_ms < kNewsReloadGapMs) return;
    // A symbol set for the news wins over the window's selected symbol.
    state_.market->LoadNewsForSymbol(state_.news_symbol.empty() ? state_.selected_symbol
                                                                : state_.news_symbol);
    state_.last_news_load_ms = now;
  });
  timers_.Set(kTimerWatchdogs, [this] {
    if (state_.push) {
      state_.push->SendHeartbeat();
      state_.push->CheckReceiveTimeout();
    }
    if (state_.feed) state_.feed->CheckFeedTimeout();
  });
}

bool CMainFrame::CreateMainWindow(const std::string& title) {
  if (Create(nullptr, title, 0x10CF0100, 0x00060100) == nullptr) {
    spdlog::error("主窗口创建失败: {}", GetBuildError());
    return false;
  }
  CenterWindow();
  spdlog::info("主窗口已创建: {} 个图表, {} 个后台服务", state_.charts.size(), state_.worker ? 1 : 0);
  return true;
}

unsigned CMainFrame::ShowModal() {
  spdlog::info("主窗口已显示: {}", GetTitle());
  return CWindowWnd::ShowModal();
}

void CMainFrame::SetEngine(std::shared_ptr<quorvel::app::ITerminalEngine> engine) {
  state_.engine = std::move(engine);
}

void CMainFrame::SetDataFeed(std::shared_ptr<CDataFeedClient> feed) {
  state_.feed = std::move(feed);
}

// A poster is tied to one window handle. When the handle has changed, a new poster is made, while
// holders of the old one keep it alive through their shared pointer.
std::shared_ptr<WindowPosters> CMainFrame::Posters() {
  if (!posters_ || posters_->window() != CWindowWnd::GetHWND()) {
    posters_ = std::make_shared<WindowPosters>(CWindowWnd::GetHWND());
  }
  return posters_;
}

std::shared_ptr<quorvel::net::IPushPoster> CMainFrame::PushPoster() {
  return Posters();
}

LRESULT CMainFrame::OnCreate(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  // The flag is set just while the base class handles creation, so InitWindow can tell a call made
  // from there from a later one. A non-zero result stops before the creation steps run.
  creating_ = true;
  LRESULT result = WindowImplBase::OnCreate(msg, wparam, lparam, handled);
  creating_ = false;
  if (result != 0) return result;
  lifecycle_->RunCreationSteps();
  return 0;
}

void CMainFrame::InitWindow() {
  // The escrow list is filled during creation only; a later InitWindow call leaves it as it is.
  if (creating_) state_.pages->Escrow().FillTradeEscrowList();
  lifecycle_->InitWindow();
  agent_callbacks_->Install();
  // Set after the lifecycle has built the pages, because the router reads it through LayoutReady.
  // The agent pane is connected after that build too, since it is looked up by name in the
  // finished layout.
  input_->layout_ready = true;
  ConnectAgentPane(*this);
  GetInvestorTooltipWnd().Refresh();
  GetQuoteConnTooltipWnd().Refresh();
}

LRESULT CMainFrame::OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  // The lifecycle and the popups finish first, and the base class handles the message last.
  lifecycle_->OnDestroy();
  CloseChromePopups();
  return WindowImplBase::OnDestroy(msg, wparam, lparam, handled);
}

CControlUI* CMainFrame::CreateControl(std::string_view class_name) {
  CControlUI* control = MainControlFactory::Instance().Create(class_name);
  // Charts of the layout join the chart list; the tree owns them.
  if (auto* chart = dynamic_cast<CKLineCharts*>(control)) AddChart(chart);
  return control;
}

void CMainFrame::Notify(TNotifyUI& msg) {
  notify_dispatcher_->Dispatch(msg);
}

void CMainFrame::OnClick(TNotifyUI& msg) {
  clicks_->OnClick(msg);
}

LRESULT CMainFrame::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Event-bus deliveries go first and nowhere else.
  if (msg == tolmarx::event_bus::kMsgEventBusDelivery)
    return tolmarx::event_bus::DuiEventBus::Deliver(lparam);
  LRESULT result = 0;
  // A space typed into a text field is text, not the position-panel key.
  const bool typed_space = msg == WM_KEYDOWN && wparam == VK_SPACE && FocusInTextField();
  // When Route returns true it has taken the message and its result is final. Otherwise, and for a
  // typed space, the base class handles it.
  if (!typed_space && input_->router.Route(msg, wparam, lparam, result)) return result;
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT CMainFrame::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Numbers this table claims never reach the timers or the base class, whether or not a handler
  // is registered for them.
  if (CustomMessageRouter::Routes(msg)) return messages_.Dispatch(msg, wparam, lparam, handled);
  // A timer id that timers_ does not know falls through to the base class.
  if (msg == WM_TIMER && timers_.Dispatch(static_cast<UINT>(wparam))) {
    handled = true;
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
}

// An index out of range falls back to the first chart: with two charts, index 2 gives chart 0.
// Null is returned only when there are no charts.
CKLineCharts* CMainFrame::GetActiveKLineChart() const {
  if (state_.charts.empty()) return nullptr;
  const int index = state_.active_chart_index;
  if (index >= 0 && index < static_cast<int>(state_.charts.size())) return state_.charts[index];
  return state_.charts.front();
}

// The setting is read on first use and then served from the state; calling
// LoadLiveUniverseAutoSort reads it again.
bool CMainFrame::GetLiveUniverseAutoSort() {
  if (!state_.live_universe_auto_sort_loaded) LoadLiveUniverseAutoSort();
  return state_.live_universe_auto_sort;
}

void CMainFrame::LoadLiveUniverseAutoSort() {
  // Only the exact text "1" turns sorting on, so a missing settings store, which reads as empty,
  // means off.
  state_.live_universe_auto_sort = ReadSetting(quorvel::app::kSettingLivetradingUniverseAutoSort) == "1";
  state_.live_universe_auto_sort_loaded = true;
}

void CMainFrame::SwitchTopPage(int page) {
  // Runs before anything updates current_top_page, because it compares the old page with the new
  // one.
  HandBackBacktestSymbol(state_, page, state_.current_strategy_page);
  // True means the pages controller has done the switch itself. Otherwise the state, the tab and
  // the controller's follow-up are handled here, in that order, so the follow-up already sees the
  // new page.
  if (!state_.pages->PageFrame().SwitchTopPage(page)) {
    state_.current_top_page = page;
    SelectTab(paint_manager_, "tablayout.top.menu", page);
    state_.pages->PageFrame().OnTopPageSwitched(page);
  }
  // The market controller and the page timers follow whichever side made the switch.
  state_.market->OnTopPageSwitched(page);
  if (lifecycle_) lifecycle_->ApplyPageTimers();
  // What the page left behind (its series, lists, layouts) goes back to the system.
  quorvel::series::ReturnFreeBuffers();
}

void CMainFrame::SwitchStrategyPage(int page) {
  HandBackBacktestSymbol(state_, state_.current_top_page, page);
  // Works as in SwitchTopPage: the controller may take over, and the market controller is told
  // either way.
  if (!state_.pages->PageFrame().SwitchStrategyPage(page)) {
    state_.current_strategy_page = page;
    SelectTab(paint_manager_, "tablayout.strategy.menu", page);
    state_.pages->PageFrame().OnStrategyPageSwitched(page);
  }
  state_.market->OnStrategyPageSwitched(page);
  quorvel::series::ReturnFreeBuffers();
}

void CMainFrame::SwitchZndpMarket(int market) {
  // Unlike the two switches above, a controller that takes this one over ends the call, and the
  // market controller is not told from here.
  if (state_.pages->PageFrame().SwitchZndpMarket(market)) return;
  state_.current_zndp_market = market;
  SelectTab(paint_manager_, "tablayout.zndp.menu", market);
  state_.market->OnZndpMarketSwitched(market);
}

void CMainFrame::SubscribeStrategyStatus(int32_t strategy_id) {
  const std::string channel = fmt::format("stgystatus.{}", strategy_id);
  // The set lets each channel through once: the first call for strategy 42 adds "stgystatus.42"
  // and subscribes, and a second call returns here.
  if (!state_.subscribed_channels.insert(channel).second) return;
  if (state_.push) state_.push->Subscribe(channel, kChannelOwner);
}

void CMainFrame::SubscribeStrategyBalance(int32_t strategy_id) {
  const std::string channel = fmt::format("stgybalance.{}", strategy_id);
  if (!state_.subscribed_channels.insert(channel).second) return;
  if (state_.push) state_.push->Subscribe(channel, kChannelOwner);
}

void CMainFrame::AddChart(CKLineCharts* chart) {
  if (chart != nullptr) state_.charts.push_back(chart);
}

// Drops the pointers without deleting the charts, which belong to the control tree. The active
// index goes back to 0 so it does not refer to a position in the old list.
void CMainFrame::ClearCharts() {
  state_.charts.clear();
  state_.active_chart_index = 0;
}

// Creates the table on first use; the kind counts then and is ignored for a name that already has
// one. The table lives behind its own pointer, so the returned reference survives later additions.
QuoteRowTable& CMainFrame::RowTable(const std::string& list_name, QuoteListKind kind) {
  auto& table = state_.row_tables[list_name];
  if (!table) table = std::make_unique<QuoteRowTable>(list_name, kind);
  return *table;
}

void CMainFrame::OnUiTick() {
  // Save results that arrived while no window could take them.
  ShowPendingSaveToasts();
  // Held-back work goes out first: log text, order markers and bar requests. The session check and
  // the general refresh follow.
  state_.pages->Logs().FlushStrategyLogViews();
  state_.pages->Backtest().FlushBacktestOrderMarkers();
  if (state_.market) state_.market->SendHeldBarRequests();
  session_watch_->Run();
  ui_tick_->Run();
}

void CMainFrame::SetPriceDigits(std::function<int(const std::string&)> digits) {
  ui_tick_->SetPriceDigits(std::move(digits));
}

strategy::IStrategyWorkspace& CMainFrame::StrategyWorkspace() {
  // The workspace is made on first use and then kept. If no factory is installed, or it returns
  // null, the folder-based one takes its place, so the returned reference is always valid.
  if (!state_.workspace && services_.make_strategy_workspace)
    state_.workspace = services_.make_strategy_workspace();
  if (!state_.workspace) state_.workspace = strategy::MakeFolderStrategyWorkspace();
  return *state_.workspace;
}

void CMainFrame::ShowToast(int kind, const std::string& title, const std::string& text,
                           std::optional<zov::uikit::POINT> anchor) {
  // A toast fades after a few seconds; the log keeps what the user was told.
  spdlog::info("toast {} {}: {}", kind, title, text);
  // Without a toast hook the message still reaches the log.
  if (chrome_.show_toast) chrome_.show_toast(kind, title, text, anchor);
}

// One shared set for the program. ProgramMainFrame copies it while being built, so it has to be
// filled in before that; later changes do not reach an existing window.
MainFrameServices& ProgramMainFrameServices() {
  static MainFrameServices services;
  return services;
}

bool ConfirmBox(zov::uikit::HWND owner, const std::string& caption, const std::string& text,
                const std::string& confirm_text, const std::string& detail) {
  // An installed message-box service (the tests' scripted answers) answers
  // in place of the dialog; the kit's own box is replaced by ours.
  auto& service = zov::uikit::MessageBoxService();
  if (dynamic_cast<zov::uikit::KitMessageBox*>(&service) == nullptr) {
    // An installed service gets just the text and caption; confirm_text and detail are used by our
    // own dialog alone. Any answer other than IDOK counts as no.
    return service.Show(owner, text, caption, zov::uikit::MB_OKCANCEL) == zov::uikit::IDOK;
  }
  return ShowConfirmDialog(owner, caption, text, confirm_text, detail);
}

void CMainFrame::OnLiveDetachWindowClosed(ILiveTradingDetachWindow* window) {
  if (window == nullptr) return;
  if (CKLineCharts* chart = window->FindKLineChart()) {
    // Bindings to this chart are removed while the window can still be asked for it. Left in
    // place, they would point to a chart that may go away with its window.
    std::erase_if(state_.chart_bindings, [chart](const auto& binding) { return binding.second == chart; });
  }
  if (state_.pages) state_.pages->Windows().ForgetLiveTradingDetachWindow(window);
}

// With no settings store, reading gives an empty string and WriteSetting reports false.
std::string CMainFrame::ReadSetting(int key) const {
  return state_.settings != nullptr ? state_.settings->ReadValue(key) : std::string();
}

bool CMainFrame::WriteSetting(int key, const std::string& value, const std::string& remark) {
  return state_.settings != nullptr && state_.settings->SetValue(key, value, remark);
}

namespace {

// Owns the settings adapter the window reads through and the chrome that
// paints its title and status bars.
class ProgramMainFrame final : public quorvel::app::IMainWindow {
 public:
  ProgramMainFrame(const PagesControllerFactory& make_pages,
                   const std::function<void(MainFrameOptions&)>& customise)
      : settings_(std::make_unique<quorvel::app::SettingsStoreAdapter>(
            zov::settings::CLocalDataProcessor::Instance())) {
    MainFrameOptions options;
    options.settings = settings_.get();
    options.push = CMessagePushClient::Instance();
    options.chrome.show_toast = [](int kind, const std::string& title, const std::string& text,
                                   std::optional<POINT> anchor) {
      mainframe::ShowToast(kind, title, text, anchor);
    };
    // The hooks run only once the window exists, after the members below.
    options.chrome.style_chrome = [this] { styler_->StyleChrome(); };
    options.chrome.apply_skin = [this](int skin) { styler_->ApplySkin(skin); };
    options.chrome.bind_status_bar = [this] { indicators_->BindStatusBar(); };
    options.chrome.refresh_connection_indicators = [this] { indicators_->RefreshConnectionIndicators(); };
    options.services = ProgramMainFrameServices();
    // Runs after the defaults are set, so a caller can replace any of them, and before the options
    // are moved into the frame.
    if (customise) customise(options);
    frame_ = std::make_unique<CMainFrame>(std::move(options));
    // The factory needs a finished frame, so pages cannot come through the options here. A null
    // result keeps the controller the frame already has.
    if (make_pages) {
      if (auto pages = make_pages(*frame_)) frame_->state().pages = std::move(pages);
    }
    // Built before the styler, which keeps a plain pointer to it.
    indicators_ =
        std::make_unique<StatusIndicators>(frame_->paint_manager(), ProgramIndicatorSources(*frame_));
    ChromeStylerHooks hooks;
    // The hooks hold a plain frame pointer, and the frame is destroyed before the styler, so the
    // styler must not call them while it is being destroyed.
    hooks.read_setting = [frame = frame_.get()](int key) { return frame->ReadSetting(key); };
    hooks.write_setting = [frame = frame_.get()](int key, const std::string& value,
                                                 const std::string& remark) {
      frame->WriteSetting(key, value, remark);
    };
    hooks.restyle_pages = [frame = frame_.get()](int /*skin*/) { RestylePages(*frame); };
    styler_ = std::make_unique<ChromeStyler>(frame_->paint_manager(), indicators_.get(), std::move(hooks));
    SetPillPopups(&popups_);
    RegisterChromeClicks();
  }
  // Withdraws the popups pointer given out in the constructor before popups_ itself is destroyed.
  ~ProgramMainFrame() override { SetPillPopups(nullptr); }
  bool CreateMainWindow(const std::string& title) override { return frame_->CreateMainWindow(title); }
  HWND GetHWND() const override { return frame_->GetHWND(); }
  unsigned ShowModal() override { return frame_->ShowModal(); }
  void SetEngine(std::shared_ptr<quorvel::app::ITerminalEngine> engine) override {
    frame_->SetEngine(std::move(engine));
  }
  void SetDataFeed(std::shared_ptr<CDataFeedClient> feed) override { frame_->SetDataFeed(std::move(feed)); }
  std::shared_ptr<quorvel::net::IPushPoster> PushPoster() override { return frame_->PushPoster(); }

 private:
  // The window goes first (declared last): its hooks use the chrome above it.
  std::unique_ptr<quorvel::app::SettingsStoreAdapter> settings_;
  ConnectionPopups popups_;
  std::unique_ptr<StatusIndicators> indicators_;
  // Declared after indicators_, so it is destroyed first and never outlives the object it points
  // to.
  std::unique_ptr<ChromeStyler> styler_;
  std::unique_ptr<CMainFrame> frame_;

  // The title bar's help button opens its menu (the skin buttons are the click chain's).
  void RegisterChromeClicks() {
    NotifyRouter& clicks = frame_->notifications();
    clicks.Register(DUI_MSGTYPE_CLICK, "top.menu.help",
                    [this](TNotifyUI& msg) { OpenHelpMenu(msg.pSender, frame_->GetHWND()); });
  }
};

}  // namespace

// Both callables are used during construction only and are not kept. The caller owns the returned
// window.
std::unique_ptr<quorvel::app::IMainWindow> MakeProgramMainWindow(
    const PagesControllerFactory& make_pages, std::function<void(MainFrameOptions&)> customise) {
  return std::make_unique<ProgramMainFrame>(make_pages, customise);
}

}  // namespace quorvel::mainframe
