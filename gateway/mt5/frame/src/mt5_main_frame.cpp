/*
 * Runs the gateway window: button presses become commands to the trade channel, and what comes
 * back on the event bus updates the model, lists, labels and log. Construct wires controls and
 * subscriptions before it starts the channel, so early events find their handlers. channelRunning_
 * and tradeAllowed_ gate the orders and closes. Shutdown can begin from the window, the menu, a
 * stop signal or a remote stop, and closing_ keeps it from starting twice. The Python check runs
 * on a worker thread and returns its result through the mailbox.
 */
#include "quorvel/gateway/mt5/mt5_main_frame.h"

#include <spdlog/spdlog.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "quorvel/gateway/frame_steps/exit_report.h"
#include "quorvel/gateway/mt5/mt5_dialogs.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_settings_dialog.h"
#include "quorvel/gateway/mt5/mt5_settings_file.h"
#include "quorvel/gateway/mt5/mt5_varnel_app.h"
#include "quorvel/gateway/mt5/python_env.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/log_feed.h"
#include "quorvel/gateway/widgets/log_sink.h"
#include "quorvel/gateway/widgets/report_list.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::mt5 {
namespace {

using Theme = GatewayDarkTheme;

const wxColour ConnectedColour(0x36, 0xBA, 0x5A);
const wxColour IdleColour(0x8C, 0x8C, 0x91);

// Shown wherever trading is refused because tradeAllowed_ is false, and when an order comes back
// with a trade-disabled error.
constexpr const char* AlgoTradingHelpText =
    "MT5 终端未开启「算法交易 / Algo Trading」。\n\n请打开 MetaTrader "
    "5，点击工具栏上的「算法交易」按钮（启用后通常"
    "显示为绿色），然后再下单或平仓。\n\n也可在：工具 → 选项 → 专家顾问 中勾选「允许算法交易」。";

// Output is limited to 1023 bytes plus the ending null, and longer text is cut. Strings must be
// passed as c_str(), since the arguments go straight to snprintf.
std::string Printf(const char* format, auto... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Gives the text of column 0, the ticket, for the first selected row. A null list or no selection
// gives an empty string, which callers treat as nothing chosen.
std::string GetSelectedRowKey(GatewayReportList* list) {
  if (list == nullptr) return {};
  GatewayReportListCtrl* ctrl = list->GetListCtrl();
  const long row = ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return {};
  return ctrl->GetItemText(row, 0).utf8_string();
}

// A direction that is neither buy-like nor sell-like leaves the cell in its default colour.
void ColourSideCell(GatewayReportListCtrl* list, int row, int column, const std::string& direction) {
  if (IsBuyLike(direction)) {
    list->SetCellColour(row, column, Theme::RiseColour());
  } else if (IsSellLike(direction)) {
    list->SetCellColour(row, column, Theme::FallColour());
  }
}

// Needs at least one cell, because the first one creates the row. The row goes to the end, which
// is why callers can colour it afterwards at GetItemCount() - 1.
void AppendRow(GatewayReportListCtrl* list, const std::vector<std::string>& cells) {
  const long row = list->InsertItem(list->GetItemCount(), U(cells[0]));
  for (size_t column = 1; column < cells.size(); ++column)
    list->SetItem(row, static_cast<int>(column), U(cells[column]));
}

void InsertOrderRow(GatewayReportListCtrl* list, const OrderRow& order) {
  AppendRow(list, OrderCells(order));
  ColourSideCell(list, list->GetItemCount() - 1, 3, order.direction);
}

// Raises a narrow column to 170 but keeps a wider one, so a width the user has dragged out
// survives a refill.
void WidenTimeColumn(GatewayReportListCtrl* list, int column) {
  if (list->GetColumnCount() > column && list->GetColumnWidth(column) < 170)
    list->SetColumnWidth(column, 170);
}

}  // namespace

Mt5VarnelMainFrame::Mt5VarnelMainFrame()
    : Mt5VarnelFrameBase(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1430, 800),
                         wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      eventBus_(this) {
  Mt5FrameOptions options;
  // Another kind of application object, or none, fails the cast and leaves the default options in
  // place.
  if (auto* app = dynamic_cast<Mt5VarnelApp*>(wxTheApp)) {
    options.investor_id = app->investorId();
    options.has_config = app->hasConfig();
    options.config_path = app->configPath();
  }
  Construct(options);
}

Mt5VarnelMainFrame::Mt5VarnelMainFrame(const Mt5FrameOptions& options)
    : Mt5VarnelFrameBase(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1430, 800),
                         wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
      eventBus_(this) {
  Construct(options);
}

// The order matters. The channel must exist before controls that call it are bound, the log feed
// must be up before AppendLog or the text is dropped, and the account grid must be filled before
// UpdateTitle reads a cell from it.
void Mt5VarnelMainFrame::Construct(const Mt5FrameOptions& options) {
  SetTitle(U("MT5外汇交易网关"));
  channel_ = std::make_unique<Mt5TradeChannel>(options.channel);
  stopSignal_ = std::make_shared<std::condition_variable>();
  BindControls();
  InitAccountGrid();
  RegisterEventBusSubscriptions();
  if (m_logText != nullptr) {
    logFeed_ = StartLogFeed(nullptr, "mt5-ui");
    uiLogger_ = spdlog::default_logger();
    uiLogger_->set_level(spdlog::level::info);
  }
  investorId_ = options.investor_id;
  // A given config or an investor id of 0 or more makes the window hosted, which changes how it
  // closes and whether a remote stop applies to it.
  hosted_ = options.has_config || options.investor_id >= 0;
  if (options.has_config) configPath_ = options.config_path;
  // The path from the options wins; the search runs when that gave nothing.
  if (configPath_.empty()) configPath_ = LocateConfigFile();
  UpdateTitle();
  // Disables the trade buttons for now, as the channel is not running yet; StartChannel enables
  // them on success.
  UpdateTradeButtons();
  if (!configPath_.empty()) {
    StartChannel();
  } else {
    AppendLog(U("[mt5] 未找到配置文件，请先打开设置"));
  }
  // A stop signal ends any window; a remote stop only a hosted one.
  watcher_.Start(
      stopSignal_, [this] { CallAfter([this] { OnRemoteStop(); }); },
      hosted_ ? std::function<bool()>(RemoteStopArrived) : [] { return false; });
  if (hosted_) AppendLog(U("[mt5] 已启用托管退出监视（等待 selvane 停止指令）"));
}

// Runs after either way of closing, so several steps may already be done: StopChannel returns at
// once when the channel is stopped. The child controls still exist here, since the wx base class
// deletes them later, so StopChannel can set its labels.
Mt5VarnelMainFrame::~Mt5VarnelMainFrame() {
  *alive_ = false;
  // From here on a result from the Python worker is dropped instead of reaching a window that is
  // going away.
  mailbox_->Close();
  ReportProcessExited();
  watcher_.Stop();
  StopChannel();
  if (logFeed_) logFeed_->Flush();
  uiLogger_.reset();
  // The channel was given a pointer to the event bus when started, so it goes while the bus and
  // the subscriptions still exist.
  channel_.reset();
  subscriptions_.clear();
}

void Mt5VarnelMainFrame::BindControls() {
  Bind(wxEVT_CLOSE_WINDOW, &Mt5VarnelMainFrame::OnClose, this);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnMenuCommand(kIdExit); }, kIdExit);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnMenuCommand(kIdAbout); }, kIdAbout);
  m_queryButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Without this check a query could reach a channel that was never started or has been stopped.
    if (channelRunning_) channel_->RefreshSnapshot();
  });
  m_buyButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlaceOrder(true); });
  m_sellButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlaceOrder(false); });
  m_closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClosePosition(); });
  m_closeButton->SetToolTip(U("平仓当前选中的持仓单"));
  m_closeAllButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseAllPositions(); });
  m_closeAllButton->SetToolTip(U("一键平掉全部持仓"));
  for (wxButton* button : {m_cancelButton, m_pendingCancelButton}) {
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelOrder(); });
  }
  for (wxButton* button : {m_cancelAllButton, m_pendingCancelAllButton}) {
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelAllOrders(); });
  }
  m_positionList->GetListCtrl()->Bind(wxEVT_LIST_ITEM_SELECTED, &Mt5VarnelMainFrame::OnPositionSelected,
                                      this);
  m_allOrdersList->GetListCtrl()->Bind(wxEVT_LIST_ITEM_SELECTED, &Mt5VarnelMainFrame::OnOrderSelected, this);
  m_pendingList->GetListCtrl()->Bind(wxEVT_LIST_ITEM_SELECTED, &Mt5VarnelMainFrame::OnOrderSelected, this);
  // The option bars send their choices to this window.
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
    // The sender tells the bars apart. A new order filter refills the lists at once from the
    // orders already held, without waiting for a snapshot. Other bars need nothing here.
    if (event.GetEventObject() == m_orderFilterBar) {
      model_.ForceOrderRefill();
      RefreshReportLists();
    } else if (event.GetEventObject() == m_priceTypeBar) {
      UpdateTradeButtons();
    }
    // Lets further handlers for the same event run as well.
    event.Skip();
  });
}

// The returned subscriptions are kept in subscriptions_ for the life of the window and cleared in
// the destructor. The handlers capture this, so they must not outlive it.
void Mt5VarnelMainFrame::RegisterEventBusSubscriptions() {
  subscriptions_.push_back(eventBus_.Subscribe<mt5gw::stMt5LiveSnapshotPayload>(
      [this](const mt5gw::stMt5LiveSnapshotPayload& payload) { ApplySnapshot(payload.json); }));
  subscriptions_.push_back(eventBus_.Subscribe<mt5gw::stMt5GatewayLogLine>(
      [this](const mt5gw::stMt5GatewayLogLine& line) { AppendLog(U(line.text)); }));
  subscriptions_.push_back(eventBus_.Subscribe<mt5gw::stMt5OrderStatusPayload>(
      [this](const mt5gw::stMt5OrderStatusPayload& status) { OnOrderStatus(status); }));
  subscriptions_.push_back(eventBus_.Subscribe<mt5gw::stMt5TickPayload>(
      [this](const mt5gw::stMt5TickPayload& tick) { OnTick(tick); }));
  subscriptions_.push_back(eventBus_.Subscribe<mt5gw::stMt5BridgeStatusPayload>(
      [this](const mt5gw::stMt5BridgeStatusPayload& status) { OnBridgeStatus(status); }));
  subscriptions_.push_back(
      eventBus_.Subscribe<mt5gw::stMt5RouterStatusPayload>([this](const mt5gw::stMt5RouterStatusPayload& s) {
        // A router answer that arrives after StopChannel is ignored, so it can't overwrite the
        // disconnected text.
        if (channelRunning_) SetStateLabel(m_routerState, s.logged_in ? "已连接" : "认证失败", s.logged_in);
      }));
}

// Text is dropped while there is no log view or feed, so this does nothing before Construct has
// started the feed.
void Mt5VarnelMainFrame::AppendLog(const wxString& text) {
  if (m_logText == nullptr || !logFeed_) return;
  // Through the feed, so these lines keep their order with the logger's.
  wxCommandEvent event(EVT_GATEWAY_LOG, 0);
  event.SetString(text + "\n");
  event.SetInt(0);
  logFeed_->OnLogEvent(event);
  // Read once per process, at the first line logged; changing the variable later has no effect.
  static const bool echo = std::getenv("QUORVEL_GATEWAY_LOG_STDOUT") != nullptr;
  if (echo) {
    std::printf("%s\n", text.utf8_str().data());
    std::fflush(stdout);
  }
}

wxString Mt5VarnelMainFrame::LogText() {
  // Flushing first moves waiting lines into the view, so the text returned includes them.
  if (logFeed_) logFeed_->Flush();
  return m_logText != nullptr ? m_logText->GetText() : wxString();
}

void Mt5VarnelMainFrame::OnMenuCommand(int id) {
  switch (id) {
    case kIdExit:
      // Forces the close, so OnClose can't veto it and takes the direct path even in a hosted
      // window.
      Close(true);
      break;
    case kIdAbout:
      ShowAbout();
      break;
    case kIdStart:
      OnStartChannel();
      break;
    case kIdStop:
      StopChannel();
      break;
    case kIdSettings:
      OpenSettings();
      break;
    case kIdInstallPython:
      CheckPythonEnvironment();
      break;
    default:
      // Ids not handled here, such as those of the view menu, go on to the base frame.
      Mt5VarnelFrameBase::OnMenuCommand(id);
      break;
  }
}

// Row 0 holds the captions and row 1 the values, which show a dash until the first account
// snapshot.
void Mt5VarnelMainFrame::InitAccountGrid() {
  if (m_accountGrid == nullptr) return;
  const auto& captions = AccountCaptions();
  const auto& widths = AccountColumnWidths();
  for (int column = 0; column < kAccountColumns; ++column) {
    m_accountGrid->SetCellValue(0, column, U(captions[column]));
    m_accountGrid->SetCellValue(1, column, "-");
    m_accountGrid->SetColSize(column, widths[column]);
  }
}

void Mt5VarnelMainFrame::SetStateLabel(wxStaticText* label, const std::string& text, bool connected) {
  ShowStatus(label, U(text), connected ? ConnectedColour : IdleColour);
}

// Hands the JSON to the model and redraws what it reports as changed. The account part comes
// before the error check, so account data that was read still shows when the error is set; the
// lists then keep their old rows.
void Mt5VarnelMainFrame::ApplySnapshot(const std::string& json) {
  const SnapshotChanges changes = model_.Apply(json, CurrentOrderFilter());
  if (changes.account) {
    if (changes.trade_allowed) tradeAllowed_ = *changes.trade_allowed;
    if (m_accountGrid != nullptr) {
      for (int column = 0; column < kAccountColumns; ++column) {
        m_accountGrid->SetCellValue(1, column, U(changes.account_cells[column]));
      }
      WidenGridColumnsToText(m_accountGrid);
    }
    // Has to follow the cell updates, because the title takes the account from the grid and not
    // from the snapshot.
    UpdateTitle();
  }
  if (!changes.error.empty()) {
    AppendLog(U(Printf("[mt5] 快照解析失败: %s", changes.error.c_str())));
    return;
  }
  if (changes.trade_allowed) tradeAllowed_ = *changes.trade_allowed;
  if (channelRunning_) SetStateLabel(m_messageState, ConnectedLabel(tradeAllowed_), tradeAllowed_);
  RenderPositions(changes.positions_structure);
  if (changes.orders) RefreshReportLists();
  if (changes.deals) RefreshDealList();
}

// Has a quick path and a full one. When the rows still show the same tickets in the same order,
// the cells are rewritten in place, which keeps the user's selection and scroll position.
// Otherwise the list is cleared and filled again.
void Mt5VarnelMainFrame::RenderPositions(bool structure_changed) {
  GatewayReportListCtrl* list = m_positionList->GetListCtrl();
  const auto& positions = model_.positions();
  if (!structure_changed && list->GetItemCount() == static_cast<int>(positions.size())) {
    bool same = true;
    for (size_t row = 0; row < positions.size() && same; ++row) {
      // Compares tickets row by row, since an equal count isn't enough: one position closed and
      // another opened leaves the count the same.
      same = list->GetItemText(static_cast<long>(row), 0).utf8_string() == positions[row].ticket;
    }
    if (same) {
      for (size_t row = 0; row < positions.size(); ++row) {
        const auto cells = PositionCells(positions[row]);
        // Columns 0 to 2 are ticket, symbol and side, which stay as they are on this path.
        for (int column = 3; column <= 9; ++column)
          list->SetItem(static_cast<long>(row), column, U(cells[column]));
      }
      return;
    }
  }
  // Freezing stops the list from painting between the clear and the last row, which would flicker.
  list->Freeze();
  ClearReportRows(list);
  for (const auto& position : positions) {
    AppendRow(list, PositionCells(position));
    ColourSideCell(list, list->GetItemCount() - 1, 2, position.direction);
  }
  list->Thaw();
}

// Updates the rows of one symbol after a tick, or of all symbols when the name is empty. Rows are
// found by ticket instead of by index, so a row without a matching position is skipped.
void Mt5VarnelMainFrame::RefreshPositionPrices(const std::string& symbol) {
  GatewayReportListCtrl* list = m_positionList->GetListCtrl();
  std::map<std::string, const PositionRow*> by_ticket;
  // These pointers go into the model's own list, so they hold only while that list isn't changed,
  // as is the case within this method.
  for (const auto& position : model_.positions()) by_ticket[position.ticket] = &position;
  for (long row = 0; row < list->GetItemCount(); ++row) {
    auto it = by_ticket.find(list->GetItemText(row, 0).utf8_string());
    if (it == by_ticket.end() || (!symbol.empty() && it->second->symbol != symbol)) continue;
    list->SetItem(row, 5, U(FormatFixed(it->second->priceCurrent, 5)));
    list->SetItem(row, 8, U(FormatFixed(it->second->profit, 2)));
    list->SetItem(row, 9, U(FormatFixed(it->second->swap, 2)));
  }
}

void Mt5VarnelMainFrame::RefreshReportLists() {
  GatewayReportListCtrl* all = m_allOrdersList->GetListCtrl();
  GatewayReportListCtrl* pending = m_pendingList->GetListCtrl();
  WidenTimeColumn(all, 9);
  WidenTimeColumn(pending, 9);
  const int filter = CurrentOrderFilter();
  all->Freeze();
  pending->Freeze();
  ClearReportRows(all);
  ClearReportRows(pending);
  // One pass fills both lists, so an order can appear in both. The chosen filter affects the full
  // list, while the pending list goes by status alone.
  for (const auto& order : model_.orders()) {
    if (OrderPassesFilter(filter, order.status)) InsertOrderRow(all, order);
    if (IsPendingStatus(order.status)) InsertOrderRow(pending, order);
  }
  all->Thaw();
  pending->Thaw();
}

void Mt5VarnelMainFrame::RefreshDealList() {
  GatewayReportListCtrl* deals = m_dealList->GetListCtrl();
  WidenTimeColumn(deals, 6);
  WidenTimeColumn(m_closedList->GetListCtrl(), 6);
  deals->Freeze();
  ClearReportRows(deals);
  for (const auto& deal : model_.deals()) {
    AppendRow(deals, DealCells(deal));
    ColourSideCell(deals, deals->GetItemCount() - 1, 2, deal.direction);
  }
  deals->Thaw();
}

void Mt5VarnelMainFrame::UpdateTitle() {
  // Column 7 of the value row holds the account; before the first snapshot it is the dash set by
  // InitAccountGrid.
  const std::string account = m_accountGrid != nullptr ? m_accountGrid->GetCellValue(1, 7).utf8_string() : "";
  SetTitle(U(BuildTitle(investorId_, account)));
}

int Mt5VarnelMainFrame::CurrentOrderFilter() const {
  if (m_orderFilterBar == nullptr) return kFilterAll;
  const int selected = m_orderFilterBar->GetSelection();
  // An id outside these three, or a missing bar, counts as no filter.
  for (int id : {kFilterPending, kFilterFilled, kFilterFinished}) {
    if (selected == id) return id;
  }
  return kFilterAll;
}

int Mt5VarnelMainFrame::PriceChoice() const {
  // Turns the option id into a choice counted from zero: the option with id kIdPriceLast gives 0
  // and the next id gives 1.
  return m_priceTypeBar != nullptr ? m_priceTypeBar->GetSelection() - kIdPriceLast : 0;
}

std::string Mt5VarnelMainFrame::InputSymbol() const {
  return m_codeInput != nullptr ? m_codeInput->GetValue().utf8_string() : std::string();
}

void Mt5VarnelMainFrame::OnBridgeStatus(const mt5gw::stMt5BridgeStatusPayload& status) {
  const BridgeStatusView view = ApplyBridgeStatus(status.state, status.detail, tradeAllowed_);
  SetStateLabel(m_messageState, view.bridge_text, view.bridge_tone == StatusTone::kConnected);
  // The bridge trades through the terminal's trade server: the strip says so while it does.
  SetStateLabel(m_tradeServerState, view.bridge_text, view.bridge_tone == StatusTone::kConnected);
  SetStateLabel(m_quoteServerState, view.quote_text, view.quote_tone == StatusTone::kConnected);
}

void Mt5VarnelMainFrame::OnOrderStatus(const mt5gw::stMt5OrderStatusPayload& s) {
  AppendLog(U(Printf("[委托] ext=%d %s %s %s vol=%.2f price=%.5f ticket=%s %s", s.external_id,
                     s.status.c_str(), s.direction.c_str(), s.symbol.c_str(), s.quantity, s.price,
                     s.qmt_order_id.c_str(), s.error.c_str())));
  // Blocks further orders and closes right here, instead of waiting for the next snapshot. A later
  // snapshot that reports trading as allowed lifts the block.
  if (IsTradeDisabledError(s.error)) {
    tradeAllowed_ = false;
    CurrentDialogs().Message(this, "无法交易", AlgoTradingHelpText);
  }
}

void Mt5VarnelMainFrame::OnTick(const mt5gw::stMt5TickPayload& payload) {
  TickEntry tick{payload.symbol,  payload.bid,     payload.ask,     payload.last,
                 payload.has_bid, payload.has_ask, payload.has_last};
  // Stored for every tick, even for a symbol without a position, because LookupOrderPrice reads
  // from this store.
  ticks_.Store(tick);
  // The list is touched just when a position was repriced, and then for this symbol alone.
  if (RepricePositions(model_.mutable_positions(), tick)) RefreshPositionPrices(tick.symbol);
}

double Mt5VarnelMainFrame::LookupOrderPrice(bool buy) const {
  const double fallback = m_priceInput != nullptr ? m_priceInput->GetValue() : 0.0;
  // The namespace is needed: the method has the same name as the free function and would otherwise
  // hide it.
  return mt5::LookupOrderPrice(ticks_, InputSymbol(), buy, fallback);
}

// Checks run from the cheapest up: channel, trading permission, symbol, then volume. Nothing is
// sent unless all of them pass.
void Mt5VarnelMainFrame::OnPlaceOrder(bool buy) {
  if (!channelRunning_ || m_codeInput == nullptr) return;
  if (!tradeAllowed_) {
    CurrentDialogs().Message(this, "无法下单", AlgoTradingHelpText);
    return;
  }
  const std::string symbol = InputSymbol();
  if (symbol.empty()) {
    AppendLog(U("[mt5] 请填写品种，如 EURUSD"));
    return;
  }
  ManualOrder order;
  const int volume = m_volumeInput != nullptr ? m_volumeInput->GetValue() : 10;
  // The volume goes in as the raw number from the field, and a false result is reported as a
  // volume that isn't above zero.
  if (!BuildManualOrder(volume, PriceChoice(), m_priceInput != nullptr ? m_priceInput->GetValue() : 0.0,
                        order)) {
    AppendLog(U("[mt5] 数量必须大于 0"));
    return;
  }
  if (order.order_type == "limit" && m_priceInput == nullptr) order.price = LookupOrderPrice(buy);
  // The id is logged with the order and comes back as ext in the status line of OnOrderStatus, so
  // the two log lines can be matched.
  const int32_t external_id = channel_->NextExternalId();
  std::string error;
  if (channel_->SendOrder(buy, symbol, order.volume, order.price, order.order_type, external_id, error)) {
    AppendLog(U(Printf("[mt5] 已提交 %s %s %.2f手 ext=%d", buy ? "买入" : "卖出", symbol.c_str(),
                       order.volume, external_id)));
    // Follows a successful send, asking for ticks of the symbol just traded.
    channel_->SendSubscribe({symbol});
  } else {
    AppendLog(U("[mt5] 下单失败: " + error));
  }
}

void Mt5VarnelMainFrame::OnClosePosition() {
  Mt5Dialogs& dialogs = CurrentDialogs();
  if (!channelRunning_) return dialogs.Message(this, "平仓", "通道未连接，无法平仓。");
  if (!tradeAllowed_) return dialogs.Message(this, "无法平仓", AlgoTradingHelpText);
  // Covers a row that is selected in the list while no selection event has stored its ticket.
  if (selectedPositionTicket_.empty()) selectedPositionTicket_ = GetSelectedRowKey(m_positionList);
  if (selectedPositionTicket_.empty()) return dialogs.Message(this, "平仓", "请先在持仓列表中选中一条持仓。");
  // The ticket is shown before anything is sent, and a refusal ends the method with no change.
  if (!dialogs.Confirm(this, "确认平仓", "确认平仓 ticket=" + selectedPositionTicket_ + " ？")) return;
  std::string error;
  if (channel_->SendClose(selectedPositionTicket_, 0, channel_->NextExternalId(), error)) {
    AppendLog(U("[mt5] 已提交平仓 ticket=" + selectedPositionTicket_));
  } else {
    AppendLog(U("[mt5] 平仓失败: " + error));
    dialogs.Message(this, "平仓失败", error);
  }
}

// Takes the positions from the model, not from the selection, and passes them to the confirm text
// so the user sees what will be closed.
void Mt5VarnelMainFrame::OnCloseAllPositions() {
  Mt5Dialogs& dialogs = CurrentDialogs();
  if (!channelRunning_) return dialogs.Message(this, "全平", "通道未连接，无法全平。");
  if (!tradeAllowed_) return dialogs.Message(this, "无法全平", AlgoTradingHelpText);
  const auto& positions = model_.positions();
  if (positions.empty()) return dialogs.Message(this, "全平", "当前没有可平仓的持仓。");
  if (!dialogs.Confirm(this, "确认全部平仓", CloseAllConfirmText(positions))) return;
  std::string error;
  if (channel_->CloseAll(error)) {
    AppendLog(U(Printf("[mt5] 已提交全平，共 %zu 笔持仓", positions.size())));
  } else {
    AppendLog(U("[mt5] 全平失败: " + error));
    dialogs.Message(this, "全平失败", error);
  }
}

void Mt5VarnelMainFrame::OnCancelOrder() {
  if (!channelRunning_ || selectedOrderTicket_.empty()) {
    AppendLog(U("[mt5] 请先选择挂单"));
    return;
  }
  std::string error;
  if (!channel_->SendCancel(selectedOrderTicket_, channel_->NextExternalId(), error)) {
    AppendLog(U("[mt5] 撤单失败: " + error));
  }
}

void Mt5VarnelMainFrame::OnCancelAllOrders() {
  if (!channelRunning_) return;
  if (!CurrentDialogs().Confirm(this, "确认全撤", "确认撤销全部挂单？")) return;
  std::string error;
  if (!channel_->CancelAll(error)) AppendLog(U("[mt5] 全撤失败: " + error));
}

void Mt5VarnelMainFrame::OnPositionSelected(wxListEvent& event) {
  selectedPositionTicket_ = GetSelectedRowKey(m_positionList);
  const long index = event.GetIndex();
  const auto& positions = model_.positions();
  // The row index also serves as the position index, because RenderPositions fills the list in
  // model order. The range check guards against a row beyond the positions held.
  if (index >= 0 && index < static_cast<long>(positions.size())) {
    m_codeInput->SetValue(U(positions[index].symbol));
    // Converts lots to the hundredths used by the volume field. Rounding matters: 0.29 * 100 comes
    // out just below 29 in floating point, and cutting it off would give 28.
    m_volumeInput->SetValue(static_cast<int>(std::lround(positions[index].volume * 100)));
  }
}

void Mt5VarnelMainFrame::OnOrderSelected(wxListEvent& event) {
  // Both order lists share this handler, so the sender decides which one to read the ticket from.
  auto* list = event.GetEventObject() == m_pendingList->GetListCtrl() ? m_pendingList : m_allOrdersList;
  selectedOrderTicket_ = GetSelectedRowKey(list);
}

void Mt5VarnelMainFrame::UpdateTradeButtons() {
  for (wxButton* button : {m_buyButton, m_sellButton, m_closeButton, m_closeAllButton}) {
    if (button != nullptr) button->Enable(channelRunning_);
  }
}

// Returns false without touching the channel when it is already running or there is no config
// path. The flag is set just after a successful start, so a failed one leaves the buttons disabled
// and can be tried again.
bool Mt5VarnelMainFrame::StartChannel() {
  if (channelRunning_ || configPath_.empty()) return false;
  if (!channel_->Start(this, &eventBus_, configPath_, stopSignal_, investorId_)) {
    AppendLog(U("[mt5] 启动通道失败"));
    return false;
  }
  channelRunning_ = true;
  SetStateLabel(m_messageState, "连接中", true);
  // The router is logged in to after the broker's first snapshot; the strip follows its answer.
  if (channel_->IsStrategyRouterEnabled()) SetStateLabel(m_routerState, "连接中", false);
  UpdateTradeButtons();
  AppendLog(U("[mt5] 通道已启动"));
  return true;
}

void Mt5VarnelMainFrame::OnStartChannel() {
  if (channelRunning_) {
    AppendLog(U("[mt5] 通道已在运行"));
    return;
  }
  // Looks again for a config file, so one added since the window opened is found without a
  // restart.
  if (configPath_.empty()) configPath_ = LocateConfigFile();
  StartChannel();
}

// Returns at once when nothing is running, which lets the menu, the settings, the close paths and
// the destructor call it freely. The flag must be cleared before UpdateTradeButtons, which reads
// it.
void Mt5VarnelMainFrame::StopChannel() {
  if (!channelRunning_) return;
  channel_->Stop();
  channelRunning_ = false;
  SetStateLabel(m_messageState, "未连接", false);
  SetStateLabel(m_routerState, "未连接", false);
  UpdateTradeButtons();
}

// Runs on the UI thread after the watcher's call and checks the cause again. A signal ends any
// window; without one, the window must be hosted and a remote stop present.
void Mt5VarnelMainFrame::OnRemoteStop() {
  if (closing_ || remoteStopRequested_) return;
  const bool signalled = StopSignalArrived() != 0;
  if (!signalled && (!hosted_ || !RemoteStopArrived())) return;
  // The exchange lets one call through, so several queued notices start a single shutdown.
  if (remoteStopRequested_.exchange(true)) return;
  if (!signalled) AppendLog(U("[mt5] 收到远程停止指令，正在退出进程..."));
  BeginAsyncShutdown();
}

void Mt5VarnelMainFrame::OnClose(wxCloseEvent& event) {
  if (closing_) {
    // A shutdown is under way, so a further click on the close box is refused where possible.
    if (event.CanVeto()) event.Veto();
    return;
  }
  // A hosted window, or one told to stop, turns an ordinary close into the shutdown below. A
  // forced close can't be vetoed and goes on to the direct path.
  if ((remoteStopRequested_ || hosted_) && event.CanVeto()) {
    event.Veto();
    BeginAsyncShutdown();
    return;
  }
  closing_ = true;
  watcher_.Stop();
  StopChannel();
  ReportProcessExited();
  Destroy();
}

// Stops the watcher on a worker thread so the UI stays responsive, then returns to the UI thread
// for the rest. The window is disabled at once, so no new command can be given meanwhile.
void Mt5VarnelMainFrame::BeginAsyncShutdown() {
  if (closing_) return;
  closing_ = true;
  Disable();
  AppendLog(U("[mt5] 正在关闭，请稍候…"));
  std::thread([this, alive = alive_] {
    watcher_.Stop();
    wxTheApp->CallAfter([this, alive] {
      // The lambda holds its own copy of alive, which the destructor sets to false, so this check
      // works even after the window is gone.
      if (!*alive) return;
      ReportProcessExited();
      if (channelRunning_) StopChannel();
      if (logFeed_) logFeed_->Flush();
      // Destroys the window in a later event, with the checks repeated because it may have been
      // destroyed in between.
      wxTheApp->CallAfter([this, alive] {
        if (*alive && !IsBeingDeleted()) Destroy();
      });
    });
  }).detach();
}

void Mt5VarnelMainFrame::ReportProcessExited() {
  ReportGatewayProcessExited(exitReported_, hosted_, configPath_, investorId_, "mt5",
                             "[mt5-varnel] 无法上报进程退出：无效的 investor_id");
}

void Mt5VarnelMainFrame::ShowAbout() {
  CurrentDialogs().Info(
      this, "关于",
      "mt5-varnel\nMetaTrader 5 外汇/CFD 交易网关\n经桥接进程的标准输入输出与 Python MetaTrader5 "
      "包通信，不使用 Redis。");
}

void Mt5VarnelMainFrame::OpenSettings() {
  // With no path set yet, the dialog starts from whatever the search finds.
  const std::string path = configPath_.empty() ? LocateConfigFile() : configPath_;
  auto* dialog = new Mt5VarnelSettingsDialog(this, path);
  const int result = CurrentDialogs().ShowModal(dialog);
  // Read before Destroy, after which the dialog must not be used.
  const std::string saved = dialog->GetConfigPath();
  dialog->Destroy();
  if (result != wxID_OK) return;
  if (!saved.empty()) configPath_ = saved;
  UpdateTitle();
  AppendLog(U("[mt5] 配置已保存，正在重启通道..."));
  // The stop has to come first, since StartChannel refuses while the channel is running and the
  // new settings would not be loaded.
  StopChannel();
  StartChannel();
}

void Mt5VarnelMainFrame::CheckPythonEnvironment() {
  // One check at a time; pip may take minutes, so it never runs on this thread.
  if (pythonCheckBusy_.exchange(true)) {
    AppendLog(U("[mt5] Python 环境检查进行中，请稍候"));
    return;
  }
  // Read here on the UI thread and passed to the worker by value, so the worker doesn't touch
  // configPath_.
  const std::string python = ReadPythonExecutable(configPath_);
  try {
    std::thread([this, mailbox = mailbox_, python] {
      PythonProbeResult probe;
      // The worker probes first and installs just the packages found missing. After a successful
      // install it probes again, so the report describes the new state.
      ProbePythonEnvironment(python, probe);
      const std::vector<std::string> missing = MissingRequiredPackages(probe);
      std::string title, text;
      bool failed = false;
      if (missing.empty()) {
        title = "Python 环境";
        text = FormatEnvironmentReport(probe);
      } else {
        std::string output;
        // Installs into the interpreter the probe actually found, and falls back to the configured
        // one when the probe gave no path.
        if (InstallPythonPackages(probe.interpreter_path.empty() ? python : probe.interpreter_path, missing,
                                  output)) {
          PythonProbeResult again;
          ProbePythonEnvironment(python, again);
          title = "安装完成";
          text = FormatEnvironmentReport(again) + "\n\n" + output;
        } else {
          failed = true;
          title = "错误";
          text = "安装失败:\n" + output;
        }
      }
      mailbox->Post([this, title, text, failed] {
        // Cleared before the dialog opens, because the dialog blocks until it is dismissed.
        pythonCheckBusy_ = false;
        if (failed) {
          CurrentDialogs().Error(this, title, text);
        } else {
          CurrentDialogs().Info(this, title, text);
        }
      });
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not be created, so no worker will clear the flag; leaving it set would
    // refuse later checks.
    pythonCheckBusy_ = false;
  }
}

}  // namespace quorvel::gateway::mt5
