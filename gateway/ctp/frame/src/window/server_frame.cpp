#include "quorvel/gateway/ctp/window/server_frame.h"

#include <spdlog/spdlog.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/stattext.h>
#include <yaml-cpp/yaml.h>

#include <cstdlib>
#include <filesystem>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/dialogs/trade_settings_dialog.h"
#include "quorvel/gateway/ctp/quote/market_data_client.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/ctp/settings/settings_keys.h"
#include "quorvel/gateway/ctp/window/bank_futures_frame.h"
#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/service_links.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"
#include "tolmarx/event_bus/wx_event_bus.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::ctp {
namespace {

std::string Setting(int key) {
  return CtpLocalDatabase()->GetValue(key);
}

int LeadingInt(const std::string& text) {
  return std::atoi(text.c_str());  // leading digits, 0 without any
}

wxColour TintColour(Tint tint) {
  switch (tint) {
    case Tint::kRise:
      return GatewayDarkTheme::RiseColour();
    case Tint::kFall:
      return GatewayDarkTheme::FallColour();
    case Tint::kStrongRed:
      return GatewayDarkTheme::StrongRedColour();
    case Tint::kStrongGreen:
      return GatewayDarkTheme::StrongGreenColour();
    default:
      return wxNullColour;
  }
}

// A report list as the views fill it; the row keys live beside the rows.
class ReportRows : public IRowList {
 public:
  explicit ReportRows(GatewayReportListCtrl* list) : list_(list) {}
  int Count() const override { return static_cast<int>(keys_.size()); }
  void Append(const ViewRow& cells, const std::string& key) override {
    const long row = list_->InsertItem(Count(), U(cells.empty() ? std::string() : cells[0].text));
    keys_.push_back(key);
    Write(row, 0, cells);
  }
  void Update(int row, int first_column, const ViewRow& cells) override { Write(row, first_column, cells); }
  void Delete(int row) override {
    list_->DeleteItem(row);
    keys_.erase(keys_.begin() + row);
  }
  void Clear() override {
    ClearReportRows(list_);
    keys_.clear();
  }
  std::string KeyAt(int row) const override { return keys_[row]; }
  std::string TextAt(int row, int column) const override {
    return list_->GetItemText(row, column).ToStdString(wxConvUTF8);
  }
  void Freeze() override { list_->Freeze(); }
  void Thaw() override { list_->Thaw(); }

 private:
  void Write(long row, int first_column, const ViewRow& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      const int column = first_column + static_cast<int>(i);
      list_->SetItem(row, column, U(cells[i].text));
      if (cells[i].tint != Tint::kNone) list_->SetCellColour(row, column, TintColour(cells[i].tint));
    }
  }
  GatewayReportListCtrl* list_;
  std::vector<std::string> keys_;
};

// The pause after a fill before the account is asked again: a burst of fills asks once.
constexpr int kFundsAfterFillMs = 300;

}  // namespace

ServerFrame::ServerFrame(wxWindow* parent, ServerFrameOptions options)
    : CtpVarnelFrameBase(parent, wxID_ANY, wxString::FromUTF8("期货交易网关"), wxDefaultPosition,
                         wxSize(1430, 800), wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      options_(std::move(options)) {
  ask = [this](const wxString& title, const wxString& text) {
    return GatewayConfirmDialog::Ask(this, title, text);
  };
  tell = [this](const wxString& title, const wxString& text) {
    GatewayMessageDialog::ShowModalMessage(this, title, text);
  };
  bus_ = std::make_unique<tolmarx::event_bus::wxEventBus>(this);
  wxIcon icon;
  if (wxFileExists("resources/icons/FuturesGateway.ico") &&
      icon.LoadFile("resources/icons/FuturesGateway.ico", wxBITMAP_TYPE_ICO)) {
    SetIcon(icon);
  }
  auto tick = [this](const std::string& instrument) { return TickOf(instrument); };
  for (auto* list :
       {m_listAllOrders, m_listPendingOrders, m_listTrades, m_listPositions, m_listClosedTrades}) {
    lists_.push_back(std::make_unique<ReportRows>(list));
  }
  order_views_ = std::make_unique<OrderViews>(lists_[0].get(), lists_[1].get(), lists_[2].get(), tick);
  position_views_ = std::make_unique<PositionViews>(lists_[3].get(), lists_[4].get(), tick);
  m_listPositions->Bind(wxEVT_LIST_ITEM_SELECTED, &ServerFrame::OnPositionSelected, this);
  m_listAllOrders->Bind(wxEVT_LIST_ITEM_SELECTED, &ServerFrame::OnOrderSelected, this);
  m_listAllOrders->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { order_views_->SelectOrder(-1); });
  m_listPendingOrders->Bind(wxEVT_LIST_ITEM_SELECTED, &ServerFrame::OnWorkingOrderSelected, this);
  m_listPendingOrders->Bind(wxEVT_LIST_ITEM_DESELECTED,
                            [this](wxListEvent&) { order_views_->SelectWorkingOrder(-1); });
  UpdateTitle("");
  Bind(
      wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) { price_type_ = e.GetId(); }, kIdPriceLast,
      kIdPriceMarket);
  Bind(
      wxEVT_RADIOBUTTON, [this](wxCommandEvent& e) { order_views_->SetFilter(e.GetId()); }, kIdFilterAll,
      kIdFilterCancelled);

  const int widths[11] = {120, 120, 120, 100, 100, 100, 110, 100, 110, 90, 120};
  const char* headers[11] = {"静态权益", "动态权益",   "可用资金",   "浮动盈亏",   "平仓盈亏", "保证金",
                             "手续费",   "冻结保证金", "冻结手续费", "资金使用率", "可取资金"};
  for (int c = 0; c < 11; ++c) {
    m_accountGrid->SetColSize(c, widths[c]);
    m_accountGrid->SetCellValue(0, c, U(headers[c]));
    m_accountGrid->SetCellValue(1, c, c == 9 ? "0.0%" : "0");
  }
  m_accountGrid->SetCellTextColour(1, 2, wxColour(221, 187, 0));

  m_btnCloseAll->Disable();
  m_btnCloseAll->SetToolTip(
      U("一键强制平掉全部持仓明细（多平/空平，上期所/能源中心区分平今平昨，操作前二次确认）"));
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { CloseAllPositions(); }, kIdCloseAll);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBtnQueryBalance(); }, kIdQueryBalance);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PlaceOpen('B'); }, kIdBuyOpen);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { PlaceOpen('S'); }, kIdSellOpen);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBtnClosePosition(); }, kIdClosePosition);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(order_views_->CancelSelected()); }, kIdCancelOrder);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(order_views_->CancelAll()); }, kIdCancelAllOrders);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(order_views_->CancelSelectedWorking()); },
      kIdCancelPending);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(order_views_->CancelAllWorking()); },
      kIdCancelAllPending);
  Bind(wxEVT_CLOSE_WINDOW, &ServerFrame::OnClose, this);

  pl_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FlushPositionDetailPL(); });
  quote_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnQuoteTimer(); });
  funds_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnBtnQueryBalance(); });

  // Tests and hand runs may mirror the log panel on standard error.
  log_feed_ = StartLogFeed(m_checkAutoScroll);
  logger_ = spdlog::default_logger();

  Subscribe();

  shutdown_cv_ = std::make_shared<std::condition_variable>();
  if (options_.hosted) {
    std::string error;
    if (LoadHostedConfig(options_.config_path, options_.investor_id, &hosted_record_, &error)) {
      SetTitle(wxString::Format(U("期货交易网关 - 投资人 %d"), options_.investor_id));
      spdlog::info("[ctp-varnel] selvane 本地托管: investor_id={} config={}", options_.investor_id,
                   options_.config_path);
    } else {
      spdlog::error("[ctp-varnel] 加载托管配置失败: {}", error);
    }
  }
  CallAfter([this] {
    if (!running_.load() && !shutting_down_.load()) StartServer();
  });
  // A stop signal ends any window; a remote stop only a hosted one.
  watcher_.Start(
      shutdown_cv_, [this] { CallAfter([this] { OnRemoteStop(); }); },
      options_.hosted ? std::function<bool()>(RemoteStopArrived) : [] { return false; });
}

ServerFrame::~ServerFrame() {
  subscriptions_.clear();
  pl_timer_.Stop();
  quote_timer_.Stop();
  funds_timer_.Stop();
  watcher_.Stop();
  if (running_.load()) StopServerServices();
  log_feed_.reset();
}

void ServerFrame::Subscribe() {
  using Detail = CThostFtdcInvestorPositionDetailField;
  auto& bus = *bus_;
  subscriptions_.push_back(
      bus.Subscribe<stServerStatus>([this](const stServerStatus& s) { OnServerStatus(s); }));
  for (int i = 0; i < 4; ++i) bus.Publish(stServerStatus{i, 0});
  subscriptions_.push_back(bus.Subscribe<std::shared_ptr<CThostFtdcTradingAccountField>>(
      [this](const std::shared_ptr<CThostFtdcTradingAccountField>& a) { OnTradingAccount(*a); }));
  subscriptions_.push_back(bus.Subscribe<std::vector<std::shared_ptr<Detail>>>(
      [this](const std::vector<std::shared_ptr<Detail>>& d) { OnPositionDetails(d); }));
  subscriptions_.push_back(
      bus.Subscribe<stChangeSymbolPrice>([this](const stChangeSymbolPrice& p) { ApplyPrice(p); }));
  subscriptions_.push_back(bus.Subscribe<stUpdateSymbolPrice>([this](const stUpdateSymbolPrice& p) {
    if (price_follower_.OnQuote(p, quote_timer_.IsRunning())) quote_timer_.StartOnce(100);
  }));
  subscriptions_.push_back(bus.Subscribe<std::shared_ptr<CThostFtdcOrderField>>(
      [this](const std::shared_ptr<CThostFtdcOrderField>& o) { order_views_->OnOrder(o); }));
  subscriptions_.push_back(bus.Subscribe<std::shared_ptr<Detail>>(
      [this](const std::shared_ptr<Detail>& d) { position_views_->OnDetail(d); }));
  subscriptions_.push_back(bus.Subscribe<std::shared_ptr<CThostFtdcTradeField>>(
      [this](const std::shared_ptr<CThostFtdcTradeField>& t) {
        order_views_->OnTrade(t);
        if (!funds_timer_.IsRunning() && !shutting_down_.load()) funds_timer_.StartOnce(kFundsAfterFillMs);
      }));
  subscriptions_.push_back(bus.Subscribe<stFlushPositionDetailPL>(
      [this](const stFlushPositionDetailPL& f) { OnFlushPositionDetailPL(f); }));
  subscriptions_.push_back(bus.Subscribe<std::shared_ptr<CThostFtdcInvestorField>>(
      [this](const std::shared_ptr<CThostFtdcInvestorField>& i) {
        UpdateTitle(
            zov::GbkToUtf8(std::string(i->InvestorName, strnlen(i->InvestorName, sizeof i->InvestorName))));
      }));
}

void ServerFrame::UpdateTitle(const std::string& investor_name) {
  std::string title = "期货交易网关 - " + Setting(kKeyBrokerName);
  if (!investor_name.empty()) title += " - " + investor_name;
  title += " - " + Setting(kKeyUserId);
  SetTitle(U(title));
}

std::shared_ptr<CStrategyCenter> ServerFrame::core() const {
  std::lock_guard lock(services_mutex_);
  return core_;
}

std::shared_ptr<CtpTradeSpiImpl> ServerFrame::session() const {
  std::lock_guard lock(services_mutex_);
  return session_;
}

double ServerFrame::TickOf(const std::string& instrument) const {
  auto c = core();
  if (!c) return 0;
  auto found = c->GetInstrument(instrument);
  return found ? found->PriceTick : 0;
}

// ---- services ----

void ServerFrame::StartServer() {
  if (stopping_.load()) {
    // A menu stop still holds the old run's objects: start once it is done.
    start_after_stop_.store(true);
    return;
  }
  running_.store(true);
  m_btnCloseAll->Enable();
  settings_ = GatewaySettings{};
  settings_.keep_7x24 = Setting(kKeyCtp724) == "1";
  const std::string user_id = Setting(kKeyUserId);
  std::string flow = "./";
  if (CtpTradeSpiImpl::IsPlainAccountName(user_id)) {
    flow += user_id + "/";
    std::error_code ec;
    std::filesystem::create_directories(flow, ec);
  }
  auto core = std::make_shared<CStrategyCenter>(bus_.get());
  auto router = std::make_shared<CInvestorClient>(core);
  router->SetInvestorId(LeadingInt(Setting(kKeyRouterInvestorId)));
  router->SetApiKey(Setting(kKeyRouterApiKey));
  router->Connect(Setting(kKeyRouterServer), 0);
  {
    std::lock_guard lock(router_start_mutex_);
    router_may_start_ = true;
  }
  if (Setting(kKeyRouterEnabled) == "1") {
    // Logged in before the contracts load or the front logs in, every order would be refused
    // ("该品种找不到"): the trading centre says "交易网关未连接" until this gateway can trade.
    core->SetReadyCallback([this, weak = std::weak_ptr<CInvestorClient>(router)] {
      std::lock_guard lock(router_start_mutex_);
      if (auto live = weak.lock(); live && router_may_start_) live->StartIoThread();
    });
  }
  // What an earlier start could not deliver is not this start's news.
  CStrategyCenterClient::Instance()->DropPendingLogs();
  auto session = std::make_shared<CtpTradeSpiImpl>(core);
  session->SetConnection(flow, Setting(kKeyCtpFront));
  std::string error;
  if (!session->SetLoginInfo(Setting(kKeyBrokerId), user_id, Setting(kKeyPassword), Setting(kKeyProductInfo),
                             Setting(kKeyAppId), Setting(kKeyAuthCode), "", &error)) {
    CStrategyCenterClient::ReportLoginFailure("交易账户设置无效: " + error);
  }
  core->SetSharedLink(session);
  core->SetInvestorClient(router);
  core->SetKeep7x24(settings_.keep_7x24);
  // The day's orders beside the settings: a gateway started again after a crash finds them.
  core->SetJournal(MakeSqliteOrderJournal(CtpLocalDatabase()));
  auto quotes = std::make_shared<CMarketDataClient>(core);
  core->SetMarketDataClient(quotes);
  const bool quote_enabled = Setting(kKeyQuoteEnabled) == "1";
  const std::string dc_enabled = Setting(kKeyDataCenterEnabled);
  settings_.data_center_enabled = dc_enabled.empty() || dc_enabled == "1";
  settings_.data_center_address = Setting(kKeyDataCenterServer);
  if (settings_.data_center_address.empty()) settings_.data_center_address = kDefaultDataCenter;
  if (settings_.data_center_enabled && !quote_enabled) {
    spdlog::warn(
        "[数据中心] 已启用但行情服务器未启用，合约行情将仅在持仓/选中合约变化时向 CTP "
        "查询一次快照，不会实时刷新");
  }
  quotes->SetLogin(Setting(kKeyQuoteUser), Setting(kKeyQuotePassword));
  ConnectServiceWebSocket(*quotes, Setting(kKeyQuoteServer), 0);
  if (quote_enabled) quotes->StartIoThread();
  core->Start(settings_);
  {
    std::lock_guard lock(services_mutex_);
    core_ = core;
    router_ = router;
    session_ = session;
    quotes_ = quotes;
  }
  StartMessageCenter();
  if (options_.hosted) StartStrategyCenter();
}

void ServerFrame::StartMessageCenter() {
  if (Setting(kKeyMessageEnabled) != "1") {
    bus_->Publish(stServerStatus{3, 0});
    return;
  }
  std::string url = Setting(kKeyMessageServer);
  if (url.empty()) url = kDefaultMessageServer;
  if (url.back() != '/') url += "/";
  if (url.rfind("ws://", 0) != 0 && url.rfind("wss://", 0) != 0) url = "ws://" + url;
  const std::string investor_text = Setting(kKeyRouterInvestorId);
  const int investor_id = LeadingInt(investor_text);
  std::string user = Setting(kKeyMessageUser);
  if (user.empty()) user = investor_text;
  if (user.empty()) user = std::to_string(investor_id);
  std::string token = Setting(kKeyMessageToken);
  if (token.empty()) token = Setting(kKeyRouterApiKey);
  if (token.empty()) {
    // A user id is no credential: without a token no login is tried.
    bus_->Publish(stServerStatus{3, 3});
    spdlog::error("[消息中心] 未配置令牌（消息中心令牌与策略路由 apikey 均为空），不连接 {}", url);
    return;
  }
  if (!shutdown_cv_) shutdown_cv_ = std::make_shared<std::condition_variable>();
  auto client = CMessagePushClient::Instance();
  client->SetInvestorId(investor_id);
  client->SetUserId(user);
  client->SetToken(token);
  client->SetShutdownCondition(shutdown_cv_);
  tolmarx::event_bus::wxEventBus* bus = bus_.get();
  client->SetStatusCallback([bus](int status) { bus->Publish(stServerStatus{3, status}); });
  client->Connect(url, 0);
  bus_->Publish(stServerStatus{3, 1});
  spdlog::info("[消息中心] 正在连接 {}，订阅 investorstatus.{}", url, investor_id);
  client->StartIoThread();
}

void ServerFrame::StartStrategyCenter() {
  if (!shutdown_cv_) shutdown_cv_ = std::make_shared<std::condition_variable>();
  if (!hosted_record_.strategy_center_enabled) return;
  auto client = CStrategyCenterClient::Instance();
  std::string address = hosted_record_.strategy_center_address;
  if (address.empty()) address = "127.0.0.1:8400";
  client->Start(address, shutdown_cv_);
  client->PushInvestorAuth(hosted_record_.investor_id, Setting(kKeyRouterApiKey));
  spdlog::info("[策略中心] 已连接 {}，可接收 STOPPING 推送", address);
}

void ServerFrame::StopServerOnGuiThread() {
  m_btnCloseAll->Disable();
  pl_timer_.Stop();
  quote_timer_.Stop();
  funds_timer_.Stop();
  position_views_->DropPendingProfit();
  price_follower_.Reset();
}

void ServerFrame::StopServer() {
  if (options_.hosted && shutting_down_.load()) ReportProcessExit();
  if (!running_.load()) return;
  if (wxThread::IsMain()) {
    StopServerOnGuiThread();
  } else {
    CallAfter([this] { StopServerOnGuiThread(); });
  }
  StopServerServices();
}

void ServerFrame::StopServerServices() {
  std::lock_guard lock(services_mutex_);
  if (!running_.exchange(false)) return;
  if (options_.hosted) CStrategyCenterClient::Instance()->Finish();
  auto message = CMessagePushClient::Instance();
  message->Stop();
  message->SetStatusCallback({});
  spdlog::info("开始停止服务...");
  {
    std::lock_guard start_lock(router_start_mutex_);
    router_may_start_ = false;
  }
  if (session_) session_->Disconnect();
  if (router_) router_->Stop();
  if (quotes_) quotes_->Stop();
  for (int i = 0; i < 4; ++i) bus_->Publish(stServerStatus{i, 0});
  if (core_) core_->Stop();
  core_.reset();
  session_.reset();
  router_.reset();
  quotes_.reset();
}

void ServerFrame::RequestStopServer() {
  if (!running_.load() || stopping_.exchange(true)) return;
  spdlog::info("正在停止服务，请稍候...");
  StopServerOnGuiThread();
  std::thread([this] {
    StopServerServices();
    CallAfter([this] { FinishMenuStop(); });
  }).detach();
}

void ServerFrame::FinishMenuStop() {
  stopping_.store(false);
  spdlog::info("服务已停止。");
  if (start_after_stop_.exchange(false) && !shutting_down_.load() && !running_.load()) StartServer();
}

// ---- shutdown ----

void ServerFrame::OnClose(wxCloseEvent& event) {
  if (shutting_down_.load()) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (!remote_stop_taken_.load() && !ask(U("关闭确认"), U("确定要关闭期货交易网关吗?"))) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (event.CanVeto()) event.Veto();
  BeginAsyncShutdown();
}

void ServerFrame::OnMenuExit() {
  if (shutting_down_.load()) return;
  if (ask(U("关闭确认"), U("确定要关闭期货交易网关吗?"))) BeginAsyncShutdown();
}

void ServerFrame::BeginAsyncShutdown() {
  if (shutting_down_.exchange(true)) return;
  pl_timer_.Stop();
  quote_timer_.Stop();
  funds_timer_.Stop();
  log_feed_->Flush();
  if (running_.load()) StopServerOnGuiThread();
  Disable();
  spdlog::info("[ctp-varnel] 正在关闭，请稍候…");
  std::thread([this] {
    watcher_.Stop();
    // Waits for a menu stop still under way, reports the exit once, stops what runs.
    if (options_.hosted) ReportProcessExit();
    StopServerServices();
    CallAfter([this] {
      if (!IsBeingDeleted()) Destroy();
    });
  }).detach();
}

void EndModalDialogs() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = wxDynamicCast(window, wxDialog);
    if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
}

void ServerFrame::OnRemoteStop() {
  EndModalDialogs();
  if (remote_stop_taken_.exchange(true)) return;
  if (StopSignalArrived() == 0) spdlog::info("[ctp-varnel] 收到远程停止指令，正在退出进程...");
  BeginAsyncShutdown();
}

void ServerFrame::ReportProcessExit() {
  ReportGatewayProcessExited(exit_reported_, options_.hosted, options_.config_path, options_.investor_id,
                             "ctp", "[ctp-varnel] 无法上报进程退出：无效的 investor_id");
}

// ---- menu ----

void ServerFrame::OnMenuCommand(int id) {
  switch (id) {
    case kIdStart:
      if (!running_.load() && !shutting_down_.load()) StartServer();
      return;
    case kIdStop:
      RequestStopServer();
      return;
    case kIdTransfer:
      ShowTransferWindow();
      return;
    case kIdSettings: {
      auto* dialog = new TradeSettingsDialog(this, false);
      dialog->SetIcon(GetIcon());
      dialog->Show();
      return;
    }
    case wxID_EXIT:
      OnMenuExit();
      return;
    case wxID_ABOUT:
      ShowAbout();
      return;
    default:
      CtpVarnelFrameBase::OnMenuCommand(id);
  }
}

void ServerFrame::ShowTransferWindow() {
  if (!transfer_) {
    transfer_ = new BankFuturesFrame(this, bus_.get());
    transfer_->SetIcon(GetIcon());
    transfer_->SetSessionSource([this] { return session(); });
    transfer_->QueryBankAccounts();
  }
  transfer_->Show();
  transfer_->Raise();
}

std::string ServerFrame::DisplayName() const {
  if (options_.hosted && !options_.config_path.empty()) {
    try {
      const YAML::Node root = YAML::LoadFile(options_.config_path);
      if (root["brand"] && root["brand"]["display_name"]) {
        const std::string name = root["brand"]["display_name"].as<std::string>("");
        if (!name.empty()) return name;
      }
    } catch (const std::exception&) {
    }
  }
  return "Tavrino";
}

void ServerFrame::ShowAbout() {
  tell(U("关于"), U(AboutText(DisplayName())));
}

// ---- views ----

void ServerFrame::OnServerStatus(const stServerStatus& s) {
  wxStaticText* label = status_label(s.index);
  if (!label) return;
  switch (s.status) {
    case 1:
      label->SetLabel(U("正在连接"));
      label->SetForegroundColour(GatewayDarkTheme::SecondaryTextColour());
      break;
    case 2:
      label->SetLabel(U("已连接"));
      label->SetForegroundColour(GatewayDarkTheme::FallColourAlt());
      break;
    case 3:
      label->SetLabel(U("连接失败"));
      label->SetForegroundColour(GatewayDarkTheme::RiseColour());
      break;
    default:
      label->SetLabel(U("未连接"));
      label->SetForegroundColour(GatewayDarkTheme::MutedTextColour());
  }
  label->Refresh();
}

void ServerFrame::WriteAccountCell(int column, const ViewCell& cell) {
  m_accountGrid->SetCellValue(1, column, U(cell.text));
  if (cell.tint == Tint::kGridDefault) {
    m_accountGrid->SetCellTextColour(1, column, m_accountGrid->GetDefaultCellTextColour());
  } else if (cell.tint != Tint::kNone) {
    m_accountGrid->SetCellTextColour(1, column, TintColour(cell.tint));
  }
}

void ServerFrame::OnTradingAccount(const CThostFtdcTradingAccountField& account) {
  const ViewRow cells = AccountCells(account);
  for (int c = 0; c < static_cast<int>(cells.size()); ++c) WriteAccountCell(c, cells[c]);
  WidenGridColumnsToText(m_accountGrid);
  m_accountGrid->ForceRefresh();
}

void ServerFrame::OnPositionDetails(
    const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details) {
  const auto totals = position_views_->OnSnapshot(details);
  auto grid_cell = [](double v) {
    const Tint t = SignTint(v);
    return ViewCell{MoneyText(v), t == Tint::kNone ? Tint::kGridDefault : t};
  };
  WriteAccountCell(3, grid_cell(totals.profit));
  WriteAccountCell(4, grid_cell(totals.close_profit));
  WidenGridColumnsToText(m_accountGrid);
  m_accountGrid->ForceRefresh();
}

void ServerFrame::OnFlushPositionDetailPL(const stFlushPositionDetailPL& flush) {
  position_views_->QueueProfit(flush);
  if (position_views_->HasPendingProfit() && !pl_timer_.IsRunning()) pl_timer_.StartOnce(100);
}

void ServerFrame::FlushPositionDetailPL() {
  if (auto sum = position_views_->FlushProfit()) {
    const Tint t = SignTint(*sum);
    WriteAccountCell(3, {MoneyText(*sum), t == Tint::kNone ? Tint::kGridDefault : t});
    WidenGridColumnsToText(m_accountGrid);
    m_accountGrid->ForceRefresh();
  }
}

void ServerFrame::OnQuoteTimer() {
  if (auto price = price_follower_.OnTimer(price_type_)) ApplyPrice(*price);
}

void ServerFrame::ApplyPrice(const stChangeSymbolPrice& price) {
  m_spinPrice->SetDigits(price.decimals);
  m_spinPrice->SetIncrement(price.price_tick);
  m_spinPrice->SetValue(price.last_price);
}

void ServerFrame::OnPositionSelected(wxListEvent& event) {
  const auto selection = position_views_->Select(static_cast<int>(event.GetIndex()));
  if (!selection) return;
  m_textSymbol->SetValue(U(selection->instrument));
  if (selection->volume) m_spinVolume->SetValue(*selection->volume);
  if (selection->price) m_spinPrice->SetValue(*selection->price);
  if (auto c = core()) c->SelectSymbol(selection->instrument);
}

void ServerFrame::OnOrderSelected(wxListEvent& event) {
  order_views_->SelectOrder(static_cast<int>(event.GetIndex()));
}

void ServerFrame::OnWorkingOrderSelected(wxListEvent& event) {
  order_views_->SelectWorkingOrder(static_cast<int>(event.GetIndex()));
}

// ---- commands ----

void ServerFrame::PlaceOpen(char direction) {
  const std::string symbol = m_textSymbol->GetValue().ToStdString(wxConvUTF8);
  const int volume = m_spinVolume->GetValue();
  const double price = m_spinPrice->GetValue();
  if (auto c = core()) c->PlaceManualOrder(symbol, 'O', direction, price, volume);
}

void ServerFrame::OnBtnClosePosition() {
  const int volume = m_spinVolume->GetValue();
  const double price = m_spinPrice->GetValue();
  auto c = core();
  auto detail = position_views_->selected();
  if (!c || !detail) return;
  const std::string instrument(detail->InstrumentID,
                               strnlen(detail->InstrumentID, sizeof detail->InstrumentID));
  c->PlaceManualOrder(instrument, CloseOffset(*detail), detail->Direction == '0' ? 'S' : 'B', price, volume);
}

void ServerFrame::OnBtnQueryBalance() {
  auto c = core();
  auto s = session();
  if (!c || !s) return;
  c->PostDeferredQuery([s] { s->QryTradingAccount(true); });
}

void ServerFrame::Cancel(const std::vector<std::shared_ptr<const CThostFtdcOrderField>>& orders) {
  auto s = session();
  if (!s) return;
  for (const auto& o : orders) {
    s->CancelOrder(o->ExchangeID, o->InstrumentID, o->FrontID, o->SessionID,
                   std::string(o->OrderRef, strnlen(o->OrderRef, sizeof o->OrderRef)));
  }
}

void ServerFrame::CloseAllPositions() {
  auto c = core();
  if (!running_.load() || !c) {
    tell(U("全平"), U("网关未运行，请先启动期货交易网关。"));
    return;
  }
  std::vector<std::string> skipped;
  const auto items = BuildCloseItems(
      position_views_->details(),
      [c](const std::string& instrument) -> std::shared_ptr<const CThostFtdcDepthMarketDataField> {
        return c->GetDepthMarketQuote(instrument);
      },
      &skipped);
  for (const auto& instrument : skipped) spdlog::warn("[全平] 跳过 {}：无有效平仓价格", instrument);
  if (items.empty()) {
    tell(U("全平"), U("当前没有可平仓的持仓。"));
    return;
  }
  if (!ask(U("确认全部平仓"), U(CloseAllConfirmText(items)))) return;
  for (const auto& item : items) {
    const char direction = item.long_position ? 'S' : 'B';
    c->PlaceManualOrder(item.instrument, item.offset, direction, item.price, item.volume);
    spdlog::info("[全平] 已发送{}{} {} {}手 @ {:.2f}", direction == 'S' ? "卖" : "买",
                 item.offset == 'T'   ? "平今"
                 : item.offset == 'Y' ? "平昨"
                                      : "平",
                 item.instrument, item.volume, item.price);
  }
  spdlog::info("[全平] 已提交 {} 笔强制平仓委托", items.size());
}

}  // namespace quorvel::gateway::ctp
