#include "mainframe/main_frame.h"

#include <spdlog/spdlog.h>

#include "app/local_data_processor.h"
#include "app/setting_keys.h"
#include "app/shell/settings_adapters.h"
#include "app/shell/update_check.h"
#include "mainframe/frame/main_control_factory.h"
#include "mainframe/frame/main_frame_lifecycle.h"
#include "mainframe/services/dui_event_bus.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/ticks/live_tick_handler.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/login_settings.h"
#include "net/user_context.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::mainframe {

std::function<void(CKLineCharts*, KLineAdjustMode)> AdjustModeChangedHandler;
int ProcessAdjustMode = 0;

namespace {

using namespace zov::uikit;

constexpr const char* kChannelOwner = "mainframe";
constexpr int64_t kNewsReloadGapMs = 55'000;

// Numbers other threads may post that carry nothing the window shows.
constexpr UINT kUnhandledNumbers[] = {WM_USER + 102, WM_USER + 103, WM_USER + 108, WM_USER + 109, WM_USER + 112};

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

}  // namespace

MainFrameState::MainFrameState()
    : pages(std::make_unique<IStrategyPagesController>()), market(std::make_unique<IMarketWatchController>()) {}
MainFrameState::~MainFrameState() = default;

CMainFrame::CMainFrame(MainFrameOptions options)
    : services_(std::move(options.services)),
      chrome_(std::move(options.chrome)),
      clock_(options.clock != nullptr ? options.clock : &zov::SystemClock::Instance()) {
  state_.settings = options.settings;
  state_.push = std::move(options.push);
  if (options.pages) state_.pages = std::move(options.pages);
  if (options.market) state_.market = std::move(options.market);
  lifecycle_ = std::make_unique<MainFrameLifecycle>(*this);
  ui_tick_ = std::make_unique<UiTickRefresher>(*this);
  RegisterChartControlClasses();
  RegisterBuiltInRoutes();
  if (options.make_market) {
    if (auto market = options.make_market(*this)) state_.market = std::move(market);
  }
}

CMainFrame::~CMainFrame() {
  lifecycle_->Teardown();
  if (IsWindow(CWindowWnd::GetHWND())) DestroyWindow();
}

void CMainFrame::RegisterBuiltInRoutes() {
  messages_.Register(kMsgLiveTick, std::make_shared<LiveTickHandler>(*this));
  for (UINT number : kUnhandledNumbers) {
    messages_.Register(number, MakeMessageHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
  }
  messages_.Register(kMsgServiceResult, MakeMessageHandler([this](UINT, WPARAM, LPARAM lparam) {
                       return HandleServiceResult(CWindowWnd::GetHWND(), lparam);
                     }));
  messages_.Register(quorvel::app::kMsgRunAutoUpdateCheck, MakeMessageHandler([](UINT, WPARAM, LPARAM) -> LRESULT {
                       if (auto* check = quorvel::app::TerminalUpdateCheck::Current()) check->RunAutoUpdateCheck();
                       return 0;
                     }));
  messages_.Register(quorvel::app::kMsgUpdateBadge, MakeMessageHandler([this](UINT, WPARAM, LPARAM) -> LRESULT {
                       if (CControlUI* badge = paint_manager_.FindControl("label.help.update_badge")) {
                         auto* check = quorvel::app::TerminalUpdateCheck::Current();
                         badge->SetVisible(check != nullptr && check->HasPendingUpdate());
                       }
                       return 0;
                     }));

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
        std::lock_guard lock(context->mutex);
        live_id = context->current_livetrading_id;
      }
      if (live_id != 0) state_.worker->PostLoadZndpStocks(live_id);
    }
    if (state_.news_symbol.empty() && state_.selected_symbol.empty()) return;
    const int64_t now = clock_->SteadyMs();
    if (state_.last_news_load_ms >= 0 && now - state_.last_news_load_ms < kNewsReloadGapMs) return;
    state_.market->LoadNewsForSymbol(state_.news_symbol.empty() ? state_.selected_symbol : state_.news_symbol);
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

void CMainFrame::SetEngine(std::shared_ptr<quorvel::app::ITerminalEngine> engine) { state_.engine = std::move(engine); }

void CMainFrame::SetDataFeed(std::shared_ptr<CDataFeedClient> feed) { state_.feed = std::move(feed); }

std::shared_ptr<WindowPosters> CMainFrame::Posters() {
  if (!posters_ || posters_->window() != CWindowWnd::GetHWND()) {
    posters_ = std::make_shared<WindowPosters>(CWindowWnd::GetHWND());
  }
  return posters_;
}

std::shared_ptr<quorvel::push::IPushPoster> CMainFrame::PushPoster() { return Posters(); }

LRESULT CMainFrame::OnCreate(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  creating_ = true;
  LRESULT result = WindowImplBase::OnCreate(msg, wparam, lparam, handled);
  creating_ = false;
  if (result != 0) return result;
  lifecycle_->RunCreationSteps();
  return 0;
}

void CMainFrame::InitWindow() {
  if (creating_) state_.pages->FillTradeEscrowList();
  lifecycle_->InitWindow();
}

LRESULT CMainFrame::OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  lifecycle_->OnDestroy();
  return WindowImplBase::OnDestroy(msg, wparam, lparam, handled);
}

CControlUI* CMainFrame::CreateControl(std::string_view class_name) {
  CControlUI* control = MainControlFactory::Instance().Create(class_name);
  // Charts of the layout join the chart list; the tree owns them.
  if (auto* chart = dynamic_cast<CKLineCharts*>(control)) AddChart(chart);
  return control;
}

void CMainFrame::Notify(TNotifyUI& msg) {
  if (notifications_.Dispatch(msg)) return;
  WindowImplBase::Notify(msg);
}

void CMainFrame::OnClick(TNotifyUI& msg) { WindowImplBase::OnClick(msg); }

LRESULT CMainFrame::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Event-bus deliveries go first and nowhere else.
  if (msg == tolmarx::event_bus::kMsgEventBusDelivery) return tolmarx::event_bus::DuiEventBus::Deliver(lparam);
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT CMainFrame::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (CustomMessageRouter::Routes(msg)) return messages_.Dispatch(msg, wparam, lparam, handled);
  if (msg == WM_TIMER && timers_.Dispatch(static_cast<UINT>(wparam))) {
    handled = true;
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
}

CKLineCharts* CMainFrame::GetActiveKLineChart() const {
  if (state_.charts.empty()) return nullptr;
  const int index = state_.active_chart_index;
  if (index >= 0 && index < static_cast<int>(state_.charts.size())) return state_.charts[index];
  return state_.charts.front();
}

bool CMainFrame::GetLiveUniverseAutoSort() {
  if (!state_.live_universe_auto_sort_loaded) LoadLiveUniverseAutoSort();
  return state_.live_universe_auto_sort;
}

void CMainFrame::LoadLiveUniverseAutoSort() {
  state_.live_universe_auto_sort = ReadSetting(zov::app::kSettingLivetradingUniverseAutoSort) == "1";
  state_.live_universe_auto_sort_loaded = true;
}

void CMainFrame::SwitchTopPage(int page) {
  state_.current_top_page = page;
  SelectTab(paint_manager_, "tablayout.top.menu", page);
  state_.pages->OnTopPageSwitched(page);
}

void CMainFrame::SwitchStrategyPage(int page) {
  state_.current_strategy_page = page;
  SelectTab(paint_manager_, "tablayout.strategy.menu", page);
  state_.pages->OnStrategyPageSwitched(page);
}

void CMainFrame::SwitchZndpMarket(int market) {
  state_.current_zndp_market = market;
  SelectTab(paint_manager_, "tablayout.zndp.menu", market);
  state_.market->OnZndpMarketSwitched(market);
}

void CMainFrame::SubscribeStrategyStatus(int32_t strategy_id) {
  const std::string channel = fmt::format("stgystatus.{}", strategy_id);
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

void CMainFrame::ClearCharts() {
  state_.charts.clear();
  state_.active_chart_index = 0;
}

QuoteRowTable& CMainFrame::RowTable(const std::string& list_name, QuoteListKind kind) {
  auto& table = state_.row_tables[list_name];
  if (!table) table = std::make_unique<QuoteRowTable>(list_name, kind);
  return *table;
}

void CMainFrame::OnUiTick() { ui_tick_->Run(); }

void CMainFrame::SetPriceDigits(std::function<int(const std::string&)> digits) {
  ui_tick_->SetPriceDigits(std::move(digits));
}

void CMainFrame::ShowToast(int kind, const std::string& title, const std::string& text,
                           std::optional<zov::uikit::POINT> anchor) {
  if (chrome_.show_toast) {
    chrome_.show_toast(kind, title, text, anchor);
    return;
  }
  spdlog::info("toast {} {}: {}", kind, title, text);
}

bool ConfirmBox(zov::uikit::HWND owner, const std::string& caption, const std::string& text,
                const std::string& /*confirm_text*/) {
  return zov::uikit::UiMessageBox(owner, text, caption, zov::uikit::MB_OKCANCEL) == zov::uikit::IDOK;
}

std::string CMainFrame::ReadSetting(int key) const {
  return state_.settings != nullptr ? state_.settings->ReadValue(key) : std::string();
}

bool CMainFrame::WriteSetting(int key, const std::string& value, const std::string& remark) {
  return state_.settings != nullptr && state_.settings->SetValue(key, value, remark);
}

namespace {

// Owns the settings adapter the window reads through.
class ProgramMainFrame final : public quorvel::app::IMainWindow {
 public:
  explicit ProgramMainFrame(const std::function<void(MainFrameOptions&)>& customise)
      : settings_(std::make_unique<quorvel::app::SettingsStoreAdapter>(zov::app::CLocalDataProcessor::Instance())) {
    MainFrameOptions options;
    options.settings = settings_.get();
    options.push = CMessagePushClient::Instance();
    if (customise) customise(options);
    frame_ = std::make_unique<CMainFrame>(std::move(options));
  }
  bool CreateMainWindow(const std::string& title) override { return frame_->CreateMainWindow(title); }
  HWND GetHWND() const override { return frame_->GetHWND(); }
  unsigned ShowModal() override { return frame_->ShowModal(); }
  void SetEngine(std::shared_ptr<quorvel::app::ITerminalEngine> engine) override { frame_->SetEngine(std::move(engine)); }
  void SetDataFeed(std::shared_ptr<CDataFeedClient> feed) override { frame_->SetDataFeed(std::move(feed)); }
  std::shared_ptr<quorvel::push::IPushPoster> PushPoster() override { return frame_->PushPoster(); }

 private:
  std::unique_ptr<quorvel::app::SettingsStoreAdapter> settings_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace

std::unique_ptr<quorvel::app::IMainWindow> MakeProgramMainWindow(std::function<void(MainFrameOptions&)> customise) {
  return std::make_unique<ProgramMainFrame>(customise);
}

}  // namespace quorvel::mainframe
