// Selecting a strategy in one of the five strategy lists, and the backtest
// report it loads on the backtest page. Each step names itself in the crash
// context so that a crash during the sequence names the step.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <ctime>

#include "app/setting_keys.h"
#include "mainframe/main_frame.h"
#include "mainframe/notify/main_notify_dispatcher.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/session_watch.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/session_token.h"
#include "net/user_context.h"
#include "zov/os/crash_handler.h"
#include "zov/time_text.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

using quorvel::net::StrategyInfoPtr;

using namespace zov::uikit;

namespace {

constexpr int kPageBacktest = 1;
constexpr int kPagePaper = 2;
constexpr int kPageLive = 3;
constexpr int kTopPageStockSelection = 7;

// The diagnostics never stop the selection.
template <typename... Args>
void DiagLog(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  try {
    spdlog::log(level, format, std::forward<Args>(args)...);
  } catch (...) {
  }
}

}  // namespace

void MarkDiagStage(const char* stage, int32_t strategy_id) {
  zov::os::SetCrashContext(stage, strategy_id);
  DiagLog(spdlog::level::debug, "[DIAG] {} strategy_id={}", stage, strategy_id);
  try {
    if (auto logger = spdlog::default_logger()) logger->flush();
  } catch (...) {
  }
}

void GetTodayDateStrings(std::string& a, std::string& b, std::string& c, std::string& d) {
  a = zov::FormatLocalTime(static_cast<int64_t>(std::time(nullptr)), "%Y-%m-%d");
  b = c = d = a;
}

void MainNotifyDispatcher::SelectStrategyRow(TNotifyUI& msg, const std::string& list_control) {
  MainFrameState& state = frame_.state();
  IStrategyPagesController& pages = *state.pages;
  CPaintManagerUI& pm = frame_.paint_manager();
  const std::string list_name = StrategyListRole(list_control);
  auto* list = dynamic_cast<CListUI*>(pm.FindControl(list_control));
  auto* row = list != nullptr ? dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel())) : nullptr;
  if (row == nullptr) {
    forward_(msg);
    return;
  }
  const int32_t id = row->GetCount() > 0 ? quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText()) : 0;
  // What the order tickets and editors of the page act on from now.
  spdlog::info("策略选中: {} ({})", id, list_name);

  const char* editor_name = nullptr;
  StrategyInfoPtr record;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    if (list_name == "research_list") {
      context->current_research_id = id;
      editor_name = "pyeditor.research";
    } else if (list_name == "backtest_list") {
      context->current_backtest_id = id;
      editor_name = "pyeditor.backtest";
    } else if (list_name == "papertrading_list") {
      context->current_papertrading_id = id;
      editor_name = "pyeditor.papertrading";
    } else if (list_name == "livetrading_list") {
      context->current_livetrading_id = id;
      editor_name = "pyeditor.livetrading";
    } else {
      context->current_stockselection_id = id;
      editor_name = "pyeditor.stockselection";
    }
    if (auto it = context->strategies.find(id); it != context->strategies.end()) record = it->second;
  }
  CControlUI* editor = pm.FindControl(editor_name);
  if (list_name == "backtest_list") {
    MarkDiagStage("backtest_list.select", id);
    frame_.SubscribeStrategyStatus(id);
    DiagLog(spdlog::level::debug, "[DIAG] backtest_list pyeditor={} strategy_id={} code_len={}",
            editor != nullptr ? "ok" : "null", id, record ? record->python_code.size() : 0);
  } else if (list_name == "livetrading_list") {
    frame_.WriteSetting(quorvel::app::kSettingLiveTradingStrategyId, std::to_string(id),
                        "livetrading_strategy_id");
    pages.StrategyLists().UpdateRunModeBadge();
  }

  const bool stock_list = list_name == "stockselection_list";
  if (!record && !(stock_list && state.current_top_page == kTopPageStockSelection)) {
    forward_(msg);
    return;
  }
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_strategy_id = id;
  }
  if (editor != nullptr && record) {
    MarkDiagStage("strategy.SetText.begin", id);
    DiagLog(spdlog::level::debug, "[DIAG] SetText begin strategy_id={} name={} code_len={}", id, record->name,
            record->python_code.size());
    editor->SetText(record->python_code);
    MarkDiagStage("strategy.SetText.done", id);
  }

  const int page = state.current_strategy_page;
  if (page == kPageLive && list_name == "livetrading_list") {
    pages.Trading().ClearUniverseRowState(kPageLive);
    if (state.market->LiveUniverseInZndpMode()) LoadLiveZndpPool(id);
    if (CControlUI* title = pm.FindControl("label.title"))
      title->SetText(record ? record->name : std::string());
  } else if (page == kPagePaper && list_name == "papertrading_list") {
    pages.Trading().ClearUniverseRowState(kPagePaper);
  } else if (page == kPageBacktest && list_name == "backtest_list") {
    LoadBacktestResult(msg, *record);
    return;
  } else if (!stock_list) {
    pages.Logs().SwitchStrategyLogChannel(id);
    forward_(msg);
    return;
  }

  if ((page == kPagePaper || page == kPageLive) && state.worker && !stock_list) {
    pages.Logs().SwitchStrategyLogChannel(id);
    std::string a, b, c, d;
    GetTodayDateStrings(a, b, c, d);
    state.worker->PostLoadStrategyData(id, a, b, c, d);
    forward_(msg);
    return;
  }
  pages.Trading().LoadStrategyDataSync(list_control);
  forward_(msg);
}

void MainNotifyDispatcher::LoadLiveZndpPool(int32_t live_strategy_id) {
  MainFrameState& state = frame_.state();
  state.market->FillZndpLiveLists({});
  if (state.worker) {
    state.worker->PostLoadZndpStocks(live_strategy_id);
    return;
  }
  std::vector<std::shared_ptr<stZndpStockData>> pool;
  if (IResultDataCenter* data = frame_.results().data_center())
    data->GetZndpStocks("stgyzndp", pool, live_strategy_id);
  state.market->MarkZndpRows(pool);
  state.market->FillZndpLiveLists(pool);
}

void MainNotifyDispatcher::LoadBacktestResult(TNotifyUI& msg, const T_StrategyInfo& strategy) {
  MainFrameState& state = frame_.state();
  IStrategyPagesController& pages = *state.pages;
  CPaintManagerUI& pm = frame_.paint_manager();
  PostedResults& results = frame_.results();
  IResultDataCenter* data = results.data_center();
  const int32_t id = strategy.strategy_id;
  auto find_list = [&pm](const char* name) { return dynamic_cast<CListUI*>(pm.FindControl(name)); };

  MarkDiagStage("backtest.load.begin", id);
  // A failed call says so on the page once, instead of leaving zeros.
  quorvel::net::CallFailureScope failures;
  if (CControlUI* c = pm.FindControl("bt.init_cash")) c->SetText(fmt::format("{:0.2f}", strategy.init_cash));
  if (CControlUI* c = pm.FindControl("bt.start_dt")) c->SetText(strategy.start_dt);
  if (CControlUI* c = pm.FindControl("bt.end_dt")) c->SetText(strategy.end_dt);
  pages.Backtest().FillBacktestKLineRange();

  MarkDiagStage("backtest.ChangeSelectStrategyLogs", id);
  pages.Logs().SwitchStrategyLogChannel(id);

  MarkDiagStage("backtest.GetBacktestOrders", id);
  std::vector<Py_StrategyOrderPtr> orders;
  if (data != nullptr) data->GetBacktestOrders(id, orders);
  results.backtest().orders = orders;
  DiagLog(spdlog::level::debug, "[DIAG] GetBacktestOrders done count={}", orders.size());
  if (CListUI* list = find_list("list_orders.backtest")) {
    MarkDiagStage("backtest.AddOrder", id);
    list->RemoveAll();
    for (const Py_StrategyOrderPtr& order : orders) {
      if (order) pages.Trading().FillOrderRows(list, *order);
    }
  } else {
    DiagLog(spdlog::level::err, "[DIAG] list_orders.backtest control not found");
  }

  MarkDiagStage("backtest.GetBacktestCloseOrders", id);
  std::vector<std::shared_ptr<T_Hold>> holds;
  if (data != nullptr) data->GetBacktestCloseOrders(id, holds);
  DiagLog(spdlog::level::debug, "[DIAG] GetBacktestCloseOrders done count={}", holds.size());
  if (CListUI* list = find_list("list_closeposition.backtest")) {
    MarkDiagStage("backtest.AddCloseOrder", id);
    list->RemoveAll();
    results.backtest().closes.clear();
    for (const auto& hold : holds) {
      if (!hold) continue;
      hold->symbol = pages.Trading().NormalizeSymbolCode(hold->symbol, "");
      results.backtest().closes[hold->order_id] = hold;
      pages.Trading().FillClosePositionRows(list, *hold);
    }
  } else {
    DiagLog(spdlog::level::err, "[DIAG] list_closeposition.backtest control not found");
  }

  MarkDiagStage("backtest.SyncBacktestCloseMarkersToCharts", id);
  pages.Backtest().RefreshBacktestOrderMarkers();

  MarkDiagStage("backtest.GetBacktestPositions", id);
  std::vector<std::shared_ptr<T_Position>> positions;
  if (data != nullptr) data->GetBacktestPositions(id, positions);
  DiagLog(spdlog::level::debug, "[DIAG] GetBacktestPositions done count={}", positions.size());
  if (CListUI* list = find_list("list_positions.backtest")) {
    MarkDiagStage("backtest.AddPosition", id);
    list->RemoveAll();
    auto& kept = results.backtest().positions;
    kept.clear();
    for (const auto& position : positions) {
      if (position)
        kept[FormatPositionKey(position->symbol, position->buysell == 'S' ? 'S' : 'B')] = position;
    }
    results.RefillBacktestPositions();
  } else {
    DiagLog(spdlog::level::err, "[DIAG] list_positions.backtest control not found");
  }

  MarkDiagStage("backtest.overview.lists", id);
  CListUI* left = find_list("list_left.backtest");
  CListUI* center = find_list("list_center.backtest");
  CListUI* right = find_list("list_right.backtest");
  if (left == nullptr || center == nullptr || right == nullptr) {
    DiagLog(spdlog::level::err, "[DIAG] overview lists missing left={} center={} right={}", left != nullptr,
            center != nullptr, right != nullptr);
    MarkDiagStage("backtest.load.abort.overview_null", id);
    forward_(msg);
    return;
  }

  MarkDiagStage("backtest.GetBacktestBalance", id);
  std::shared_ptr<T_Balance> balance;
  if (data == nullptr || !data->GetBacktestBalance(id, balance)) balance.reset();

  MarkDiagStage("backtest.GetBacktestReturns", id);
  std::vector<DailyPlEntry> items;
  double init_cash = 0;
  if (data != nullptr) data->GetBacktestReturns(id, items, &init_cash);
  DiagLog(spdlog::level::debug, "[DIAG] GetBacktestReturns done count={}", items.size());

  MarkDiagStage("backtest.SetDailyPl", id);
  pages.Backtest().FillBacktestReport(id, balance, std::move(items), init_cash);
  if (failures.failed()) {
    frame_.session_watch().ReportLoadFailure(failures.text());
  } else {
    frame_.session_watch().ReportLoadSuccess();
  }

  pages.Trading().FillUniverseList(id);
  std::string symbol = pages.Backtest().FirstBacktestUniverseSymbol();
  if (symbol.empty() && !orders.empty() && orders.front())
    symbol = pages.Trading().NormalizeSymbolCode(orders.front()->symbol, "");
  if (symbol.empty()) symbol = pages.Editor().ScanUniverseCallsInCode(strategy.python_code);
  if (!symbol.empty()) state.market->ActivateKLineView("klinechartsview.backtest", symbol);

  MarkDiagStage("backtest.load.done", id);
  forward_(msg);
}

}  // namespace quorvel::mainframe
