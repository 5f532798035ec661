// The trade-escrow page's investor log: following the selected investor's
// gateway log, pushed batches and the stored lines for that investor only.

#include "pages/escrow/investor_log.h"

#include <fmt/format.h>

#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/frame/page_state.h"
#include "pages/frame/push_channels.h"
#include "pages/logs/strategy_log_view.h"
#include "quorvel/net/push_records.h"
#include "zov/time_text.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

constexpr int64_t kLastPlausibleTime = 32503680000;  // 3000-01-01

const char* LevelWord(int32_t level) {
  switch (level) {
    case 1:
      return "info";
    case 2:
      return "warn";
    case 3:
      return "error";
    case 4:
      return "system";
    default:
      return nullptr;
  }
}

}  // namespace

std::string FormatInvestorLogText(const std::vector<stStrategyLog>& entries) {
  std::string text;
  for (const stStrategyLog& entry : entries) {
    const char* word = LevelWord(entry.level);
    if (word == nullptr) continue;
    const std::string time = entry.timestamp <= 0 || entry.timestamp >= kLastPlausibleTime
                                 ? std::string("--")
                                 : zov::FormatLocalDateTime(entry.timestamp);
    if (!text.empty()) text += "\n";
    text += fmt::format("{} [{}] {}", time, word, entry.text);
  }
  return text;
}

void EscrowPageController::OpenInvestorLogView(int32_t investor_id) {
  if (IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), "tradeescrow")) view->Clear();
  if (log_investor_ != 0 && log_investor_ != investor_id) {
    channels_.Unsubscribe(fmt::format("investorlog.{}", log_investor_));
  }
  channels_.Subscribe(fmt::format("investorlog.{}", investor_id));
  log_investor_ = investor_id;
  if (auto* hint = dynamic_cast<CLabelUI*>(Find("label.tradeescrow.log.hint"))) {
    std::string text = fmt::format("投资人 {}", investor_id);
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      auto it = context->trade_investors.find(investor_id);
      if (it != context->trade_investors.end() && it->second && !it->second->trade_account.empty()) {
        text += " · " + it->second->trade_account;
      }
    }
    hint->SetText(text);
  }
  if (frame_.state().worker) frame_.state().worker->PostLoadInvestorLogs(investor_id);
}

void EscrowPageController::AppendInvestorLog(
    const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) {
  if (!record || record->id != log_investor_) return;
  IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), "tradeescrow");
  if (view == nullptr) return;
  const std::string text = FormatInvestorLogText(record->logs);
  if (!text.empty()) view->AppendLine(text);
}

bool EscrowPageController::AppendStoredInvestorLogs(int32_t investor_id,
                                                    const std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  // A late answer for an investor no longer followed is dropped.
  if (investor_id != log_investor_) return true;
  IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), "tradeescrow");
  // A shorter history than what the view already shows is stale.
  if (view != nullptr && static_cast<int>(logs.size()) >= view->GetLineCount()) view->SetLines(logs);
  return true;
}

}  // namespace quorvel::pages
