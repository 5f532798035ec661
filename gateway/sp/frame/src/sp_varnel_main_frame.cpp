/*
 * Drives the gateway window and the engine thread behind it. Funds, positions, orders and state
 * changes travel as bus events to handlers that fill the lists, while quotes are merged under a
 * mutex and drawn by a one-shot timer. A separate poller thread watches engine readiness, the
 * router login and the orders, and publishes changes. Stopping and closing join those threads from
 * detached helpers so that the GUI thread does not block, and results come back through CallAfter.
 * Widgets belong to the GUI thread, and the frame must outlive the threads that capture it.
 */
#include "quorvel/gateway/sp/sp_varnel_main_frame.h"

#include <spdlog/spdlog.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_varnel_app.h"
#include "quorvel/gateway/sp/sp_varnel_gui_app.h"
#include "quorvel/gateway/sp/sp_varnel_settings_dialog.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/wx_text.h"
#include "tolmarx/event_bus/wx_event_bus.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::gateway::sp {

namespace fs = std::filesystem;
using quorvel::gateway::GatewayDarkTheme;
using quorvel::gateway::GatewayReportListCtrl;

namespace {

GatewayReportListCtrl* ListOf(quorvel::gateway::GatewayReportList* list) {
  return list->GetListCtrl();
}

void SetCell(wxListCtrl* list, long row, int column, const SpColour& colour) {
  // An invalid colour means "leave the cell alone", not "reset it"; a full list rebuild clears the
  // old colours first.
  if (colour.valid) quorvel::gateway::SetReportCellColour(list, row, column, ToWxColour(colour));
}

}  // namespace

// Binds the frame's outside effects to the real services and dialogs. The frame calls them through
// the hooks, so another set can be passed to its second constructor. Members not assigned here
// keep what their declaration gives them.
SpFrameHooks SpFrameHooks::Defaults() {
  SpFrameHooks hooks;
  hooks.report_exit = [](int32_t investor, uint32_t pid, const std::string& host, const std::string& gateway,
                         const std::string& address) {
    quorvel::gateway::CStrategyCenterClient::Instance()->ReportInvestorProcessExited(investor, pid, host,
                                                                                     gateway, address);
  };
  hooks.submit_close = [](const std::string& symbol, int32_t side, int32_t open_close, int32_t qty,
                          double price, std::string& error) {
    return CStrategyCenter::Instance()->SubmitLocalOrder(symbol, side, open_close, qty, price, error);
  };
  hooks.current_account = [] { return SpSession::Get().Snapshot().currentAccNo; };
  hooks.router_login = [] { return CStrategyCenter::Instance()->RouterLogin(); };
  hooks.ask = [](wxWindow* parent, const wxString& title, const wxString& text) {
    return AskSpConfirm(parent, title, text);
  };
  hooks.message = [](wxWindow* parent, const wxString& title, const wxString& text) {
    ShowSpMessage(parent, title, text);
  };
  hooks.settings = [](wxWindow* parent, const std::string& path) -> std::optional<std::string> {
    SpVarnelSettingsDialog dialog(parent, path);
    dialog.CentreOnParent();
    // A cancelled dialog gives nullopt, which OnSettings treats as "nothing happened"; an empty
    // string would still count as saved.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetConfigPath();
  };
  hooks.stored_config_path = [] {
    auto store = SpLocalDatabase()->Store();
    // The program keeps running when the database could not be opened, so a missing or closed
    // store reads as an empty path here, and the write below is skipped.
    return store && store->is_open() ? store->GetValue(kSpYamlPathKey) : std::string();
  };
  hooks.store_config_path = [](const std::string& path) {
    auto store = SpLocalDatabase()->Store();
    if (store && store->is_open()) store->SetValue(kSpYamlPathKey, path, "SP 托管 YAML 路径");
  };
  return hooks;
}

SpVarnelMainFrame::SpVarnelMainFrame() : SpVarnelMainFrame(SpLaunchInfoFromApp(), SpFrameHooks::Defaults()) {}

// Both arguments are stored before Construct runs, because it already reads the launch values and
// calls hooks.
SpVarnelMainFrame::SpVarnelMainFrame(const SpLaunchInfo& launch, SpFrameHooks hooks)
    : SpVarnelFrameBase(nullptr, wxID_ANY, U("香港期货交易网关"), wxDefaultPosition, wxSize(1430, 800),
                        wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      launch_(launch),
      hooks_(std::move(hooks)) {
  Construct();
}

// The order of the steps matters. The bus comes first since the listeners capture its raw pointer,
// the log feed must exist before LocateConfiguration because AppendLogLine drops lines without
// one, and LocateConfiguration sets hosted_ before the watcher starts to read it.
void SpVarnelMainFrame::Construct() {
  bus_ = std::make_unique<tolmarx::event_bus::wxEventBus>(this);

  // Icon: "sp-varnel.ico" beside the executable when present.
  SetIconFromFirst({fs::u8path(ExeFolder()) / "sp-varnel.ico"});

  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A shutdown is already under way and will destroy the frame itself, so further close requests
    // are refused.
    if (shutting_down_) {
      event.Veto();
      return;
    }
    if (!remote_stop_.load() && !hooks_.ask(this, U("关闭确认"), U("确定要关闭香港期货交易网关吗？"))) {
      event.Veto();
      return;
    }
    // Even an accepted close is vetoed: the window has to stay alive until the worker threads are
    // joined, and BeginAsyncShutdown calls Destroy afterwards. A stop from outside skips the
    // question above, as nobody may be there to answer it.
    event.Veto();
    BeginAsyncShutdown();
  });
  for (int id : {kIdStart, kIdStop, kIdAbout, kIdSettings, kIdExit}) {
    Bind(
        wxEVT_MENU, [this, id](wxCommandEvent&) { OnMenuCommand(id); }, id);
  }
  // The filter bar announces its choice to the frame.
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= kFilterAll && id <= kFilterCancelled) {
      order_filter_ = id;
      RefreshOrderLists();
    } else {
      event.Skip();
    }
  });
  query_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnQueryAccount(); });

  InitFundsGrid();
  EnsureSpStrategyOrderColumns(ListOf(all_orders_list_));
  EnsureSpStrategyOrderColumns(ListOf(working_orders_list_));
  EnsureSpTradeColumns(ListOf(trades_list_));
  EnsureSpTradeColumns(ListOf(closed_trades_list_));
  EnsureSpPositionColumns(ListOf(positions_list_));
  order_columns_built_ = position_columns_built_ = true;

  RegisterEventBusSubscriptions();
  // The listener holds a plain pointer to the bus, so the destructor resets the listeners before
  // it releases bus_.
  SetSpFundsListener([bus = bus_.get()](SpAccountFundsSnapshot funds) {
    bus->Publish(hkgw::stHkFuturesAccountFundsPayload{std::move(funds)});
  });
  SetSpPositionsListener([bus = bus_.get()](std::vector<SpPositionRow> rows) {
    bus->Publish(std::type_index(typeid(hkgw::stHkFuturesPositionsPayload)),
                 std::make_shared<hkgw::stHkFuturesPositionsPayload>(
                     hkgw::stHkFuturesPositionsPayload{std::move(rows)}));
  });
  // Quotes do not use the bus. They go straight into the pending map, where a burst collapses into
  // one redraw.
  SetSpQuoteListener([this](SpQuoteSnap quote) {
    if (quote.symbol.empty()) return;
    SetPendingQuote(quote);
  });

  log_feed_ = StartLogFeed(auto_scroll_box_, "hkfgw");
  quote_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnQuoteTimer(); });

  // Of these buttons only close_all_button_ is enabled again below, once the engine is ready.
  for (wxButton* b :
       {buy_open_button_, sell_open_button_, cancel_entry_button_, cancel_all_page_button_,
        cancel_all_all_page_button_, cancel_working_button_, cancel_all_working_button_, close_all_button_}) {
    b->Disable();
  }
  buy_open_button_->SetToolTip(U("香港 SP 委托由策略交易中心下发；界面与 ZodirOzazodu 对齐预留。"));
  sell_open_button_->SetToolTip(U("香港 SP 委托由策略交易中心下发；界面与 ZodirOzazodu 对齐预留。"));
  cancel_entry_button_->SetToolTip(U("撤单请使用未成交单列表（后续可对接 SP 撤单）。"));
  close_all_button_->SetToolTip(U("一键平掉全部持仓（多平/空平，操作前二次确认）"));
  close_all_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseAllPositions(); });

  LocateConfiguration();
  // A stop signal ends any window; a remote stop only a hosted one. Its own
  // condition, so that stopping the watcher never waits out a sleep.
  watcher_.Start(
      std::make_shared<std::condition_variable>(), [this] { CallAfter([this] { OnShutdownSignal(); }); },
      [this] { return hosted_ && StopRequestedFromOutside(); });

  // With the variable set, the window's visible state is written to that path every 300 ms and
  // once more in the destructor.
  if (const char* dump = std::getenv("SPVARNEL_WINDOW_DUMP"); dump != nullptr && *dump != '\0') {
    dump_path_ = dump;
    dump_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DumpWindowState(); });
    dump_timer_.Start(300);
  }

  // The poller lives as long as the frame, not one engine run; between runs it idles while
  // engine_ready_ is false.
  if (!poller_running_.exchange(true)) poller_thread_ = std::thread([this] { PollStrategyOrders(); });

  if (!config_path_.empty()) {
    // The start is deferred until the event loop runs and construction is complete. The window may
    // have begun to close by then, hence the second look at shutting_down_. When config_missing_
    // is set, LocateConfiguration has already logged the reason, so the branch below stays silent.
    CallAfter([this] {
      if (!shutting_down_) StartEngineThread();
    });
  } else if (!config_missing_) {
    AppendLogLine(
        U("[sp-varnel] 未找到 hk-futures-gateway.yml（或旧版 sp-dorvan.yml）；可执行目录旁 hkfuturesgw.db "
          "可记录上次路径。"));
  }
  UpdateTitle();
  InstallStatusBarHoverTips();
  LoadStatusInfo();
}

// Sources of new work go first: listeners, watcher, poller, then the engine. After a normal
// BeginAsyncShutdown the poller and engine are already joined and those calls return quickly. The
// log feed is released late because joining the engine here can still run OnGatewayStopped, which
// logs and touches widgets. Subscriptions go before the bus they belong to.
SpVarnelMainFrame::~SpVarnelMainFrame() {
  ResetSpFundsListener();
  ResetSpPositionsListener();
  ResetSpQuoteListener();
  watcher_.Stop();
  StopOrderPoller();
  EnsureEngineThreadJoined();
  ReportProcessExited();
  // Detached threads use members of this frame, so none may remain when the members are destroyed.
  WaitForDetachedThreads(0);
  quote_timer_.Stop();
  dump_timer_.Stop();
  if (!dump_path_.empty()) DumpWindowState();
  for (auto& tip : tips_) tip.reset();
  if (log_feed_) log_feed_->Flush();
  log_feed_.reset();
  subscriptions_.clear();
  bus_.reset();
  if (hooks_.on_destroy) hooks_.on_destroy();
}

std::string SpVarnelMainFrame::ExeFolder() const {
  return hooks_.exe_folder.empty() ? zov::os::ExecutableDir() : hooks_.exe_folder;
}

void SpVarnelMainFrame::DumpWindowState() {
  // Buffered lines are pushed out first so that the dump contains the newest log text.
  FlushLogBuffer();
  std::string text =
      "strip: " + trading_value_->GetLabel().utf8_string() + "|" + message_value_->GetLabel().utf8_string() +
      "|" + strategy_value_->GetLabel().utf8_string() + "|" + gateway_value_->GetLabel().utf8_string() + "\n";
  auto* orders = ListOf(all_orders_list_);
  for (long row = 0; row < orders->GetItemCount(); ++row) {
    text += "order:";
    for (int c = 0; c < orders->GetColumnCount(); ++c)
      text += "\t" + orders->GetItemText(row, c).utf8_string();
    text += "\n";
  }
  text += "log:\n" + LogText()->GetText().utf8_string();
  const std::string temp = dump_path_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // The text is written to a temporary file and then renamed over the target, so a reader does not
  // see a half-written dump. The error_code form keeps a failed rename from throwing; the next
  // dump tries again.
  std::error_code ec;
  fs::rename(temp, dump_path_, ec);
}

// ---- log

void SpVarnelMainFrame::AppendLogLine(const wxString& line) {
  // Lines that arrive before the feed is started, or after it is released, are dropped.
  if (!log_feed_) return;
  wxCommandEvent event(quorvel::gateway::EVT_GATEWAY_LOG);
  // The line break is added here, so callers pass text without one.
  event.SetString(line + "\n");
  event.SetInt(0);
  log_feed_->OnLogEvent(event);
}

void SpVarnelMainFrame::FlushLogBuffer() {
  if (log_feed_) log_feed_->Flush();
}

// ---- configuration

void SpVarnelMainFrame::LocateConfiguration() {
  if (launch_.has_app && launch_.config_given) {
    std::error_code ec;
    // An empty path, a folder or a file that cannot be opened all count as unreadable. Opening the
    // stream is what tests permission; the error_code overload only keeps the type check from
    // throwing.
    const bool readable = !launch_.config_path.empty() &&
                          fs::is_regular_file(fs::u8path(launch_.config_path), ec) &&
                          std::ifstream(fs::u8path(launch_.config_path)).good();
    if (readable) {
      config_path_ = launch_.config_path;
      AppendLogLine(wxString::Format(U("[sp-varnel] 使用命令行指定的配置: %s"), U(config_path_)));
    } else {
      // Never another file's settings (an earlier run's, maybe another investor's) in its place.
      const std::string line = "[sp-varnel] 配置文件不存在或无法读取: " + launch_.config_path +
                               "；网关不会启动，也不会改用其他配置登录，请检查 --config";
      spdlog::error("{}", line);
      AppendLogLine(U(line));
      config_missing_ = true;
      // The empty path keeps StartEngineThread from starting, and config_missing_ keeps OnStart
      // from resolving some other file in its place.
      config_path_.clear();
    }
  } else {
    config_path_ = ResolveConfigPath();
  }
  // -1 stands for "no id given", so 0 is a real id. A launch with only id 0 is therefore hosted,
  // while one with neither a config nor an id is not, and remote stop requests are then ignored.
  investor_id_ = launch_.has_app ? launch_.investor_id : -1;
  hosted_ = launch_.has_app && (launch_.config_given || investor_id_ >= 0);
  if (investor_id_ >= 0)
    AppendLogLine(wxString::Format(U("[sp-varnel] 命令行 --id 覆盖投资人 ID: %d"), investor_id_));
}

std::string SpVarnelMainFrame::ResolveConfigPath() const {
  return ResolveSpConfigPath(hooks_.stored_config_path ? hooks_.stored_config_path() : std::string(),
                             ExeFolder());
}

void SpVarnelMainFrame::LoadStatusInfo() {
  // The tips are built from this cached copy, so it has to be reloaded whenever config_path_
  // changes.
  status_info_ = LoadSpStatusInfo(config_path_);
}

void SpVarnelMainFrame::UpdateTitle() {
  SetTitle(U(SpWindowTitle(config_path_, investor_id_)));
}

// ---- event bus

void SpVarnelMainFrame::RegisterEventBusSubscriptions() {
  // These handlers write to widgets and to orders_ without a lock, so they rely on the bus
  // delivering on the GUI thread although the poller publishes from its own.
  auto& bus = *bus_;
  subscriptions_.push_back(
      bus.Subscribe<hkgw::stSpVarnelEngineReady>([this](const hkgw::stSpVarnelEngineReady&) {
        // The engine may have stopped between publishing and delivery; a late event must not show
        // a dead engine as running.
        if (engine_ready_.load()) OnEngineReady();
      }));
  subscriptions_.push_back(
      bus.Subscribe<hkgw::stSpVarnelRouterDown>([this](const hkgw::stSpVarnelRouterDown& d) {
        if (!engine_ready_.load()) return;
        // A negative state means the login was refused, so -1 shows the authentication failure and
        // 0 shows "not connected".
        trading_value_->SetLabel(U(d.state < 0 ? "认证失败" : "未连接"));
        m_statusPanel->Refresh();
      }));
  subscriptions_.push_back(bus.Subscribe<hkgw::stHkFuturesStrategyOrdersPayload>(
      [this](const hkgw::stHkFuturesStrategyOrdersPayload& p) {
        // The lists are kept so that a change of filter can rebuild the pages without waiting for
        // the poller, which publishes nothing while the orders stay the same.
        orders_ = p;
        RefreshOrderLists();
      }));
  subscriptions_.push_back(bus.Subscribe<hkgw::stSpVarnelLogLine>(
      [this](const hkgw::stSpVarnelLogLine& line) { AppendLogLine(U(line.text)); }));
  subscriptions_.push_back(bus.Subscribe<hkgw::stHkFuturesAccountFundsPayload>(
      [this](const hkgw::stHkFuturesAccountFundsPayload& p) { ApplyAccountFunds(p.funds); }));
  subscriptions_.push_back(bus.Subscribe<hkgw::stHkFuturesPositionsPayload>(
      [this](const hkgw::stHkFuturesPositionsPayload& p) { ApplyPositions(p.rows); }));
}

// ---- status strip and tips

void SpVarnelMainFrame::SetStatusTexts(const char* trading, const char* services, const char* gateway,
                                       const wxColour& colour) {
  trading_value_->SetLabel(U(trading));
  message_value_->SetLabel(U(services));
  strategy_value_->SetLabel(U(services));
  for (auto* value : {trading_value_, message_value_, strategy_value_}) value->SetForegroundColour(colour);
  // A null gateway text leaves that field and its colour as they are; the ready and stopping
  // states use this to keep the value set at start.
  if (gateway != nullptr) {
    gateway_value_->SetLabel(U(gateway));
    gateway_value_->SetForegroundColour(colour);
  }
  m_statusPanel->Refresh();
}

void SpVarnelMainFrame::InstallStatusBarHoverTips() {
  if (tips_installed_) return;
  tips_installed_ = true;
  wxStaticText* pairs[3][2] = {
      {trading_label_, trading_value_}, {message_label_, message_value_}, {strategy_label_, strategy_value_}};
  // Providers are functions rather than finished text, so a tip is put together from the status
  // label as it reads when the provider is called. They capture this, which is why the destructor
  // drops the tips itself.
  std::function<GatewayStatusTipContent()> providers[3] = {[this] { return BuildTradingCentreTip(); },
                                                           [this] { return BuildMessageCentreTip(); },
                                                           [this] { return BuildStrategyCentreTip(); }};
  for (int g = 0; g < 3; ++g) {
    tips_[g] = std::make_unique<GatewayStatusTipHover>();
    tips_[g]->BindGroup(this, pairs[g][0], pairs[g][1], providers[g]);
    pairs[g][0]->SetCursor(wxCursor(wxCURSOR_HAND));
    pairs[g][1]->SetCursor(wxCursor(wxCURSOR_HAND));
  }
}

GatewayStatusTipContent SpVarnelMainFrame::BuildTradingCentreTip() const {
  // The namespace has to be written out: inside the class the member of the same name hides the
  // free function.
  return ToTipContent(
      quorvel::gateway::sp::BuildTradingCentreTip(status_info_, trading_value_->GetLabel().utf8_string()));
}
GatewayStatusTipContent SpVarnelMainFrame::BuildMessageCentreTip() const {
  return ToTipContent(
      quorvel::gateway::sp::BuildMessageCentreTip(status_info_, message_value_->GetLabel().utf8_string()));
}
GatewayStatusTipContent SpVarnelMainFrame::BuildStrategyCentreTip() const {
  return ToTipContent(
      quorvel::gateway::sp::BuildStrategyCentreTip(status_info_, strategy_value_->GetLabel().utf8_string()));
}

// Runs for each ready event, so also when the router login returns after a loss, not just once per
// engine run.
void SpVarnelMainFrame::OnEngineReady() {
  SetStatusTexts("运行中", "已连接", nullptr, GatewayDarkTheme::FallColour());
  close_all_button_->Enable(engine_ready_.load());
  // Picks up quotes that came in before the engine was ready. OnQuoteTimer left them pending with
  // quotes_waiting_ set, and in that state SetPendingQuote no longer starts the timer by itself.
  if (!quote_timer_.IsRunning()) quote_timer_.StartOnce(100);
}

void SpVarnelMainFrame::ShowStoppingStatus() {
  SetStatusTexts("停止中", "停止中", nullptr, GatewayDarkTheme::FallColour());
  // No closing orders may be sent while the engine is going down.
  close_all_button_->Disable();
}

// ---- views

void SpVarnelMainFrame::InitFundsGrid() {
  funds_grid_->SetRowSize(0, 36);
  funds_grid_->SetRowSize(1, 25);
  // Row 0 holds the labels and row 1 the values, which show a dash until the first funds snapshot
  // arrives.
  for (int c = 0; c < kFundsColumns; ++c) {
    funds_grid_->SetColSize(c, kFundsColumnWidths[c]);
    funds_grid_->SetCellValue(0, c, U(kFundsLabels[c]));
    funds_grid_->SetCellValue(1, c, U(kDash));
  }
  ApplyGridHeaderRowStyle(funds_grid_);
  funds_grid_->SetCellTextColour(1, 0, GatewayDarkTheme::AccentColour());
  FitFundsColumns();
}

namespace {
// Room a grid or list cell keeps beside its text.
constexpr int kCellPadding = 16;
}  // namespace

void SpVarnelMainFrame::FitFundsColumns() {
  wxClientDC dc(funds_grid_);
  bool changed = false;
  for (int c = 0; c < kFundsColumns; ++c) {
    // Measuring starts from the fixed width, not the current one, so an earlier long value does
    // not keep the column wide. The result for the label row is then passed on to the value row.
    int width = kFundsColumnWidths[c];
    for (int r = 0; r < 2; ++r) {
      // Cells can have different fonts, so the device context must be given each cell's own font
      // before its text is measured.
      dc.SetFont(funds_grid_->GetCellFont(r, c));
      width = FitColumnWidth(
          width, {funds_grid_->GetCellValue(r, c).utf8_string()},
          [&dc](const std::string& text) { return dc.GetTextExtent(U(text)).x; }, kCellPadding);
    }
    if (funds_grid_->GetColSize(c) != width) {
      funds_grid_->SetColSize(c, width);
      changed = true;
    }
  }
  if (changed) funds_grid_->GetParent()->Layout();
}

void SpVarnelMainFrame::FitPositionColumns() {
  auto* list = ListOf(positions_list_);
  const auto& columns = SpPositionColumns();
  bool changed = false;
  // The first two columns keep their width. The loop is bounded by both the list and the column
  // table, so a difference in length cannot index past either.
  for (int c = 2; c < list->GetColumnCount() && c < static_cast<int>(columns.size()); ++c) {
    std::vector<std::string> texts;
    for (long row = 0; row < list->GetItemCount(); ++row)
      texts.push_back(list->GetItemText(row, c).utf8_string());
    const int width = FitColumnWidth(
        columns[c].width, texts, [list](const std::string& text) { return list->GetTextExtent(U(text)).x; },
        kCellPadding);
    if (list->GetColumnWidth(c) != width) {
      list->SetColumnWidth(c, width);
      changed = true;
    }
  }
  if (changed) positions_list_->SyncHeaderWidths();
}

void SpVarnelMainFrame::ApplyAccountFunds(const SpAccountFundsSnapshot& funds) {
  const SpFundsRowView view = BuildFundsRow(funds);
  for (int c = 0; c < kFundsColumns; ++c) funds_grid_->SetCellValue(1, c, U(view.texts[c]));
  funds_grid_->SetCellTextColour(1, 0, GatewayDarkTheme::AccentColour());
  // Falling back to the default colour removes the gain or loss colour of an earlier snapshot.
  funds_grid_->SetCellTextColour(1, 3,
                                 view.closed_profit_colour.valid ? ToWxColour(view.closed_profit_colour)
                                                                 : funds_grid_->GetDefaultCellTextColour());
  FitFundsColumns();
  funds_grid_->ForceRefresh();
}

void SpVarnelMainFrame::ApplyPositions(const std::vector<SpPositionRow>& rows) {
  // A rebuild deletes every row and with it the user's selection, so an unchanged push is ignored.
  if (position_columns_built_ && PositionRowsEqual(rows, positions_)) return;
  positions_ = rows;
  RefreshPositionList();
}

// Writes one position row. With full set it inserts the row and fills columns 0 to 4; otherwise
// the row must already exist and only columns 5 to 7, refreshed with the quote, are rewritten. The
// list index must equal the index in positions_, because RefreshPositionQuotes pairs them by
// number. A product without a quote is built with a null pointer.
void SpVarnelMainFrame::WritePositionRow(long index, const SpPositionRow& row, bool full) {
  auto* list = ListOf(positions_list_);
  const auto it = displayed_quotes_.find(row.prod_code);
  const SpPositionRowView view = BuildPositionRow(row, it == displayed_quotes_.end() ? nullptr : &it->second);
  if (full) {
    list->InsertItem(index, U(view.texts[0]));
    for (int c = 1; c < 5; ++c) list->SetItem(index, c, U(view.texts[c]));
  }
  for (int c = 5; c < 8; ++c) list->SetItem(index, c, U(view.texts[c]));
  SetCell(list, index, 1, view.side_colour);
  SetCell(list, index, 7, view.profit_colour);
}

void SpVarnelMainFrame::RefreshPositionList() {
  auto* list = ListOf(positions_list_);
  EnsureSpPositionColumns(list);
  position_columns_built_ = true;
  list->Freeze();
  list->DeleteAllItems();
  // Colours are set by row and column. Without this, a new row whose colour is invalid could show
  // the one left by the row that stood there before.
  list->ClearCellColours();
  for (size_t i = 0; i < positions_.size(); ++i) WritePositionRow(static_cast<long>(i), positions_[i], true);
  FitPositionColumns();
  list->Thaw();
}

// Updates rows in place, keeping selection and scroll position. A null symbol means all rows;
// otherwise only rows of that product are rewritten.
void SpVarnelMainFrame::RefreshPositionQuotes(const std::string* symbol) {
  auto* list = ListOf(positions_list_);
  if (!position_columns_built_ || list->GetItemCount() == 0) return;
  for (size_t i = 0; i < positions_.size() && static_cast<long>(i) < list->GetItemCount(); ++i) {
    if (symbol != nullptr && positions_[i].prod_code != *symbol) continue;
    WritePositionRow(static_cast<long>(i), positions_[i], false);
  }
  FitPositionColumns();
}

// Any thread: the first quote of a burst starts the one-shot timer on the GUI thread.
// A quote equal to the last one of its symbol changes nothing on screen: the
// broker repeats unchanged prices, and an idle window must not wake for them.
void SpVarnelMainFrame::SetPendingQuote(const SpQuoteSnap& quote) {
  {
    std::lock_guard<std::mutex> lock(pending_quote_mutex_);
    auto [it, added] = pending_quotes_.try_emplace(quote.symbol, quote);
    if (!added) {
      if (it->second == quote) return;
      it->second = quote;
    }
    // One wake-up serves the whole burst. If three different prices for one symbol arrive within
    // the 100 ms, the map ends with one entry holding the last, and only the first call gets past
    // this line.
    if (quotes_waiting_) return;
    quotes_waiting_ = true;
  }
  // Queued after the lock is released, and through CallAfter because the timer may only be handled
  // on the GUI thread.
  CallAfter([this] {
    if (!quote_timer_.IsRunning()) quote_timer_.StartOnce(100);
  });
}

void SpVarnelMainFrame::OnQuoteTimer() {
  // quotes_waiting_ stays set on this path, so quotes keep collecting without waking the window
  // until OnEngineReady starts the timer again.
  if (!engine_ready_.load()) return;
  {
    std::lock_guard<std::mutex> lock(pending_quote_mutex_);
    // Cleared under the same lock as the copy: a quote that arrives afterwards finds the flag down
    // and schedules its own redraw, so none is left behind.
    quotes_waiting_ = false;
    // The pending map is copied, not emptied. SetPendingQuote needs the last value to recognise
    // repeats, and CloseAllPositions reads prices from it.
    for (const auto& [symbol, quote] : pending_quotes_) displayed_quotes_[symbol] = quote;
  }
  auto* list = ListOf(positions_list_);
  if (position_columns_built_ && list->GetItemCount() > 0) {
    list->Freeze();
    RefreshPositionQuotes(nullptr);
    list->Thaw();
  }
}

// Order and trade pages share this loop and differ only in the build function, which must return
// at least one text because the first one creates the row.
void SpVarnelMainFrame::FillRows(GatewayReportListCtrl* list, const std::vector<stStrategyOrder>& orders,
                                 SpListRowView (*build)(const stStrategyOrder&)) {
  quorvel::gateway::ClearReportRows(list);
  for (const auto& order : orders) {
    const SpListRowView view = build(order);
    const long row = list->InsertItem(list->GetItemCount(), U(view.texts[0]));
    for (size_t c = 1; c < view.texts.size(); ++c) list->SetItem(row, static_cast<int>(c), U(view.texts[c]));
    SetCell(list, row, view.side_column, view.side_colour);
  }
}

void SpVarnelMainFrame::RefreshOrderLists() {
  GatewayReportListCtrl* lists[] = {ListOf(all_orders_list_), ListOf(working_orders_list_),
                                    ListOf(trades_list_), ListOf(closed_trades_list_)};
  if (!order_columns_built_) {
    EnsureSpStrategyOrderColumns(lists[0]);
    EnsureSpStrategyOrderColumns(lists[1]);
    EnsureSpTradeColumns(lists[2]);
    EnsureSpTradeColumns(lists[3]);
    order_columns_built_ = true;
  }
  const SpOrderViews views = BuildOrderViews(orders_.working, orders_.finished, order_filter_);
  // All four lists are frozen together so that the pages repaint once with the finished content
  // instead of row by row.
  for (auto* list : lists) list->Freeze();
  FillRows(lists[0], views.all, BuildOrderRow);
  FillRows(lists[1], views.working, BuildOrderRow);
  FillRows(lists[2], views.trades, BuildTradeRow);  // both trade pages show the same rows
  FillRows(lists[3], views.trades, BuildTradeRow);
  for (auto* list : lists) list->Thaw();
}

void SpVarnelMainFrame::OnQueryAccount() {
  ApplyAccountFunds(SnapshotSpFunds());
  // Replaced before the rows are rebuilt, since WritePositionRow looks up its quotes in this map.
  displayed_quotes_ = SnapshotSpQuotes();
  auto rows = SnapshotSpPositions();
  if (!position_columns_built_ || !PositionRowsEqual(rows, positions_)) {
    positions_ = std::move(rows);
    RefreshPositionList();
  }
  AppendLogLine(
      U("[提示] 资金表由 SP AccountInfo / AccBal 推送更新；持仓由 AccountPosition 推送；行情由 "
        "SubscribePrice / ApiPriceUpdate 更新；已刷新当前缓存。"));
}

// Plans, asks, then submits. The plan is built once before the question, so what the user confirms
// is exactly what is sent, even if positions or quotes change while the dialog is open.
void SpVarnelMainFrame::CloseAllPositions() {
  if (!engine_ready_.load()) {
    hooks_.message(this, U("全平"), U("网关未运行，请先启动香港期货网关。"));
    return;
  }
  // Returns a copy made under the lock, as the quote thread may change the entry as soon as the
  // lock is released.
  auto pending = [this](const std::string& symbol) -> std::optional<SpQuoteSnap> {
    std::lock_guard<std::mutex> lock(pending_quote_mutex_);
    const auto it = pending_quotes_.find(symbol);
    if (it == pending_quotes_.end()) return std::nullopt;
    return it->second;
  };
  const CloseAllPlan plan = PlanCloseAll(positions_, displayed_quotes_, pending,
                                         hooks_.current_account ? hooks_.current_account() : "");
  for (const auto& line : plan.log_lines) AppendLogLine(U(line));
  if (plan.items.empty()) {
    hooks_.message(this, U("全平"), U("当前没有可平仓的持仓。"));
    return;
  }
  if (!hooks_.ask(this, U("确认全部平仓"), U(CloseAllQuestion(plan.items)))) return;
  const CloseAllResult result = SubmitCloseAll(plan.items, hooks_.submit_close);
  for (const auto& line : result.log_lines) AppendLogLine(U(line));
  // The dialog appears only when nothing at all was submitted; if some orders failed and others
  // went through, the log lines are the only report.
  if (result.submitted == 0)
    hooks_.message(this, U("全平失败"), U("未能提交任何平仓委托，请检查 SP 登录与行情。"));
}

// ---- engine run

bool SpVarnelMainFrame::StartEngineThread() {
  if (config_path_.empty()) return false;
  if (stopping_.load()) {
    AppendLogLine(U("[sp-varnel] 正在停止中，请稍候再启动。"));
    return false;
  }
  // Assigning to a std::thread that is still joinable terminates the process, so a finished
  // earlier run is joined first. This also asks a live engine to stop, so call StartEngineThread
  // only when none is running.
  EnsureEngineThreadJoined();
  if (running_.exchange(true)) return false;
  // The join above may have left the stop request set and marked the run as joined. All per-run
  // flags are reset before the thread exists, because it reads them from its first moment.
  stop_requested_ = false;
  stopped_notice_ = false;
  joined_ = false;
  // Each run gets its own condition variable, shared with the engine thread, so it stays valid
  // there after OnGatewayStopped drops the frame's reference.
  stop_signal_ = std::make_shared<std::condition_variable>();
  engine_ready_ = false;
  // The engine thread moves the working folder; a relative path must still name the same file.
  std::string path = config_path_;
  {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::u8path(path), ec);
    if (!ec) path = absolute.string();
  }
  engine_thread_ = std::thread([this, path, signal = stop_signal_] { RunEngineThread(path, signal); });
  SetStatusTexts("启动中", "启动中", "SP", GatewayDarkTheme::FallColour());
  LoadStatusInfo();
  return true;
}

void SpVarnelMainFrame::RunEngineThread(std::string config_path,
                                        std::shared_ptr<std::condition_variable> stop_signal) {
  // An exception that leaves a thread function would terminate the process, so everything is
  // caught and logged, and the run then ends like any other.
  try {
    if (hooks_.change_working_folder) fs::current_path(fs::u8path(ExeFolder()));
    SpDorvanRunOptions options;
    options.config_path = config_path;
    static char program[] = "sp-varnel";
    // Static storage keeps the argument array valid beyond this call, and the closing null follows
    // the usual argv convention.
    static char* argv[] = {program, nullptr};
    options.argc = 1;
    options.argv = argv;
    options.host_window = this;  // a host: the runner installs no Ctrl+C handler
    options.shutdown_cv = std::move(stop_signal);
    options.investor_id = investor_id_;
    // The engine gets pointers to the frame's own flags, so the frame may not be destroyed before
    // this thread is joined.
    options.engine_ready = &engine_ready_;
    options.stop_requested = &stop_requested_;
    hooks_.run(options);
  } catch (const std::exception& e) {
    spdlog::error("sp-varnel 引擎线程异常: {}", e.what());
  } catch (...) {
    spdlog::error("sp-varnel 引擎线程未知异常");
  }
  // Queued while the thread is still finishing; the handler joins it, so the write below is
  // complete before OnGatewayStopped runs.
  CallAfter([this] { OnEngineThreadEnded(); });
  running_ = false;
}

void SpVarnelMainFrame::PollStrategyOrders() {
  std::vector<stStrategyOrder> last_working;
  std::vector<stStrategyOrder> last_finished;
  bool announced = false;
  int router_shown = 0;
  while (true) {
    // The half-second pause is cut into five steps so that StopOrderPoller waits about 100 ms
    // instead of the full pause.
    for (int i = 0; i < 5; ++i) {
      if (!poller_running_.load()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!poller_running_.load()) return;
    if (!engine_ready_.load()) {
      // Forgetting both values makes the next engine run announce itself again. The last order
      // lists are kept, so unchanged orders are not published a second time after a restart.
      announced = false;
      router_shown = 0;
      continue;
    }
    // The strip says connected only once the trading centre accepted the login.
    const int router = hooks_.router_login ? hooks_.router_login() : 1;
    // Only changes are published. Login states 1, 0, 0, 1 give ready, down, nothing, ready. A
    // first state of 0 publishes nothing, since router_shown starts at 0, and the strip keeps its
    // starting text.
    if (router != 1 && router != router_shown) {
      bus_->Publish(hkgw::stSpVarnelRouterDown{router});
      announced = false;
    }
    router_shown = router;
    if (!announced && router == 1) {
      bus_->Publish(hkgw::stSpVarnelEngineReady{});
      announced = true;
    }
    std::vector<stStrategyOrder> orders;
    CStrategyCenter::Instance()->SnapshotOrders(orders);  // bounded: given up after 2 s
    SpOrderLists lists = SplitOrders(orders);
    // Equal lists are skipped, as each publication rebuilds all four pages.
    if (OrderListsEqual(lists.working, last_working) && OrderListsEqual(lists.finished, last_finished))
      continue;
    last_working = lists.working;
    last_finished = lists.finished;
    bus_->Publish(
        hkgw::stHkFuturesStrategyOrdersPayload{std::move(lists.working), std::move(lists.finished)});
  }
}

void SpVarnelMainFrame::StopGateway() {
  // A thread that ended by itself has running_ false but is still joinable, and it needs the same
  // cleanup.
  if (!running_.load() && !engine_thread_.joinable()) return;
  if (stopping_.exchange(true)) return;
  stop_requested_ = true;
  ShowStoppingStatus();
  AppendLogLine(U("[sp-varnel] 正在停止网关，请稍候…"));
  if (stop_signal_) stop_signal_->notify_all();
  // The engine may take a while to finish, so the join happens off the GUI thread. stopping_ stays
  // set until OnGatewayStopped clears it, which blocks a new start and a second stop meanwhile.
  StartDetached([this] { EnsureEngineThreadJoined(); });
}

void SpVarnelMainFrame::StartDetached(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> lock(detached_->mutex);
    // Counted before the thread is created, so a wait that begins right after this call already
    // includes it.
    ++detached_->count;
  }
  // The thread holds the counter's state, so it may finish after the frame.
  std::thread([state = detached_, body = std::move(body)] {
    body();
    std::lock_guard<std::mutex> lock(state->mutex);
    --state->count;
    state->cv.notify_all();
  }).detach();
}

// Blocks until at most the given number of detached threads is left. The destructor passes 0. The
// shutdown thread passes 1 because it is counted itself: with a stop thread also active the count
// is 2, and it waits until that one has left.
void SpVarnelMainFrame::WaitForDetachedThreads(int allowed) {
  std::unique_lock<std::mutex> lock(detached_->mutex);
  detached_->cv.wait(lock, [&] { return detached_->count <= allowed; });
}

void SpVarnelMainFrame::EnsureEngineThreadJoined() {
  // The stop thread, the shutdown thread and the GUI thread can all arrive here. The mutex lets
  // one of them join while the others wait and then find joined_ set, since a std::thread can be
  // joined only once.
  std::lock_guard<std::mutex> lock(engine_mutex_);
  if (joined_.load()) return;
  stop_requested_ = true;
  if (stop_signal_) stop_signal_->notify_all();
  if (engine_thread_.joinable()) {
    // A thread cannot wait for its own end, so a call from the engine thread fails with an
    // exception instead of hanging.
    if (engine_thread_.get_id() == std::this_thread::get_id()) {
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    engine_thread_.join();
  }
  joined_ = true;
  // OnGatewayStopped changes widgets, so other threads queue it. On the GUI thread it runs
  // directly with engine_mutex_ still held, so it must not call back into this method.
  if (wxThread::IsMain()) {
    OnGatewayStopped();
  } else {
    CallAfter([this] { OnGatewayStopped(); });
  }
}

void SpVarnelMainFrame::OnEngineThreadEnded() {
  // During a shutdown the helper thread does the joining, so nothing is left to do here.
  if (shutting_down_ || remote_stop_.load()) return;
  // An engine that ended because of an outside stop takes the whole window with it; one that ended
  // for another reason only ends the run, and the user can start again.
  if (hosted_ && StopRequestedFromOutside()) {
    OnRemoteStop();
  } else {
    EnsureEngineThreadJoined();
  }
}

bool SpVarnelMainFrame::StopRequestedFromOutside() const {
  return hooks_.remote_stop_requested && hooks_.remote_stop_requested();
}

void SpVarnelMainFrame::OnGatewayStopped() {
  // Lets the cleanup happen once per run, however many paths report the end; StartEngineThread
  // arms it again.
  if (stopped_notice_.exchange(true)) return;
  running_ = false;
  engine_ready_ = false;
  stop_requested_ = false;
  stopping_ = false;
  stop_signal_.reset();
  quote_timer_.Stop();
  {
    std::lock_guard<std::mutex> lock(pending_quote_mutex_);
    // Prices of the ended run must not be offered to a later close-all as pending quotes. Lowering
    // the flag lets the first quote of the next run start the timer again.
    pending_quotes_.clear();
    quotes_waiting_ = false;
  }
  SetStatusTexts("未连接", "未连接", "0", GatewayDarkTheme::MutedTextColour());
  close_all_button_->Disable();
  AppendLogLine(U("[sp-varnel] 网关已停止。"));
}

void SpVarnelMainFrame::OnShutdownSignal() {
  if (shutting_down_ || remote_stop_.load()) return;
  // A process signal is checked first and applies to every window, while the outside request
  // counts only for a hosted one.
  if (StopSignalArrived() != 0) {
    remote_stop_ = true;
    BeginAsyncShutdown();
  } else if (hosted_ && StopRequestedFromOutside()) {
    OnRemoteStop();
  }
}

void SpVarnelMainFrame::StopOrderPoller() {
  // The exchange picks a single caller to do the join. A second caller returns at once, even if
  // the first is still waiting.
  if (poller_running_.exchange(false) && poller_thread_.joinable()) {
    if (poller_thread_.get_id() == std::this_thread::get_id()) {
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    poller_thread_.join();
  }
}

// Call on the GUI thread. It quiets the window at once and leaves the slow joins to a detached
// thread, so the window can still repaint and queued events still run.
void SpVarnelMainFrame::BeginAsyncShutdown() {
  if (shutting_down_) return;
  shutting_down_ = true;
  watcher_.Stop();
  quote_timer_.Stop();
  FlushLogBuffer();
  Disable();
  AppendLogLine(U("[sp-varnel] 正在关闭，请稍候…"));
  StartDetached([this] {
    StopOrderPoller();
    EnsureEngineThreadJoined();
    // Reported only after the engine has ended; the destructor calls it too.
    ReportProcessExited();
    // A stop thread still inside the engine join keeps the frame alive.
    WaitForDetachedThreads(1);
    // CallAfter keeps the order of the queue, so an OnGatewayStopped queued by the join runs while
    // the frame still exists. The check inside prevents a second Destroy on a frame that is
    // already scheduled for deletion.
    CallAfter([this] {
      if (!wxTheApp || !wxTheApp->IsScheduledForDestruction(this)) Destroy();
    });
  });
}

// ---- commands

void SpVarnelMainFrame::OnMenuCommand(int id) {
  switch (id) {
    case kIdExit:
      OnExit();
      break;
    case kIdAbout:
      OnAbout();
      break;
    case kIdStart:
      OnStart();
      break;
    case kIdStop:
      OnStop();
      break;
    case kIdSettings:
      OnSettings();
      break;
    case kIdToggleLog:
      // This command is left to the base class, since the override would otherwise swallow it.
      SpVarnelFrameBase::OnMenuCommand(id);
      break;
    default:
      break;
  }
}

void SpVarnelMainFrame::OnStart() {
  if (!running_.load() && !stopping_.load()) {
    if (config_missing_) {
      AppendLogLine(U("[sp-varnel] 配置文件不存在或无法读取: " + launch_.config_path + "；未启动"));
      return;
    }
    // Resolved again on each start while the path is empty, so a file put in place after launch is
    // found without restarting the program.
    if (config_path_.empty()) config_path_ = ResolveConfigPath();
    UpdateTitle();
    StartEngineThread();
  } else if (stopping_.load()) {
    AppendLogLine(U("[sp-varnel] 正在停止中，请稍候再启动。"));
  }
}

void SpVarnelMainFrame::OnStop() {
  if (running_.load() || engine_thread_.joinable()) {
    StopGateway();
  } else {
    AppendLogLine(U("[sp-varnel] 网关未在运行。"));
  }
}

void SpVarnelMainFrame::OnSettings() {
  // A path resolved here is only offered to the dialog; config_path_ changes when the user saves.
  const std::string path = config_path_.empty() ? ResolveConfigPath() : config_path_;
  if (!hooks_.settings) return;
  const std::optional<std::string> saved = hooks_.settings(this, path);
  if (!saved) return;
  if (!saved->empty()) {
    config_path_ = *saved;
    // A path given on the command line belongs to this launch, so a change made under it is not
    // remembered for later starts. A running engine keeps the path it was started with.
    if (!launch_.config_given && hooks_.store_config_path) hooks_.store_config_path(config_path_);
  }
  UpdateTitle();
  LoadStatusInfo();
  AppendLogLine(U("[配置] 已保存分页设置至 YAML 并写入 hkfuturesgw.db；停止网关后重新启动以载入。"));
}

void SpVarnelMainFrame::OnAbout() {
  hooks_.message(this, U("关于"),
                 U("Tavrino — 香港期货交易网关（sp-varnel）\n\n图形化托管 sp-dorvan 业务逻辑（SP API / "
                   "交易中心 / 行情）。\n"
                   "界面布局与 ZodirOzazodu、ctp-varnel 一致。"));
}

void SpVarnelMainFrame::OnExit() {
  // Goes through the close handler, so the menu asks the same question and uses the same delayed
  // shutdown as the window's close button.
  Close(false);
}

void SpVarnelMainFrame::OnRemoteStop() {
  // Both the watcher and the end of the engine thread can bring the same request here; the
  // exchange lets only the first act on it.
  if (remote_stop_.exchange(true)) return;
  AppendLogLine(U("[sp-varnel] 收到远程停止指令，正在退出进程…"));
  BeginAsyncShutdown();
}

void SpVarnelMainFrame::ReportProcessExited() {
  // The shutdown thread and then the destructor both call this, so exit_reported_ is handed over
  // to carry the state between the two calls.
  ReportGatewayProcessExited(exit_reported_, hosted_, config_path_, investor_id_, "sp",
                             "[sp-varnel] 无法上报进程退出：无效的 investor_id", hooks_.report_exit);
}

}  // namespace quorvel::gateway::sp
