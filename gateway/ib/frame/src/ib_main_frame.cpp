/*
 * Runs the IB gateway window: it finds the configuration, starts the trade channel and shows what
 * the channel reports. A polling thread reads orders, funds and positions about every 500 ms and
 * publishes them on the event bus, whose handlers compare each snapshot with a cached copy and
 * redraw on a change. The channel starts before the poller and stops after it, because the poller
 * calls into the channel. The shutdown_ condition variable is shared by the window, the channel
 * and the watcher that closes the window.
 */
#include "quorvel/gateway/ib/ib_main_frame.h"

#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/ib/ib_display.h"
#include "quorvel/gateway/ib/ib_settings_dialog.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/ib/strategy_order_book.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::ib {
namespace {

using Theme = GatewayDarkTheme;
constexpr const char* kTitleMiddle = " — 盈透证券交易网关 · IB · ";

// The error_code overload does not throw on a failed lookup, so a path that cannot be examined
// counts as absent.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

IbNoticeShower& Shower() {
  static IbNoticeShower shower;
  return shower;
}

}  // namespace

void SetIbNoticeShower(IbNoticeShower shower) {
  Shower() = std::move(shower);
}

// The About box and the settings dialog's notices go through here, so an installed shower replaces
// the modal box for both, and the call need not block.
void ShowIbNotice(wxWindow* parent, const wxString& title, const wxString& text) {
  if (Shower()) {
    Shower()(parent, title, text);
    return;
  }
  GatewayMessageDialog::ShowModalMessage(parent, title, text);
}

// The subscriptions and the log sink are set up before StartChannel, so the channel's first events
// and log lines already have a receiver.
IbVarnelMainFrame::IbVarnelMainFrame(const IbFrameArgs& args)
    : IbVarnelFrameBase(nullptr, wxID_ANY, U("Quorvel — 盈透证券交易网关"), wxDefaultPosition,
                        wxSize(1430, 800), wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      bus_(this),
      channel_(std::make_unique<IbTradeChannel>()),
      shutdown_(std::make_shared<std::condition_variable>()) {
  const std::filesystem::path exe_dir =
      std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
  SetIconFromFirst({"ib-varnel.ico", "resources/icons/ib-varnel.ico", exe_dir / "ib-varnel.ico"});
  Bind(wxEVT_CLOSE_WINDOW, &IbVarnelMainFrame::OnClose, this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefreshClicked(); }, kIdQuery);
  BindOrderFilterButtons([this] { RefreshOrderLists(); });
  InitAccountGrid();
  RegisterEventBusSubscriptions();
  // Hosted gateways are watched through their output too: every line also goes to stderr.
  InstallGatewayLogSink(m_logText, "ibgw", LogMirror::kAlways);

  // Orders come only from the trading centre here.
  DisableManualOrderEntry(U("IB 委托由量化交易中心下发；本区与 sp-varnel / ctp-varnel 对齐预留。"));

  // The searched file is the fallback. A path from the command line replaces it only if it exists;
  // otherwise the search result stays.
  config_path_ = FindConfigFile();
  if (args.has_config && !args.config_path.empty() && Exists(std::filesystem::u8path(args.config_path))) {
    config_path_ = args.config_path;
  }
  investor_id_override_ = args.investor_id;
  // A config argument counts even when its path was not used, and so does an investor id of 0 or
  // more.
  managed_ = args.has_config || investor_id_override_ >= 0;
  // A stop signal or a remote stop ends the window, whether its channel runs or not.
  watcher_.Start(shutdown_, [this] { CallAfter([this] { BeginAsyncShutdown(); }); });
  // Without a configuration the window still opens, idle; the start command searches again.
  if (config_path_.empty()) {
    AppendLogLine(U("[ib-varnel] 未找到 ib-dorvan.yml"));
  } else if (StartChannel()) {
    StartSnapshotPoller();
  }
  UpdateTitle();
}

// StopSnapshotPoller and StopChannel do nothing on a second call, so they can be repeated here
// after BeginAsyncShutdown has run them. The poller is joined before channel_ is released, since
// its thread calls through that pointer.
IbVarnelMainFrame::~IbVarnelMainFrame() {
  ReportProcessExited();
  watcher_.Stop();
  StopSnapshotPoller();
  StopChannel();
  // The process logger must not write into a destroyed control.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("ibgw-closed"));
  shutdown_.reset();
  channel_.reset();
  // The handlers capture this, so they are dropped while the members they use still exist.
  subscriptions_.clear();
}

// The working directory wins over the program's own place. For a program in /opt/gw/bin the later
// candidates are /opt/gw/bin/config and then /opt/gw/config. An empty result means no
// configuration.
std::string IbVarnelMainFrame::FindConfigFile() {
  for (const char* relative : {"config/ib-dorvan.yml", "ib-dorvan.yml"}) {
    if (Exists(relative)) return relative;
  }
  const std::filesystem::path exe_dir =
      std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
  for (const auto& candidate :
       {exe_dir / "config" / "ib-dorvan.yml", exe_dir.parent_path() / "config" / "ib-dorvan.yml"}) {
    if (Exists(candidate)) return candidate.string();
  }
  return {};
}

std::string IbVarnelMainFrame::ReadConfiguredBrand(const std::string& path) {
  // The launcher writes the product's name ("brand: display_name"); Quorvel without one.
  if (!path.empty()) {
    try {
      const YAML::Node root = YAML::LoadFile(path);
      // Indexing below a missing section would throw, hence the test. The substitute node counts
      // as defined but is null, so IsScalar is what rejects it.
      const YAML::Node name = root["brand"] ? root["brand"]["display_name"] : YAML::Node();
      if (name && name.IsScalar() && !name.Scalar().empty()) return name.Scalar();
    } catch (const std::exception&) {
    }
  }
  return "Quorvel";
}

std::string IbVarnelMainFrame::ReadConfiguredAccount(const std::string& path) {
  if (path.empty()) return {};
  try {
    const YAML::Node root = YAML::LoadFile(path);
    const YAML::Node account = root["ib-trade"] ? root["ib-trade"]["account"] : YAML::Node();
    // IsNull rejects both a missing section and an "account:" key with no value. A map or list
    // here makes as() throw, which also ends in an empty account.
    if (account && !account.IsNull()) return account.as<std::string>();
  } catch (const std::exception&) {
  }
  return {};
}

// Row 0 holds the labels and row 1 the values; later updates write to row 1 only.
void IbVarnelMainFrame::InitAccountGrid() {
  for (int c = 0; c < 11; ++c) {
    m_fundsGrid->SetColSize(c, 120);
    m_fundsGrid->SetCellValue(0, c, U(AccountGridLabels()[c]));
    m_fundsGrid->SetCellValue(1, c, U(kEmptyCell));
  }
  m_fundsGrid->SetRowSize(0, 36);
  m_fundsGrid->SetRowSize(1, 25);
}

// The theme's fall colour serves as green, because Chinese quote screens show falling prices in
// green.
void IbVarnelMainFrame::SetStatus(wxStaticText* field, const wxString& text, bool green) {
  ShowStatus(field, text, green ? Theme::FallColourAlt() : Theme::MutedTextColour());
}

// Returns true only for a fresh start, and callers start the poller only then. False covers a
// channel already running, no configuration and a failed start.
bool IbVarnelMainFrame::StartChannel() {
  if (started_ || config_path_.empty()) return false;
  if (!channel_->Start(nullptr, bus_, config_path_, shutdown_, investor_id_override_)) {
    AppendLogLine(U("[ib-varnel] 通道启动失败"));
    return false;
  }
  // OnServerStatus drops events while this flag is false.
  started_ = true;
  auto trade = channel_->GetTradeClient();
  // A started channel may still have no trade client or an unconnected one; later changes arrive
  // through OnServerStatus.
  const bool connected = trade && trade->IsConnected();
  SetStatus(m_tradeServerStatus, U(connected ? "已连接" : "未连接"), connected);
  SetStatus(m_messageCentreStatus, U("未连接"), false);  // its status events follow
  SetStatus(m_routerStatus, U("未连接"), false);         // the login follows
  SetStatus(m_messageLogStatus, U(connected ? "1个连接" : "0个连接"), connected);
  return true;
}

void IbVarnelMainFrame::StopChannel() {
  if (!started_) return;
  channel_->Stop();
  started_ = false;
  // The labels are reset by hand because OnServerStatus ignores whatever arrives after started_ is
  // cleared.
  for (wxStaticText* field : {m_tradeServerStatus, m_messageCentreStatus, m_routerStatus}) {
    SetStatus(field, U("未连接"), false);
  }
  SetStatus(m_messageLogStatus, U("0个连接"), false);
}

void IbVarnelMainFrame::OnServerStatus(const ibgw::stIbServerStatus& status) {
  if (!started_) return;
  static const char* kTexts[] = {"未连接", "正在连接", "已连接", "连接失败"};
  // A number outside 0 to 3, say 7, becomes 0, which keeps the index inside kTexts and shows as
  // not connected.
  const int value = status.status >= 0 && status.status <= 3 ? status.status : 0;
  const bool up = value == 2;
  switch (status.index) {
    case 0:
      SetStatus(m_tradeServerStatus, U(kTexts[value]), up);
      break;
    case 1:
      SetStatus(m_messageCentreStatus, U(kTexts[value]), up);
      break;
    case 2:
      SetStatus(m_routerStatus, U(kTexts[value]), up);
      break;
    case 3:
      // This field shows a count, so connecting (1) and failed (3) both read as zero connections.
      SetStatus(m_messageLogStatus, U(up ? "1个连接" : "0个连接"), up);
      break;
    default:
      break;
  }
}

void IbVarnelMainFrame::StartSnapshotPoller() {
  // The exchange lets one caller through. Assigning a new thread over one still joinable would
  // terminate the process.
  if (poller_running_.exchange(true)) return;
  poller_ = std::thread([this] { CollectChannelSnapshot(); });
}

void IbVarnelMainFrame::StopSnapshotPoller() {
  bool was_running = false;
  {
    // Clearing the flag under the mutex keeps it from falling between the poller's test of the
    // flag and its sleep. The wake-up would then be lost and the stop would wait out the rest of
    // the 500 ms.
    std::lock_guard lock(poller_mutex_);
    was_running = poller_running_.exchange(false);
  }
  poller_wake_.notify_all();
  if (was_running && poller_.joinable()) {
    // A thread that joins itself gets a std::system_error, so a call from the poller only logs and
    // returns. Its loop still ends, as the flag is already cleared.
    if (poller_.get_id() == std::this_thread::get_id()) {
      spdlog::error("[ib-varnel] 轮询线程不能自行等待结束");
      return;
    }
    poller_.join();
  }
}

// Runs on the polling thread and touches no widget; results leave through the bus. The wait comes
// first, so the first snapshot is taken about 500 ms after the start.
void IbVarnelMainFrame::CollectChannelSnapshot() {
  while (poller_running_) {
    {
      // Woken by the stop: a shutdown does not wait out the 500 ms.
      std::unique_lock lock(poller_mutex_);
      if (poller_wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return !poller_running_; }))
        break;
    }
    auto book = channel_->GetStrategyCenter();
    auto trade = channel_->GetTradeClient();
    if (!book || !trade) continue;
    ibgw::stIbStrategyOrdersPayload orders;
    // When no snapshot is available nothing is published, and the window keeps the orders it
    // shows.
    if (book->GetOrdersSnapshot(orders.orders)) {
      SortOrders(orders.orders);
      bus_.Publish(orders);
    }
    ibgw::stIbAccountFundsPayload funds;
    funds.account = channel_->GetConfig().account;
    trade->GetAccountValues(funds.values);
    bus_.Publish(funds);
    ibgw::stIbPositionsPayload positions;
    trade->GetPositions(positions.rows);
    bus_.Publish(positions);
  }
}

void IbVarnelMainFrame::RegisterEventBusSubscriptions() {
  subscriptions_.push_back(
      bus_.Subscribe<ibgw::stIbStrategyOrdersPayload>([this](const ibgw::stIbStrategyOrdersPayload& payload) {
        // The poller repeats the same data about twice a second. Without this test each round
        // would rebuild the lists, and the user would lose the selected row.
        if (SameOrders(payload.orders, cached_orders_)) return;
        cached_orders_ = payload.orders;
        RefreshOrderLists();
      }));
  subscriptions_.push_back(
      bus_.Subscribe<ibgw::stIbAccountFundsPayload>([this](const ibgw::stIbAccountFundsPayload& payload) {
        // funds_shown_ lets the first payload through even if it equals the still empty cache, so
        // the account cells get filled once.
        if (funds_shown_ && payload.account == cached_account_ && payload.values == cached_values_) return;
        funds_shown_ = true;
        cached_account_ = payload.account;
        cached_values_ = payload.values;
        ApplyAccountFunds();
      }));
  subscriptions_.push_back(
      bus_.Subscribe<ibgw::stIbPositionsPayload>([this](const ibgw::stIbPositionsPayload& payload) {
        if (SamePositions(payload.rows, cached_positions_)) return;
        cached_positions_ = payload.rows;
        FillPositionList();
      }));
  subscriptions_.push_back(bus_.Subscribe<ibgw::stIbGatewayLogLine>(
      [this](const ibgw::stIbGatewayLogLine& line) { AppendLogLine(U(line.text)); }));
  subscriptions_.push_back(bus_.Subscribe<ibgw::stIbServerStatus>(
      [this](const ibgw::stIbServerStatus& status) { OnServerStatus(status); }));
}

void IbVarnelMainFrame::ApplyAccountFunds() {
  const AccountCells cells = AccountFundsCells(cached_account_, cached_values_);
  auto set = [this](int column, const std::string& text) {
    if (m_fundsGrid->GetCellValue(1, column) != U(text)) m_fundsGrid->SetCellValue(1, column, U(text));
  };
  // Without amounts, columns 0 to 6 keep their earlier text while account, currency and time are
  // still updated.
  if (cells.amounts) {
    for (int c = 0; c < 7; ++c) set(c, (*cells.amounts)[c]);
  }
  set(8, cells.account);
  set(9, cells.currency);
  set(10, cells.updated);
}

void IbVarnelMainFrame::FillPositionList() {
  m_positionList->DeleteAllItems();
  const auto rows = PositionListRows(cached_positions_);
  for (size_t r = 0; r < rows.size(); ++r) {
    // InsertItem fills column 0 and returns the row's real index, which the other five cells must
    // use.
    const long index = m_positionList->InsertItem(static_cast<long>(r), U(rows[r][0]));
    for (int c = 1; c < 6; ++c) m_positionList->SetItem(index, c, U(rows[r][c]));
  }
}

void IbVarnelMainFrame::RefreshOrderLists() {
  // The cast needs the filter buttons to be numbered in the same order as OrderFilter.
  const auto filter = static_cast<OrderFilter>(SelectedOrderFilter());
  auto order_cells = [](const stStrategyOrder& order) { return OrderRowCells(order); };
  auto plain = [](long, const stStrategyOrder&) {};
  FillReportRows(m_allOrdersList, FilterOrders(cached_orders_, filter), 12, order_cells, plain);
  // The pending list ignores the chosen filter; only the list of all orders follows it.
  FillReportRows(m_pendingOrdersList, FilterOrders(cached_orders_, OrderFilter::kPending), 12, order_cells,
                 plain);
  const auto trades = TradeOrders(cached_orders_);
  for (GatewayReportListCtrl* list : {m_tradeList, m_closedTradeList}) {
    FillReportRows(
        list, trades, 8, [](const stStrategyOrder& order) { return TradeRowCells(order); }, plain);
  }
}

// The blocking steps, stopping the watcher and joining the poller, come first. StopChannel writes
// to labels, so it is passed to the UI thread with CallAfter.
void IbVarnelMainFrame::BeginAsyncShutdown() {
  StartShutdown(U("[ib-varnel] 正在关闭，请稍候…"), [this] {
    watcher_.Stop();
    StopSnapshotPoller();
    CallAfter([this] {
      ReportProcessExited();
      StopChannel();
      // Destroy is queued once more so that events already waiting for the window run first.
      CallAfter([this] {
        if (!IsBeingDeleted()) Destroy();
      });
    });
  });
}

void IbVarnelMainFrame::ReportProcessExited() {
  ReportGatewayProcessExited(exit_reported_, managed_, config_path_, investor_id_override_, "ib",
                             "[ib-varnel] 无法上报进程退出：无效的 investor_id");
}

void IbVarnelMainFrame::OnMenuCommand(int id) {
  switch (id) {
    case kIdStart:
      // A file created since the window opened is picked up here.
      if (config_path_.empty()) config_path_ = FindConfigFile();
      UpdateTitle();
      if (StartChannel()) StartSnapshotPoller();
      return;
    case kIdStop:
      StopSnapshotPoller();
      StopChannel();
      return;
    case kIdSettings:
      OpenSettings();
      return;
    case kIdQuery:
      OnRefreshClicked();
      return;
    case kIdExit:
      // Close sends the close event, so leaving by the menu takes the same path through OnClose as
      // the window's own button.
      Close(true);
      return;
    case kIdAbout:
      ShowAbout();
      return;
    default:
      // The filter ids form one unbroken range; a new one must lie between these two ends.
      if (id >= kIdFilterAll && id <= kIdFilterCanceled) {
        RefreshOrderLists();
        return;
      }
      IbVarnelFrameBase::OnMenuCommand(id);
  }
}

// Only sends requests. The answers become visible when the poller next reads the channel, so
// nothing changes on screen while it is stopped.
void IbVarnelMainFrame::OnRefreshClicked() {
  auto trade = channel_->GetTradeClient();
  if (!trade) return;
  trade->RequestAccountUpdates();
  trade->RequestPositions();
  AppendLogLine(U("[查询] 已请求 IB 账户与持仓刷新"));
}

// Reads the file again at each call, so a saved change shows at once. With no brand and account
// DU123 the title ends in "IB · DU123".
void IbVarnelMainFrame::UpdateTitle() {
  const std::string account = ReadConfiguredAccount(config_path_);
  SetTitle(U(ReadConfiguredBrand(config_path_) + kTitleMiddle + (account.empty() ? "账户 —" : account)));
}

void IbVarnelMainFrame::ShowAbout() {
  ShowIbNotice(this, U("关于"),
               U(ReadConfiguredBrand(config_path_) + " — 盈透证券交易网关（ib-varnel）\n\n功能对齐 ib-dorvan "
                                                     "控制台程序；界面风格与 sp-varnel、ctp-varnel 一致。"));
}

void IbVarnelMainFrame::OpenSettings() {
  const std::string path = config_path_.empty() ? FindConfigFile() : config_path_;
  IbVarnelSettingsDialog dialog(this, path);
  if (dialog.ShowModal() != kIbSettingsOkId) return;
  // Adopting the dialog's path gives a window that had no configuration one to start from. A
  // running channel is left alone, as StartChannel returns early while started_ is set.
  if (!dialog.GetConfigPath().empty()) config_path_ = dialog.GetConfigPath();
  UpdateTitle();
  AppendLogLine(U("[配置] 已保存 ib-dorvan.yml，停止网关后重新启动以载入。"));
}

}  // namespace quorvel::gateway::ib
