// The history tabs of the paper and live pages: date fields, the two
// queries, the toggle buttons and the CSV export through the kit's save
// dialog.

#include <fmt/format.h>

#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "net/data_center_client.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/lists/history_csv.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using quorvel::net::ResultScope;

using namespace zov::uikit;

namespace {

// Copies the id while holding the context's mutex and releases it on return, so the queries below
// run without the lock.
int32_t CurrentStrategyId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->current_strategy_id;
}

}  // namespace

// Sets both date ranges of both pages to run from yesterday to today. The wall clock is in
// milliseconds, hence the division, and 86400 seconds back gives the day before. The two buttons
// are captioned here too, so that they agree with the flags in trade_ from the start.
void TradingPagesController::InitHistoryDates() {
  const std::time_t now = static_cast<std::time_t>(frame_.clock().WallMs() / 1000);
  const std::string today = LocalDateText(now);
  const std::string yesterday = LocalDateText(now - 86400);
  for (const char* kind : {"close", "orders"}) {
    for (const char* page : {"lt", "pt"}) {
      // Find gives null for a control the skin does not have; that field is then skipped and the
      // others are still filled.
      if (CControlUI* start = Find(fmt::format("{}.{}.start_dt", page, kind))) start->SetText(yesterday);
      if (CControlUI* end = Find(fmt::format("{}.{}.end_dt", page, kind))) end->SetText(today);
    }
  }
  UpdateOrderMarkersButton();
  UpdateOpenCloseLinksButton();
}

// Fetches the closed positions of the current strategy for the typed date range, then rebuilds the
// list, the cached map and the summary line from the one result. A strategy id of zero or less
// means there is nothing to query, and the earlier rows stay.
void TradingPagesController::QueryHistoryCloses() {
  const int32_t strategy_id = CurrentStrategyId();
  if (strategy_id <= 0) return;
  const CControlUI* start = Find(PageControlName("lt.close.start_dt"));
  const CControlUI* end = Find(PageControlName("lt.close.end_dt"));
  std::vector<std::shared_ptr<T_Hold>> holds;
  CDataCenterClient::Instance()->GetStrategyHolds(
      strategy_id, holds, start ? start->GetText() : std::string(), end ? end->GetText() : std::string(),
      ResultScope::kHistory);
  // The list is checked before anything is cleared, so without it the cached records of the last
  // query survive.
  auto* list = dynamic_cast<CListUI*>(Find(PageControlName("list_closeposition.history")));
  if (list == nullptr) return;
  list->RemoveAll();
  trade_.history_closes.clear();
  const PagePalette palette = CurrentPagePalette();
  double total = 0;
  double commission = 0;
  int count = 0;
  for (const auto& hold : holds) {
    // Holds marked 'O' are openings and carry no closed result, so they enter neither the rows nor
    // the totals.
    if (!hold || hold->openclose == 'O') continue;
    total += hold->profit;
    commission += hold->commission;
    // SelectTradeRow finds a clicked row's symbol in this map by order id, and ExportHistoryCloses
    // writes its content, so it has to be refilled together with the rows.
    trade_.history_closes[hold->order_id] = hold;
    pages::FillClosePositionRows(list, *hold, lookups_, palette);
    ++count;
  }
  FillCloseSummary("lt.close.history.trade_count", "lt.close.history.total_pl",
                   "lt.close.history.total_commission", "lt.close.history.net_pl", count, total, commission);
  // Set even when the range held no records: an empty answer still counts as queried.
  trade_.history_closes_queried = true;
  // Links already switched on would otherwise still show the closes of the previous range.
  if (trade_.open_close_links) RefreshLiveOpenCloseLinks();
}

// Works like QueryHistoryCloses for the order tab, but has no summary line and keeps orders of
// every status. The map it fills is the source for ExportHistoryOrders.
void TradingPagesController::QueryHistoryOrders() {
  const int32_t strategy_id = CurrentStrategyId();
  if (strategy_id <= 0) return;
  const CControlUI* start = Find(PageControlName("lt.orders.start_dt"));
  const CControlUI* end = Find(PageControlName("lt.orders.end_dt"));
  std::vector<Py_StrategyOrderPtr> orders;
  CDataCenterClient::Instance()->GetStrategyOrders(
      strategy_id, orders, start ? start->GetText() : std::string(), end ? end->GetText() : std::string(),
      ResultScope::kHistory);
  auto* list = dynamic_cast<CListUI*>(Find(PageControlName("list_orders.history")));
  if (list == nullptr) return;
  list->RemoveAll();
  trade_.history_orders.clear();
  const PagePalette palette = CurrentPagePalette();
  for (const Py_StrategyOrderPtr& order : orders) {
    if (!order) continue;
    trade_.history_orders[order->orderid] = order;
    pages::FillOrderRows(list, *order, lookups_, palette);
  }
  trade_.history_orders_queried = true;
  // Redrawn after the map is complete, since markers that are switched on must follow the new
  // range.
  if (trade_.history_markers) RefreshLiveOrderMarkers();
}

// The caption names what the next click does, not the present state: while the markers are shown
// it offers to hide them.
void TradingPagesController::UpdateOrderMarkersButton() {
  if (CControlUI* button = Find(PageControlName("lt.orders.history_markers"))) {
    quorvel::app::SetI18nText(button, trade_.history_markers ? "隐藏标记" : "显示标记");
  }
}

void TradingPagesController::UpdateOpenCloseLinksButton() {
  if (CControlUI* button = Find(PageControlName("lt.close.history_lines"))) {
    quorvel::app::SetI18nText(button, trade_.open_close_links ? "隐藏连线" : "开平连线");
  }
}

namespace {
// An empty result makes both export methods return without writing a file or showing a toast.
std::optional<std::string> ChooseCsvSavePath(HWND owner, const std::string& default_name) {
  FileDialogOptions options;
  options.filters = {{"CSV 文件 (*.csv)", "*.csv"}, {"所有文件 (*.*)", "*.*"}};
  options.default_name = default_name;
  options.default_extension = "csv";
  return FileDialogService().SaveFile(owner, options);
}
}  // namespace

// Exports what the last query left in trade_.history_closes and does not query again, so dates
// edited since then have no effect on the file. With an empty map the user is told to query first
// and no dialog opens.
void TradingPagesController::ExportHistoryCloses() {
  if (trade_.history_closes.empty()) {
    frame_.ShowToast(0, "", "暂无可导出的历史平仓记录，请先点击“查询”。");
    return;
  }
  const auto now = static_cast<std::time_t>(frame_.clock().WallMs() / 1000);
  const auto path = ChooseCsvSavePath(Window(), MakeExportFileName("历史平仓", now));
  if (!path) return;
  const std::string text =
      BuildHistoryClosesCsv(trade_.history_closes, lookups_,
                            FormatCountUnitText(static_cast<int>(trade_.history_closes.size()), "笔"));
  // The toast reports success after WriteCsvFile has confirmed the flush, with the record count
  // and the chosen path.
  if (WriteCsvFile(*path, text)) {
    frame_.ShowToast(
        0, "", quorvel::app::TrFormat("历史平仓已导出（{} 条）：\n{}", trade_.history_closes.size(), *path));
  } else {
    frame_.ShowToast(0, "", "导出失败，无法写入文件，请检查路径或权限。");
  }
}

// Same course as ExportHistoryCloses: cached records, save dialog, write, toast. The order file
// has no summary row, so no count text is built for it.
void TradingPagesController::ExportHistoryOrders() {
  if (trade_.history_orders.empty()) {
    frame_.ShowToast(0, "", "暂无可导出的历史委托记录，请先点击“查询”。");
    return;
  }
  const auto now = static_cast<std::time_t>(frame_.clock().WallMs() / 1000);
  const auto path = ChooseCsvSavePath(Window(), MakeExportFileName("历史委托", now));
  if (!path) return;
  if (WriteCsvFile(*path, BuildHistoryOrdersCsv(trade_.history_orders, lookups_))) {
    frame_.ShowToast(
        0, "", quorvel::app::TrFormat("历史委托已导出（{} 条）：\n{}", trade_.history_orders.size(), *path));
  } else {
    frame_.ShowToast(0, "", "导出失败，无法写入文件，请检查路径或权限。");
  }
}

}  // namespace quorvel::pages
