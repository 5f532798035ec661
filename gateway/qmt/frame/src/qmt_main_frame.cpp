/*
 * Runs the gateway window around one trade channel. Snapshots, order lists, log lines and link
 * states arrive as event bus payloads whose handlers update the controls; the order lists are
 * gathered by a refresher thread that polls the channel's strategy centre. The last snapshot and
 * the order vectors carry no lock, so they belong to the GUI thread. Starting goes channel first,
 * then refresher; stopping goes the other way round, because the refresher calls into the channel.
 * A stop signal or remote stop passes from the watcher to an asynchronous shutdown that ends in
 * Destroy.
 */
#include "quorvel/gateway/qmt/qmt_main_frame.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <zov/ascii_text.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/qmt/order_display.h"
#include "quorvel/gateway/qmt/qmt_config.h"
#include "quorvel/gateway/qmt/qmt_notices.h"
#include "quorvel/gateway/qmt/qmt_settings_dialog.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::qmt {
namespace {

using Theme = GatewayDarkTheme;
// Red marks buys and gains, green marks sells and losses, the mainland Chinese market convention
// and the reverse of the Western one. The funds grid has its own lighter pair.
const wxColour kBuyColour(0xFD, 0x48, 0x47);
const wxColour kSellColour(0x36, 0xBA, 0x5A);
const wxColour kProfitUp(0xD7, 0x30, 0x30);
const wxColour kProfitDown(0x00, 0x8A, 0x48);
const wxColour kFundsProfitUp(0xFF, 0x82, 0x78);
const wxColour kFundsProfitDown(0x78, 0xEB, 0xD2);
const wxColour kAvailableColour(0xDD, 0xBB, 0x00);

// The window's dialog memory: kept in memory only, set after an accepted entry.
std::optional<int32_t> g_last_strategy_id;
std::string g_last_api_key;

// The error_code overload keeps an unreadable or malformed path from throwing; such a path counts
// as absent.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

// Order matters here: the controls and subscriptions are set up before the channel can start, so
// its first events find their handlers, and the watcher starts before the channel so that a stop
// request also works when no configuration is found.
QmtVarnelMainFrame::QmtVarnelMainFrame(const QmtFrameArgs& args)
    : QmtVarnelFrameBase(nullptr, wxID_ANY, U("股票交易网关"), wxDefaultPosition, wxSize(1430, 800),
                         wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      bus_(this),
      channel_(std::make_unique<QmtStockTradeChannel>()),
      shutdown_(std::make_shared<std::condition_variable>()) {
  SetWindowIcon();
  Bind(wxEVT_CLOSE_WINDOW, &QmtVarnelMainFrame::OnClose, this);
  // The query button sends no request: funds and positions are pushed as snapshots, so it can do
  // no more than log a hint.
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        AppendLogLine(
            U("[提示] 资金与持仓依赖 QMT 策略定时推送 Redis 快照；请确认 belmora 已开启 "
              "sync_snapshot_to_redis。"));
      },
      kIdQuery);
  BindOrderFilterButtons([this] { RefreshOrderLists(); });
  // Funds grid: labels in row 0, values "—" in row 1.
  const auto& columns = FundsColumns();
  // The 11 columns here must match the 11 cells that ApplyFunds writes into row 1.
  for (int c = 0; c < 11; ++c) {
    m_fundsGrid->SetColSize(c, columns[c].width);
    m_fundsGrid->SetCellValue(0, c, U(columns[c].label));
    m_fundsGrid->SetCellValue(1, c, U(kMissingText));
  }
  m_fundsGrid->SetRowSize(0, 36);
  m_fundsGrid->SetRowSize(1, 25);
  // Column 3 gets its colour once, here; ApplyFunds later recolours column 4 alone.
  m_fundsGrid->SetCellTextColour(1, 3, kAvailableColour);
  WidenGridColumnsToText(m_fundsGrid);
  RegisterEventBusSubscriptions();

  // Hosted gateways are watched through their output too: every line also goes to stderr.
  log_feed_ = StartLogFeed(nullptr, "stockgw", LogMirror::kAlways);

  DisableManualOrderEntry(U("A 股委托由策略路由下发；本区与 ctp-varnel / sp-varnel 对齐预留。"));
  m_cancelButton->SetToolTip(U("撤单请在「所有委托单/未成交单」使用（后续可对接策略路由撤单）。"));

  config_path_ = LoadGatewayConfig();
  if (args.has_config) {
    // The argument is UTF-8, hence u8path; a plain path constructor would read it in the
    // platform's narrow encoding, which breaks Chinese directory names on Windows.
    if (!args.config_path.empty() && Exists(std::filesystem::u8path(args.config_path))) {
      config_path_ = args.config_path;
      AppendLogLine(U("[qmt-varnel] 使用命令行指定的配置: " + args.config_path));
    } else {
      AppendLogLine(U("[qmt-varnel] 命令行 -c/--config 路径无效，回退默认解析: " + args.config_path));
      config_path_ = LoadGatewayConfig();
    }
  }
  investor_id_override_ = args.investor_id;
  // -1 means no --id was given; zero and above override the configured investor, so --id 10026
  // yields 10026.
  if (investor_id_override_ >= 0) {
    AppendLogLine(U("[qmt-varnel] 命令行 --id 覆盖投资人 ID: " + std::to_string(investor_id_override_)));
  }
  // Either option marks the process as hosted, even a --config path that was rejected above. The
  // flag is handed to the exit report.
  hosted_ = args.has_config || investor_id_override_ >= 0;
  // A stop signal or a remote stop ends the window, whether its channel runs or not.
  watcher_.Start(shutdown_, [this] { CallAfter([this] { OnRemoteStop(); }); });
  if (config_path_.empty()) {
    AppendLogLine(U("[qmt-varnel] 未找到配置文件"));
  } else if (StartChannel()) {
    StartDataThread();
  }
  UpdateTitle();
}

// The watcher stops first so that it cannot queue another shutdown, and the refresher is joined
// before the channel it polls is stopped. After an asynchronous shutdown the join and StopChannel
// return at once, as their running flags are already false. Members are then destroyed in reverse
// order of declaration: the channel goes before the subscriptions, and those before the bus.
QmtVarnelMainFrame::~QmtVarnelMainFrame() {
  ReportProcessExited();
  watcher_.Stop();
  EnsureDataThreadJoined();
  StopChannel();
  if (log_feed_) log_feed_->Flush();
  // The process logger must not write into a destroyed control.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("stockgw-closed"));
}

// Searches the working directory first, then around the executable. For
// /opt/gw/build/bin/qmt-varnel the last two candidates are
// /opt/gw/build/bin/config/stock-gateway.yml and /opt/gw/config/stock-gateway.yml. The first hit
// wins, so a file in the working directory hides an installed one.
std::string QmtVarnelMainFrame::LoadGatewayConfig() {
  for (const char* relative : {"config/stock-gateway.yml", "stock-gateway.yml"}) {
    if (Exists(relative)) return relative;
  }
  const std::filesystem::path exe_dir =
      std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
  for (const auto& candidate : {exe_dir / "config" / "stock-gateway.yml",
                                exe_dir.parent_path().parent_path() / "config" / "stock-gateway.yml"}) {
    if (std::filesystem::is_regular_file(candidate)) return candidate.string();
  }
  return {};
}

// Connected borrows the theme's colour for falling prices, not the one for rising prices;
// disconnected is muted.
void QmtVarnelMainFrame::SetStatus(wxStaticText* field, const wxString& text, bool connected) {
  ShowStatus(field, text, connected ? Theme::FallColour() : Theme::MutedTextColour());
}

// False covers three cases: already running, no configuration, and a failed start. Callers start
// the refresher only on true, so a second Start from the menu changes nothing.
bool QmtVarnelMainFrame::StartChannel() {
  if (channel_running_ || config_path_.empty()) return false;
  // The channel receives this window as its hooks, the bus to publish on and the condition
  // variable that the watcher shares.
  if (!channel_->Start(this, bus_, config_path_, shutdown_, investor_id_override_)) {
    AppendLogLine(U("[qmt-varnel] 通道启动失败"));
    return false;
  }
  channel_running_ = true;
  SetStatus(m_tradeServerStatus, U("已连接"), true);
  SetStatus(m_messageCentreStatus, U("未连接"), false);  // its status callback follows
  SetStatus(m_routerStatus, U("未连接"), false);         // the login follows
  m_messageLogStatus->SetLabel(U("1个连接"));
  return true;
}

// Touches labels, so it must run on the GUI thread, and the refresher must be joined beforehand. A
// repeated call does nothing.
void QmtVarnelMainFrame::StopChannel() {
  if (!channel_running_) return;
  channel_->Stop();
  channel_running_ = false;
  for (wxStaticText* field : {m_tradeServerStatus, m_messageCentreStatus, m_routerStatus}) {
    SetStatus(field, U("未连接"), false);
  }
  m_messageLogStatus->SetLabel(U("0个连接"));
}

// The exchange lets one caller through while a refresher runs. Assigning to a std::thread that is
// still joinable would terminate the process, so a restart relies on EnsureDataThreadJoined having
// joined the previous one.
void QmtVarnelMainFrame::StartDataThread() {
  if (data_running_.exchange(true)) return;
  data_thread_ = std::thread([this] {
    while (data_running_) {
      {
        // Woken by the stop: a shutdown does not wait out the 500 ms.
        std::unique_lock lock(data_mutex_);
        // The wait comes first in the loop, so the first lists are published about 500 ms after
        // the start. It also paces the continue below: without a strategy centre the thread sleeps
        // again and does not spin.
        if (data_wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return !data_running_; }))
          break;
      }
      auto core = channel_->GetStrategyCenter();
      if (!core) continue;
      stockgw::stStockStrategyOrdersPayload payload;
      core->ForEachOrder([&](const router_core::stQmtOrder& order) { payload.orders.push_back(order); });
      core->ForEachRecentOrder(
          [&](const router_core::stQmtOrder& order) { payload.recent.push_back(order); });
      // Published every round, changed or not; OnOrders drops the repeats.
      bus_.Publish(payload);
    }
  });
}

// Returns at once when no refresher is running, so the stop menu, the shutdown and the destructor
// can all call it.
void QmtVarnelMainFrame::EnsureDataThreadJoined() {
  {
    std::lock_guard lock(data_mutex_);
    // The flag is cleared under the mutex; otherwise the refresher could test it, miss the
    // notification before falling asleep and wait out the full 500 ms.
    if (!data_running_.exchange(false)) return;
  }
  data_wake_.notify_all();
  if (data_thread_.joinable()) data_thread_.join();
}

// The exchange makes the shutdown start once, however many stop requests are queued. The log line
// is for a remote stop alone, so it is skipped when a process signal has arrived.
void QmtVarnelMainFrame::OnRemoteStop() {
  if (remote_stop_.exchange(true)) return;
  if (StopSignalArrived() == 0) AppendLogLine(U("[qmt-varnel] 收到远程停止指令，正在退出进程..."));
  BeginAsyncShutdown();
}

// Joining threads and stopping the channel can block, so that work goes into the function given to
// StartShutdown. It calls channel_->Stop() directly because StopChannel would also touch labels.
// The ending is posted with CallAfter, since Destroy and channel_running_ belong to the GUI
// thread, and IsBeingDeleted guards against destroying the window twice.
void QmtVarnelMainFrame::BeginAsyncShutdown() {
  StartShutdown(U("[qmt-varnel] 正在关闭，请稍候…"), [this] {
    watcher_.Stop();
    EnsureDataThreadJoined();
    ReportProcessExited();
    channel_->Stop();
    CallAfter([this] {
      channel_running_ = false;
      if (!IsBeingDeleted()) Destroy();
    });
  });
}

// Called by both the shutdown and the destructor; exit_reported_ is the atomic flag they share for
// this report.
void QmtVarnelMainFrame::ReportProcessExited() {
  ReportGatewayProcessExited(exit_reported_, hosted_, config_path_, investor_id_override_, "qmt",
                             "[qmt-varnel] 无法上报进程退出：无效的 investor_id");
}

void QmtVarnelMainFrame::OnMenuCommand(int id) {
  switch (id) {
    case kIdStart:
      // A file added after launch is picked up here, without restarting the program; a path
      // already chosen is kept.
      if (config_path_.empty()) config_path_ = LoadGatewayConfig();
      UpdateTitle();
      if (StartChannel()) StartDataThread();
      return;
    case kIdStop:
      // The refresher must end first, as it uses the channel on each round.
      EnsureDataThreadJoined();
      StopChannel();
      return;
    case kIdSettings:
      OpenSettings();
      return;
    case kIdSyncAccount:
      OnSyncAccount();
      return;
    case kIdExit:
      // Close goes through the bound close handler, unlike a direct Destroy.
      Close();
      return;
    case kIdAbout:
      ShowAbout();
      return;
    default:
      QmtVarnelFrameBase::OnMenuCommand(id);
  }
}

// The handlers write to controls without locking, so they depend on the bus delivering on the GUI
// thread. The Subscription objects are kept in a member so that they live as long as the window.
void QmtVarnelMainFrame::RegisterEventBusSubscriptions() {
  subscriptions_.push_back(bus_.Subscribe<stockgw::stStockLiveSnapshotPayload>(
      [this](const stockgw::stStockLiveSnapshotPayload& payload) {
        // Stored before it is parsed, because account sync later reads the raw JSON with its own
        // parser.
        last_snapshot_ = payload.json;
        ApplySnapshotJson(last_snapshot_);
        SetStatus(m_tradeServerStatus, U("快照已更新"), true);
      }));
  subscriptions_.push_back(bus_.Subscribe<stockgw::stStockStrategyOrdersPayload>(
      [this](const stockgw::stStockStrategyOrdersPayload& payload) { OnOrders(payload); }));
  subscriptions_.push_back(bus_.Subscribe<stockgw::stZodirOzazoduLogLine>(
      [this](const stockgw::stZodirOzazoduLogLine& line) { AppendLogLine(U(line.text)); }));
  subscriptions_.push_back(bus_.Subscribe<stockgw::stStockLinkStatusPayload>(
      [this](const stockgw::stStockLinkStatusPayload& payload) { OnLinkStatus(payload); }));
}

void QmtVarnelMainFrame::OnLinkStatus(const stockgw::stStockLinkStatusPayload& payload) {
  // A status still queued when the channel stops would otherwise overwrite the 未连接 labels set by
  // StopChannel.
  if (!channel_running_) return;
  wxStaticText* field = payload.link == 0   ? m_tradeServerStatus
                        : payload.link == 1 ? m_messageCentreStatus
                                            : m_routerStatus;
  SetStatus(field, U(payload.connected ? "已连接" : "未连接"), payload.connected);
}

// Funds and positions are optional: a snapshot with funds alone updates the grid and leaves the
// position list as it was. A parse error becomes a log line and does not escape into the event
// loop.
void QmtVarnelMainFrame::ApplySnapshotJson(const std::string& json) {
  try {
    const SnapshotView view = MapSnapshot(json);
    if (view.funds) ApplyFunds(*view.funds);
    if (view.positions) ApplyPositions(*view.positions);
  } catch (const std::exception& e) {
    AppendLogLine(U(std::string("[快照解析错误] ") + e.what()));
  }
}

void QmtVarnelMainFrame::ApplyFunds(const FundsRow& row) {
  for (int c = 0; c < 11; ++c) m_fundsGrid->SetCellValue(1, c, U(row.cells[c]));
  // The zero case sets the default colour explicitly, because the cell keeps its colour between
  // snapshots: a profit of 0 after a gain would otherwise stay red.
  m_fundsGrid->SetCellTextColour(1, 4,
                                 row.profit_sign > 0   ? kFundsProfitUp
                                 : row.profit_sign < 0 ? kFundsProfitDown
                                                       : m_fundsGrid->GetDefaultCellTextColour());
  WidenGridColumnsToText(m_fundsGrid);
  m_fundsGrid->ForceRefresh();
}

// The list is rebuilt from scratch, so closed positions vanish and old cell colours go with their
// rows. InsertItem fills column 0 only; the other eight cells follow.
void QmtVarnelMainFrame::ApplyPositions(const std::vector<PositionRow>& rows) {
  m_positionList->DeleteAllItems();
  for (size_t r = 0; r < rows.size(); ++r) {
    const long index = m_positionList->InsertItem(static_cast<long>(r), U(rows[r].cells[0]));
    for (int c = 1; c < 9; ++c) m_positionList->SetItem(index, c, U(rows[r].cells[c]));
    if (rows[r].profit_sign != 0) {
      const wxColour& colour = rows[r].profit_sign > 0 ? kProfitUp : kProfitDown;
      SetReportCellColour(m_positionList, index, 7, colour);
      SetReportCellColour(m_positionList, index, 8, colour);
    }
  }
}

void QmtVarnelMainFrame::OnOrders(const stockgw::stStockStrategyOrdersPayload& payload) {
  // Skips the redraw when both lists match what is shown, which spares the lists a rebuild twice a
  // second. orders_shown_ lets the first payload through even when it is empty and so equals the
  // initial vectors.
  if (orders_shown_ && SameOrderLists(payload.orders, current_orders_) &&
      SameOrderLists(payload.recent, recent_orders_)) {
    return;
  }
  current_orders_ = payload.orders;
  recent_orders_ = payload.recent;
  RefreshOrderLists();
}

// Also runs when a filter button is pressed, redrawing from the stored vectors without waiting for
// the next payload.
void QmtVarnelMainFrame::RefreshOrderLists() {
  orders_shown_ = true;
  ++order_list_refreshes_;
  const auto filter = static_cast<OrderFilter>(SelectedOrderFilter());
  // The direction column in its buy or sell colour.
  auto coloured_at = [](GatewayReportListCtrl* list, int column) {
    // Captures the list pointer and column by value, so the returned callback stays valid after
    // coloured_at returns.
    return [list, column](long index, const router_core::stQmtOrder& order) {
      const auto direction = DirectionText(order.buy_sell).colour;
      if (direction != DirectionColour::kNone)
        SetDirectionCellColour(list, index, column, direction == DirectionColour::kBuy);
    };
  };
  auto order_cells = [](const router_core::stQmtOrder& order) { return OrderRowCells(order); };
  FillReportRows(m_allOrdersList, FilterOrders(current_orders_, recent_orders_, filter), 12, order_cells,
                 coloured_at(m_allOrdersList, 4));
  // Pending orders come from the current orders alone; the filtered list and the trades also take
  // the recent ones.
  FillReportRows(m_pendingOrdersList, PendingOrders(current_orders_), 12, order_cells,
                 coloured_at(m_pendingOrdersList, 4));
  const auto trades = TradeOrders(current_orders_, recent_orders_);
  for (GatewayReportListCtrl* list : {m_tradeList, m_closedTradeList}) {
    FillReportRows(
        list, trades, 8, [](const router_core::stQmtOrder& order) { return TradeRowCells(order); },
        coloured_at(list, 2));
  }
}

// Reads account and brand from the file at each call, so it must be called again whenever
// config_path_ changes. Without a file the title shows the default brand and a dash for the
// account.
void QmtVarnelMainFrame::UpdateTitle() {
  const std::string account = config_path_.empty() ? std::string() : ReadQmtAccountId(config_path_);
  const std::string brand =
      config_path_.empty() ? std::string("Quorvel") : ReadBrandDisplayName(config_path_);
  SetTitle(U(brand + " — 股票交易网关 · QMT · " + (account.empty() ? "交易账号 —" : "交易账号 " + account)));
}

void QmtVarnelMainFrame::ShowAbout() {
  const std::string brand =
      config_path_.empty() ? std::string("Quorvel") : ReadBrandDisplayName(config_path_);
  ShowNotice(
      this, U("关于"),
      U(brand +
        " — 股票交易网关（qmt-varnel）\n\n使用 wxEventBus 将 Redis 快照与策略委托刷新与 UI 线程分离。\n"
        "界面布局与 sp-varnel、ctp-varnel 一致。"),
      NoticeKind::kInfo);
}

void QmtVarnelMainFrame::OpenSettings() {
  const std::string path = config_path_.empty() ? LoadGatewayConfig() : config_path_;
  QmtVarnelSettingsDialog dialog(this, path);
  if (dialog.ShowModal() != wxID_OK) return;
  // The path is adopted only after OK; the next StartChannel call uses it.
  if (!dialog.GetConfigPath().empty()) config_path_ = dialog.GetConfigPath();
  UpdateTitle();
  AppendLogLine(U("[配置] 已保存 stock-gateway.yml，停止网关后重新启动以载入。"));
}

void QmtVarnelMainFrame::PostToGuiThread(std::function<void()> call) {
  CallAfter(std::move(call));
}

// Reads last_snapshot_ without a lock and shows a busy cursor, so it must run on the GUI thread;
// PostToGuiThread is the hook for getting there. The outputs are reset first, so an early refusal
// leaves synced at 0 and a reason in message.
bool QmtVarnelMainFrame::CollectAccountPositions(int32_t strategy_id, const std::string& apikey,
                                                 std::string& message, int32_t& synced) {
  synced = 0;
  message.clear();
  if (!channel_running_) {
    message = "请先启动交易网关";
    return false;
  }
  if (last_snapshot_.empty()) {
    message = "尚未收到账户快照，请等待资金/持仓刷新后再同步";
    return false;
  }
  if (strategy_id <= 0 || apikey.empty()) {
    message = "策略 ID 或 API 密钥无效";
    return false;
  }
  auto collected = CollectAccountSync(last_snapshot_);
  if (!collected.ok()) {
    message = "解析账户快照失败：" + collected.message();
    return false;
  }
  wxBusyCursor busy;
  const bool ok = channel_->SyncAccountPositions(strategy_id, apikey, collected.value().available_cash,
                                                 collected.value().entries, true, message, synced);
  AppendLogLine(U("[同步] 策略 " + std::to_string(strategy_id) + (ok ? "" : " 失败") + "：" + message));
  return ok;
}

// Validates before it opens the dialog, so the user never types a key that could not be used for
// lack of a channel or snapshot.
void QmtVarnelMainFrame::OnSyncAccount() {
  const wxString title = U("同步账户信息");
  if (!channel_running_) {
    ShowNotice(this, title, U("请先启动交易网关并等待账户数据刷新后再同步。"), NoticeKind::kWarning);
    return;
  }
  if (last_snapshot_.empty()) {
    ShowNotice(this, title, U("尚未收到账户快照，请先启动网关并等待账户资金/持仓刷新。"),
               NoticeKind::kWarning);
    return;
  }
  // Parsed into a local before the dialog opens. Snapshots may still arrive during the modal loop,
  // but the figures sent are the ones the user confirmed.
  auto collected = CollectAccountSync(last_snapshot_);
  if (!collected.ok()) {
    ShowNotice(this, title, U("解析账户快照失败：" + collected.message()), NoticeKind::kError);
    return;
  }
  const auto& data = collected.value();
  wxDialog dialog(this, wxID_ANY, U("同步账户信息到策略路由"), wxDefaultPosition, wxSize(440, -1));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(
                  &dialog, wxID_ANY,
                  wxString::Format(
                      U("账户：%s\n可用资金：%.2f\n持仓：%d 只，持仓成本合计：%.2f\n\n"
                        "将当前账户资金与持仓单整体同步到指定策略。\n策略启动后其资金与持仓单将与账户一致。"),
                      U(data.account_name), data.available_cash, static_cast<int>(data.entries.size()),
                      data.cost_total)),
              0, wxALL, 12);
  auto* form = new wxFlexGridSizer(2, 8, 8);
  form->AddGrowableCol(1);
  auto* id_input = new wxTextCtrl(
      &dialog, wxID_ANY, g_last_strategy_id ? wxString::Format("%d", *g_last_strategy_id) : wxString());
  auto* key_input =
      new wxTextCtrl(&dialog, wxID_ANY, U(g_last_api_key), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  form->Add(new wxStaticText(&dialog, wxID_ANY, U("策略ID：")), 0, wxALIGN_CENTRE_VERTICAL);
  form->Add(id_input, 1, wxEXPAND);
  form->Add(new wxStaticText(&dialog, wxID_ANY, U("API密钥：")), 0, wxALIGN_CENTRE_VERTICAL);
  form->Add(key_input, 1, wxEXPAND);
  column->Add(form, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  column->Add(
      new wxStaticText(
          &dialog, wxID_ANY,
          U("注意：同步会整体替换该策略在策略路由的持仓/持仓单/委托与资金，\n且策略需为已停止状态。")),
      0, wxALL, 12);
  column->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
  dialog.SetSizerAndFit(column);
  Theme::ApplyToDialog(&dialog);
  // The dialog lives on the stack until this method returns, so its inputs can still be read after
  // the modal loop ends.
  if (dialog.ShowModal() != wxID_OK) return;
  const auto strategy_id = ParseStrategyIdInput(id_input->GetValue().utf8_string());
  if (!strategy_id) {
    ShowNotice(this, title, U("请输入有效的策略ID。"), NoticeKind::kWarning);
    return;
  }
  // Pasted keys often carry a trailing line end; a key of blanks alone becomes empty and is
  // refused.
  const std::string api_key(zov::Trim(key_input->GetValue().utf8_string(), zov::kBlanksAndLineEnds));
  if (api_key.empty()) {
    ShowNotice(this, title, U("请输入策略 API 密钥。"), NoticeKind::kWarning);
    return;
  }
  // Remembered before the sync, so a failed attempt can be repeated without retyping.
  g_last_strategy_id = *strategy_id;
  g_last_api_key = api_key;
  std::string message;
  int32_t synced = 0;
  bool ok = false;
  {
    // The inner scope ends the busy cursor before a result notice opens.
    wxBusyCursor busy;
    ok = channel_->SyncAccountPositions(*strategy_id, api_key, data.available_cash, data.entries, true,
                                        message, synced);
  }
  if (ok) {
    AppendLogLine(U("[同步] 策略 " + std::to_string(*strategy_id) + "：" + message));
    ShowNotice(this, title, U(message), NoticeKind::kInfo);
  } else {
    AppendLogLine(U("[同步] 策略 " + std::to_string(*strategy_id) + " 失败：" + message));
    ShowNotice(this, U("同步账户信息 - 失败"), U(message), NoticeKind::kError);
  }
}

void QmtVarnelMainFrame::SetWindowIcon() {
  const std::filesystem::path exe_dir =
      std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path();
  // Candidates are listed in order of preference; the two relative ones depend on the working
  // directory, the last on the executable's location.
  SetIconFromFirst({"qmt-varnel.ico", "resources/icons/qmt-varnel.ico", exe_dir / "qmt-varnel.ico"});
}

}  // namespace quorvel::gateway::qmt
