// The run state of the strategies in the lists: starting and stopping from
// the live page, the posted command and the row buttons; the status pushes;
// the channels that follow the selected strategy; deletion, the API key and
// the account synchronisation.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "net/trading_center_client.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/strategy_lists_controller.h"
#include "pages/logs/strategy_log_view.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/clipboard.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;

namespace {

using namespace zov::uikit;
using quorvel::mainframe::CStrategyListRowUI;

constexpr const char* kNoLiveSelection = "请先选择一条实盘交易策略";

std::shared_ptr<T_StrategyInfo> FindStrategy(int32_t strategy_id) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  auto it = context->strategies.find(strategy_id);
  return it == context->strategies.end() ? nullptr : it->second;
}

void SetRowHighlight(CControlUI* row, bool on) {
  if (row == nullptr) return;
  if (auto* strategy_row = dynamic_cast<CStrategyListRowUI*>(row)) {
    if (strategy_row->HasRunningMark() != on) strategy_row->SetRunningMark(on);
    return;
  }
  row->SetBkColor(0);
  row->Invalidate();
}

// The row a control sits in.
CContainerUI* ParentRow(CControlUI* control) {
  for (CControlUI* walk = control != nullptr ? control->GetParent() : nullptr; walk != nullptr;
       walk = walk->GetParent()) {
    if (auto* row = dynamic_cast<CListHBoxElementUI*>(walk)) return row;
  }
  return nullptr;
}

}  // namespace

StrategyListsController::StrategyListsController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                                 IPushChannels& channels, StrategyListsHooks hooks)
    : frame_(frame), state_(state), channels_(&channels), hooks_(std::move(hooks)) {}

StrategyListsController::~StrategyListsController() = default;

CControlUI* StrategyListsController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND StrategyListsController::Window() const {
  return frame_.GetHWND();
}

// ---------------------------------------------------------------- selection and channels

void StrategyListsController::OnStrategySelected(int run_type, int32_t strategy_id) {
  std::string code;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    switch (run_type) {
      case kRunResearch:
        context->current_research_id = strategy_id;
        break;
      case kRunBacktest:
        context->current_backtest_id = strategy_id;
        break;
      case kRunPaperTrading:
        context->current_papertrading_id = strategy_id;
        break;
      case kRunLiveTrading:
        context->current_livetrading_id = strategy_id;
        break;
      default:
        context->current_stockselection_id = strategy_id;
        break;
    }
    context->current_strategy_id = strategy_id;
    auto it = context->strategies.find(strategy_id);
    if (it != context->strategies.end() && it->second) code = it->second->python_code;
  }
  const char* editors[] = {"pyeditor.research", "pyeditor.backtest", "pyeditor.papertrading",
                           "pyeditor.livetrading", "pyeditor.stockselection"};
  if (run_type >= 0 && run_type < 5) {
    if (CControlUI* editor = Find(editors[run_type])) editor->SetText(code);
  }
  if (run_type == kRunLiveTrading) {
    frame_.WriteSetting(quorvel::app::kSettingLiveTradingStrategyId, std::to_string(strategy_id),
                        "livetrading_strategy_id");
    UpdateRunModeBadge();
  }
  SubscribeStrategyStatus(strategy_id);
  hooks_.switch_log_channel(strategy_id);
  if (frame_.state().worker) frame_.state().worker->PostLoadStrategyData(strategy_id);
}

void StrategyListsController::SubscribeStrategyStreams(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  for (const char* stem : {"stgylog", "stgyorder", "stgyposition"}) {
    channels_->Subscribe(fmt::format("{}.{}", stem, strategy_id));
  }
}

void StrategyListsController::UnsubscribeStrategyStreams(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  for (const char* stem : {"stgylog", "stgyorder", "stgyposition"}) {
    channels_->Unsubscribe(fmt::format("{}.{}", stem, strategy_id));
  }
}

void StrategyListsController::SubscribeStrategyStatus(int32_t strategy_id) {
  if (strategy_id > 0) channels_->Subscribe(fmt::format("stgystatus.{}", strategy_id));
}

void StrategyListsController::SubscribeStrategyBalance(int32_t strategy_id) {
  if (strategy_id > 0) channels_->Subscribe(fmt::format("stgybalance.{}", strategy_id));
}

// ---------------------------------------------------------------- start and stop

void StrategyListsController::ApplyRunState(T_StrategyInfo& record, bool running, CControlUI* fallback_row) {
  if (auto* button = static_cast<CControlUI*>(record.row_start_button)) {
    quorvel::app::SetI18nText(button, running ? "停止" : "启动");
    button->SetName(running ? "btn.strategy.stop" : "btn.strategy.start");
  }
  record.run_status = running ? 1 : 0;
  spdlog::info("策略 {} {}", record.strategy_id, running ? "运行中" : "已停止");
  const PagePalette palette = CurrentPagePalette();
  CControlUI* status = static_cast<CControlUI*>(record.row_status_label);
  if (status == nullptr) {
    // Without a kept label the row's fourth cell shows the state.
    if (auto* row = dynamic_cast<CContainerUI*>(fallback_row); row != nullptr && row->GetCount() > 3) {
      status = row->GetItemAt(3);
    }
  }
  if (auto* label = dynamic_cast<CLabelUI*>(status)) {
    quorvel::app::SetI18nText(label, running ? "运行中" : "已停止");
    label->SetTextColor(running ? palette.RiseColor : palette.TextColor);
    label->Invalidate();
  }
  CControlUI* row = record.row != nullptr ? static_cast<CControlUI*>(record.row) : fallback_row;
  SetRowHighlight(row, running && record.run_type != kRunLiveTrading);
}

void StrategyListsController::RequestRun(int32_t strategy_id, bool start) {
  auto* worker = frame_.state().worker.get();
  if (worker == nullptr) return;
  // A refusal comes back as WM_USER+113 so the row can be put back.
  worker->Post([worker, strategy_id, start] {
    std::string error;
    bool ok = false;
    if (start) {
      ok = CStrategyCenterClient::Instance()->StartupStrategy(strategy_id, error);
    } else {
      GrpcBoolResult result;
      StopStrategyTask(strategy_id, &result);
      ok = result.ok;
      error = result.message;
    }
    if (ok) return;
    spdlog::warn("策略 {} {}失败: {}", strategy_id, start ? "启动" : "停止", error);
    worker->PostToOwner(quorvel::net::kMsgStrategyStatus,
                        std::make_unique<RunRequestRefused>(RunRequestRefused{strategy_id, start, error}));
  });
}

void StrategyListsController::OnRunRequestRefused(const RunRequestRefused& refused) {
  if (auto record = FindStrategy(refused.strategy_id)) {
    if ((record->run_status == 1) == refused.was_start) ApplyRunState(*record, !refused.was_start, nullptr);
  }
  const std::string text = refused.message.empty()
                               ? std::string(refused.was_start ? "策略启动失败" : "策略停止失败")
                               : refused.message;
  UiMessageBox(Window(), text, "", MB_OK | MB_ICONWARNING);
}

void StrategyListsController::StartLiveStrategy() {
  RunLiveStrategy(true);
}

void StrategyListsController::StopLiveStrategy() {
  RunLiveStrategy(false);
}

void StrategyListsController::RunLiveStrategy(bool start) {
  if (state_.top_page != kTopPageStrategy || state_.strategy_page != kPageLive) return;
  int32_t live_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    live_id = context->current_livetrading_id;
  }
  if (live_id == 0) {
    frame_.ShowToast(0, "提示", kNoLiveSelection);
    return;
  }
  // Only a stopped strategy starts and only a running one stops; anything
  // else asks nothing and says nothing.
  auto record = FindStrategy(live_id);
  if (!record || record->run_status != (start ? 0 : 1)) return;
  ApplyRunState(*record, start, nullptr);
  RequestRun(live_id, start);
}

void StrategyListsController::OnRowRunButton(CControlUI* button, bool start) {
  CContainerUI* row = ParentRow(button);
  if (row == nullptr || row->GetCount() == 0) return;
  const int32_t strategy_id = quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText());
  auto record = FindStrategy(strategy_id);
  if (!record || record->run_status != (start ? 0 : 1)) return;
  ApplyRunState(*record, start, row);
  RequestRun(strategy_id, start);
}

void StrategyListsController::MarkStrategyStopped(int32_t strategy_id) {
  auto record = FindStrategy(strategy_id);
  if (!record || record->run_status != 1 || record->row_status_label == nullptr) return;
  ApplyRunState(*record, false, nullptr);
  if (record->run_type == kRunLiveTrading && strategy_id > 0) {
    channels_->Unsubscribe(fmt::format("stgybalance.{}", strategy_id));
  }
  hooks_.refresh_detach_status(strategy_id);
}

bool StrategyListsController::MarkStrategyStarted(int32_t strategy_id) {
  auto record = FindStrategy(strategy_id);
  if (record && record->run_status == 0 && record->row_status_label != nullptr) {
    ApplyRunState(*record, true, nullptr);
    if (record->run_type == kRunLiveTrading) SubscribeStrategyBalance(strategy_id);
    hooks_.refresh_detach_status(strategy_id);
  }
  return true;
}

// ---------------------------------------------------------------- deletion, API key, synchronisation

namespace {

// The page's selected strategy id in the user context (its mutex held).
int32_t& SelectedStrategyId(T_UserContext& context, int page_run_type) {
  switch (page_run_type) {
    case kRunResearch:
      return context.current_research_id;
    case kRunBacktest:
      return context.current_backtest_id;
    case kRunPaperTrading:
      return context.current_papertrading_id;
    case kRunLiveTrading:
      return context.current_livetrading_id;
    default:
      return context.current_stockselection_id;
  }
}

}  // namespace

bool StrategyListsController::ConfirmDeleteStrategy() {
  return quorvel::mainframe::ConfirmBox(Window(), "确认删除", "确定要删除当前选中的策略吗？", "删除");
}

void StrategyListsController::DeleteSelectedStrategy(int page_run_type) {
  int32_t selected = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    selected = SelectedStrategyId(*context, page_run_type);
  }
  if (selected == 0 || !ConfirmDeleteStrategy()) return;
  std::string error;
  if (!CStrategyCenterClient::Instance()->CloseStrategy(selected, error)) {
    // The strategy stays listed; the centre's text says why.
    UiMessageBox(Window(), error.empty() ? std::string("删除策略失败") : error, "", MB_OK | MB_ICONWARNING);
    return;
  }
  auto record = FindStrategy(selected);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    if (record) record->listed = 0;
    // No later command may act on the deleted strategy.
    SelectedStrategyId(*context, page_run_type) = 0;
  }
  if (page_run_type == kRunLiveTrading) {
    frame_.WriteSetting(quorvel::app::kSettingLiveTradingStrategyId, "", "livetrading_strategy_id");
  }
  frame_.InitWindow();
}

void StrategyListsController::CopyStrategyApiKey(int32_t strategy_id) {
  auto record = FindStrategy(strategy_id);
  if (!record || record->apikey.empty()) {
    frame_.ShowToast(0, "提示", "该策略没有可用的 API Key。");
    return;
  }
  if (zov::uikit::Clipboard().SetText(record->apikey)) {
    frame_.ShowToast(1, "已复制", "API Key 已复制到剪切板。");
  } else {
    frame_.ShowToast(2, "复制失败", "无法写入剪切板，请重试。");
  }
}

void StrategyListsController::SyncStrategyAccount(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  auto record = FindStrategy(strategy_id);
  std::shared_ptr<T_TradeInvestor> investor;
  if (record && record->investor_id > 0) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->trade_investors.find(record->investor_id);
    if (it != context->trade_investors.end()) investor = it->second;
  }
  const char* refusal = nullptr;
  if (!record) {
    refusal = "未找到该实盘策略。";
  } else if (record->investor_id <= 0) {
    refusal = "该策略为模拟盘，未绑定实盘投资人，无法同步账户。";
  } else if (record->apikey.empty()) {
    refusal = "该策略没有可用的 API Key。";
  } else if (record->run_status == 1) {
    refusal = "策略正在运行，请先停止策略再同步账户。";
  } else if (!investor) {
    refusal = "未找到该策略绑定的投资人，请检查交易托管。";
  } else if (investor->gateway != "dfcf" && investor->gateway != "qmt") {
    refusal = "该策略绑定的投资人网关暂不支持从客户端同步（仅支持东财/QMT）。";
  }
  if (refusal != nullptr) {
    frame_.ShowToast(0, "提示", refusal);
    return;
  }
  const std::string gateway = GatewayDisplayName(investor->gateway);
  const std::string text = fmt::format(
      "将把投资人 {}（{} 账号 {}）当前账户资金与持仓同步到策略「{}」(ID {})。\n\n请先启动本机 {} "
      "网关，并确认资金/持仓已刷新。\n同步会整体替换该策略在交易中心的持仓 / 持仓单 / "
      "委托与资金。\n\n确定同步？",
      record->investor_id, gateway, investor->trade_account.empty() ? "未配置" : investor->trade_account,
      record->name, record->strategy_id, gateway);
  if (!quorvel::mainframe::ConfirmBox(Window(), "同步账户资金与持仓", text, "同步")) return;
  auto* worker = frame_.state().worker.get();
  if (worker == nullptr) {
    frame_.ShowToast(2, "同步账户信息", "后台任务未启动，请稍后重试。");
    return;
  }
  worker->Post([worker, strategy_id, apikey = record->apikey] {
    auto result = std::make_unique<quorvel::mainframe::SyncAccountResult>();
    int code = 0;
    result->strategyId = strategy_id;
    result->ok = CTradingCenterClient::Instance()->RequestInvestorSyncAccount(
        strategy_id, apikey, code, result->message, &result->syncedPositions);
    worker->PostToOwner(quorvel::mainframe::kMsgAccountSynced, std::move(result));
  });
}

void StrategyListsController::OnAgentStrategyListsChanged(int run_type) {
  if (run_type == kRunStockSelection) {
    frame_.SwitchTopPage(kTopPageStockSelection);
  } else if (run_type >= kRunResearch && run_type <= kRunLiveTrading) {
    frame_.SwitchTopPage(kTopPageStrategy);
    frame_.SwitchStrategyPage(run_type);
  }
  if (frame_.state().worker) {
    int32_t user_id = 0;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      user_id = context->user_id;
    }
    frame_.state().worker->PostStrategyListRefresh(user_id);
  }
  frame_.InitWindow();
}

}  // namespace quorvel::pages
