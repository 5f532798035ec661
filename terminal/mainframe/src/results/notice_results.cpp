// Logs, strategy lists and notices: log lines and loads, reloaded strategy
// lists, strategy data, the voice state, workspace export, toast requests
// and the phone agent's chat.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "mainframe/clicks/command_blocks.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/session_watch.h"
#include "mainframe/worker/task_records.h"
#include "quorvel/net/message_push_client.h"
#include "result_support.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_workspace.h"

namespace quorvel::mainframe {

using namespace zov::uikit;
using namespace results_detail;

// Both payload kinds end up as one net record, so the log views handle a single type. A posted
// payload that is neither batch type leaves the record null and the message ends without touching
// a view. The investor flag is fixed per message in Register and picks the escrow page or the
// strategy log page.
LRESULT PostedResults::OnStrategyLog(LPARAM lparam, bool investor) {
  std::shared_ptr<quorvel::net::T_UpdateStrategyLog> record;
  // The local engine posts its own batch; the message centre pushes the other.
  if (auto posted = TakePostedPayload<quorvel::strategy::PostedPayload>(lparam)) {
    using EngineBatch = quorvel::strategy::Posted<quorvel::strategy::T_UpdateStrategyLog>;
    using CentreBatch = quorvel::strategy::Posted<quorvel::net::T_UpdateStrategyLog>;
    if (auto* engine = dynamic_cast<EngineBatch*>(posted.get())) {
      record = std::make_shared<quorvel::net::T_UpdateStrategyLog>();
      record->id = engine->value.strategy_id;
      // The log lines are moved rather than copied, since the engine batch is owned by the posted
      // payload and dies with this block.
      record->logs = std::move(engine->value.logs);
    } else if (auto* centre = dynamic_cast<CentreBatch*>(posted.get())) {
      record = std::make_shared<quorvel::net::T_UpdateStrategyLog>(std::move(centre->value));
    }
  } else {
    // Reached when the lparam yields no posted payload; the same lparam is then claimed as a plain
    // record.
    record = TakeRecord<quorvel::net::T_UpdateStrategyLog>(lparam);
  }
  if (!record) return 0;
  if (investor) {
    frame_.state().pages->Escrow().AppendInvestorLog(record);
  } else {
    frame_.state().pages->Logs().AppendStrategyLog(record);
  }
  return 0;
}

// A failed load returns early, so whatever the views already show stays in place.
LRESULT PostedResults::OnLogsLoaded(LPARAM lparam, bool investor) {
  auto result = TakeRecord<LogLoadResult>(lparam);
  if (!result || !result->ok) return 0;
  IStrategyPagesController& pages = *frame_.state().pages;
  if (investor) {
    // A false return means the escrow page did not take the stored logs, and they go to the log
    // view now showing instead.
    if (!pages.Escrow().AppendStoredInvestorLogs(result->ownerId, result->logs))
      pages.Logs().AppendLogToCurrentView(result->logs);
    return 0;
  }
  // The key comes from the strategy that owns the logs, not from the current selection, so a load
  // that finishes after the user has moved on is still filed by its owner.
  pages.Logs().AppendLogToView(pages.Logs().StrategyRunTypeKey(result->ownerId), result->logs);
  // Detached windows are picked by owner id as well and get the logs whatever strategy the main
  // page shows.
  for (ILiveTradingDetachWindow* window : OpenLiveDetachWindows(result->ownerId))
    window->TrimLogView(result->logs);
  pages.Windows().SetDetachWindowLogs(result->ownerId, result->logs);
  return 0;
}

LRESULT PostedResults::OnLogsDeleted(LPARAM lparam) {
  auto result = TakeRecord<LogDeleteResult>(lparam);
  if (!result) return 0;
  // Only a deletion that happened, of the strategy the page shows, empties its view.
  if (!result->ok || result->strategyId != ReadCurrentIds().strategy) return 0;
  IStrategyPagesController& pages = *frame_.state().pages;
  // The current view's key is the right one here because the id test above has already matched the
  // deleted strategy to the one selected.
  pages.Logs().ClearLogView(pages.Logs().CurrentViewKey());
  return 0;
}

// Replaces the cached lists wholesale. A failed refresh leaves the former lists as they were, so
// the user does not end up with empty ones.
LRESULT PostedResults::OnStrategyListRefreshed(LPARAM lparam) {
  auto result = TakeRecord<StrategyListRefreshResult>(lparam);
  if (!result || !result->ok) return 0;
  {
    // One lock spans all six moves, so code that takes the same mutex cannot see new lists next to
    // an old id map. The block ends the lock before the page and window calls below, which then
    // run without holding it.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->research_strategies = std::move(result->research);
    context->backtest_strategies = std::move(result->backtest);
    context->papertrading_strategies = std::move(result->papertrading);
    context->livetrading_strategies = std::move(result->livetrading);
    context->stockselection_strategies = std::move(result->stockselection);
    context->strategies = std::move(result->byId);
  }
  // The reload and InitWindow come after the swap, so anything they read from the user context is
  // already the new data.
  frame_.state().pages->Trading().ReloadStrategyPositions();
  frame_.InitWindow();
  return 0;
}

// Feeds two independent targets: the main page if it shows this strategy, and the detached windows
// opened for it. A result for a strategy the user has left still updates its windows, but reports
// neither failure nor success to the session watch.
LRESULT PostedResults::OnStrategyDataLoaded(LPARAM lparam) {
  auto result = TakeRecord<StrategyDataResult>(lparam);
  if (!result) return 0;
  if (result->strategyId == ReadCurrentIds().strategy) {
    ResetHistoryToggles(frame_);
    frame_.state().pages->Trading().ApplyStrategyDataToUI(*result);
    // As the backtest page's load: a failed call is said on the page and tried again.
    if (!result->failure.empty()) {
      frame_.session_watch().ReportLoadFailure(result->failure);
    } else {
      frame_.session_watch().ReportLoadSuccess();
    }
  }
  for (ILiveTradingDetachWindow* window : OpenLiveDetachWindows(result->strategyId)) {
    window->ApplyStrategyData(*result);
  }
  return 0;
}

LRESULT PostedResults::OnVoiceState(WPARAM wparam) {
  // The voice toggle reads the state the announcer last reported.
  frame_.state().voice_state = static_cast<int>(wparam);
  frame_.state().pages->PageFrame().UpdateTtsState(static_cast<int>(wparam));
  // State 3 adds a failure toast; other values just update the stored state and the page's voice
  // indicator.
  if (wparam == 3) frame_.ShowToast(0, "", "题材逻辑播报失败，请检查音频设备或模型资源");
  return 0;
}

// The editor gets the first chance at the request, and a true return ends the matter. Otherwise
// the export goes through the workspace, with a callback that asks the user before terminal code
// overwrites differing workspace code. An empty optional back means there is nothing to tell the
// user.
LRESULT PostedResults::OnWorkspaceExport(LPARAM lparam) {
  auto request = TakeRecord<WorkspaceExportRequest>(lparam);
  if (!request) return 0;
  if (frame_.state().pages->Editor().ExportCodeToWorkspace(*request)) return 0;
  const std::optional<std::string> text = strategy::ExportCodeToWorkspace(
      frame_.StrategyWorkspace(), request->strategyId, request->strategyName, request->code, [this] {
        return ConfirmBox(frame_.GetHWND(), "工作区版本不一致",
                          "工作区代码与终端不一致，是否用终端代码覆盖？", "覆盖");
      });
  if (text) frame_.ShowToast(0, "", *text);
  return 0;
}

LRESULT PostedResults::OnToastRequest(LPARAM lparam) {
  auto request = TakeRecord<ToastRequest>(lparam);
  if (!request) return 0;
  // The anchor stays empty unless the request says it has one, so coordinates of 0,0 are not
  // mistaken for a chosen position.
  std::optional<POINT> anchor;
  if (request->hasAnchor) anchor = POINT{request->anchorX, request->anchorY};
  frame_.ShowToast(request->kind, request->title, request->text, anchor);
  return 0;
}

bool PostedResults::IsCurrentUser(const std::string& user_id) const {
  // The centre's numeric id and the login name the push client logged in
  // with both name the user.
  const std::string login = frame_.state().push ? frame_.state().push->GetUserId() : std::string();
  // The empty-login test matters: with no push client the login is an empty string, and without
  // the test a message carrying an empty user id would count as the current user's.
  return user_id == std::to_string(ReadCurrentIds().user) || (!login.empty() && user_id == login);
}

LRESULT PostedResults::OnAgentChat(LPARAM lparam) {
  auto message = TakeRecord<message_push::AgentChatMsg>(lparam);
  if (!message) return 0;
  IMobileAgentBridge* bridge = frame_.state().mobile_bridge.get();
  if (bridge == nullptr) return 0;
  // Chat of another account never reaches the phone bridge.
  if (!IsCurrentUser(message->user_id())) {
    spdlog::warn("agent chat for another user dropped: {}", message->message_id());
    return 0;
  }
  bridge->HandleInboundChat(*message);
  return 0;
}

// Works like the chat handler, except that presence of another user is dropped without a log line.
LRESULT PostedResults::OnAgentPresence(LPARAM lparam) {
  auto presence = TakeRecord<message_push::AgentPresence>(lparam);
  if (!presence) return 0;
  IMobileAgentBridge* bridge = frame_.state().mobile_bridge.get();
  // Only the user's own terminals say which of them the phone talks to.
  if (bridge != nullptr && IsCurrentUser(presence->user_id())) bridge->HandleInboundPresence(*presence);
  return 0;
}

}  // namespace quorvel::mainframe
