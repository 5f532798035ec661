// The main window's side of the detached live windows: the list it walks and
// the commands a window hands back, always for the window's own strategy.

#include "app/dialog_kit/ui_language.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/editor_callbacks.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "pages/windows/detach_windows_controller.h"
#include "pages/windows/live_detach_rules.h"
#include "pages/windows/live_detach_window_list.h"
#include "zov/uikit/clipboard.h"

namespace quorvel::pages {

using quorvel::net::StrategyInfoPtr;

using namespace zov::uikit;

namespace {

// The live page's selection is the window's strategy for one call.
class BorrowedLiveSelection {
 public:
  // Saves the present selection and puts the given id in its place in one locked step. The lock
  // ends with the constructor, so the borrowed call can take it itself.
  explicit BorrowedLiveSelection(int32_t strategy_id) {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    saved_ = context->current_livetrading_id;
    context->current_livetrading_id = strategy_id;
  }
  // Runs on each way out of the scope, an exception included, so the borrowed id does not stay
  // behind as the page's selection.
  ~BorrowedLiveSelection() {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    context->current_livetrading_id = saved_;
  }
  // A copy would put the saved id back a second time, so copying is ruled out.
  BorrowedLiveSelection(const BorrowedLiveSelection&) = delete;
  BorrowedLiveSelection& operator=(const BorrowedLiveSelection&) = delete;

 private:
  int32_t saved_ = 0;
};

// Copies the pointer out under the lock. An unknown id gives null, which callers have to test.
StrategyInfoPtr StrategyRecord(int32_t strategy_id) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  auto it = context->strategies.find(strategy_id);
  return it != context->strategies.end() ? it->second : nullptr;
}

}  // namespace

DetachWindowsController::DetachWindowsController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                                 DetachWindowsHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {
  // The list calls back into this controller through the captured pointer, so it must not outlive
  // it; holding it in a member ties the two together.
  detach_list_ = std::make_unique<LiveDetachWindowList>(
      frame_, [this](CLiveTradingDetachWindow* window, const std::string& command) {
        HandleDetachWindowCommand(window, command);
      });
  detach_windows_ = detach_list_.get();
}

DetachWindowsController::~DetachWindowsController() = default;

// Replaces the target of status and log updates and only stores the pointer. The controller's own
// list stays in place, and null turns these updates off.
void DetachWindowsController::SetDetachWindows(ILiveDetachWindows* windows) {
  detach_windows_ = windows;
}

void DetachWindowsController::SetDetachWindowStatus(int32_t strategy_id) {
  if (detach_windows_ != nullptr) detach_windows_->RefreshRunStatus(strategy_id);
}

void DetachWindowsController::SetDetachWindowLogs(int32_t strategy_id,
                                                  const std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  if (detach_windows_ != nullptr) detach_windows_->SetLogLines(strategy_id, logs);
}

std::vector<quorvel::mainframe::ILiveTradingDetachWindow*>
DetachWindowsController::LiveTradingDetachWindows() {
  std::vector<quorvel::mainframe::ILiveTradingDetachWindow*> open;
  // The concrete windows are known only to the controller's own list, so the result is empty while
  // another implementation is set.
  if (detach_list_ == nullptr || detach_windows_ != detach_list_.get()) return open;
  for (CLiveTradingDetachWindow* window : detach_list_->Windows()) open.push_back(window);
  return open;
}

void DetachWindowsController::ForgetLiveTradingDetachWindow(
    quorvel::mainframe::ILiveTradingDetachWindow* window) {
  if (detach_list_ != nullptr) detach_list_->Forget(window);
}

void DetachWindowsController::UpdateDetachWindowQuotes() {
  if (detach_list_ == nullptr) return;
  const auto& ticks = frame_.state().ticks;
  for (CLiveTradingDetachWindow* window : detach_list_->Windows()) {
    for (const std::string& code : window->universe_codes()) {
      const auto tick = ticks.Latest(code);
      // A code with no tick yet keeps the quote it already shows.
      if (!tick) continue;
      const double price = tick->price;
      // The change is measured against the previous close that came with the same tick, so price
      // and percentage belong together.
      window->UpdateUniverseQuote(code, price, quorvel::mainframe::ChangePercent(price, tick->pre_close));
    }
  }
}

void DetachWindowsController::HandleDetachWindowCommand(CLiveTradingDetachWindow* window,
                                                        const std::string& command) {
  if (window == nullptr) return;
  // The id comes from the window that sent the command, so the main page's selection plays no part
  // in the choice of strategy.
  const int32_t strategy_id = window->StrategyId();
  const ParsedDetachCommand parsed = ParseDetachCommand(command);
  switch (parsed.command) {
    case DetachCommand::kNewsRefresh:
      // Without a symbol or a worker nothing happens. Otherwise the loading text is set before the
      // request is posted, so it cannot overwrite a result that comes back.
      if (!window->current_symbol().empty() && frame_.state().worker) {
        if (CControlUI* status = window->GetPaintManager().FindControl("lt.news.status")) {
          quorvel::app::SetI18nText(status, "加载中...");
        }
        frame_.state().worker->PostLoadNews(window->current_symbol());
      }
      return;
    case DetachCommand::kNewsOpen:
      if (frame_.state().market) frame_.state().market->OpenNewsLink(window, parsed.argument);
      return;
    case DetachCommand::kSaveCode: {
      if (strategy_id == 0) {
        frame_.ShowToast(0, "提示", "策略无效");
        return;
      }
      auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(window->FindCodeEditor());
      if (editor == nullptr) {
        frame_.ShowToast(2, "保存失败", "策略代码编辑器未就绪，请稍后再试");
        return;
      }
      // The result comes back to this window and shows there.
      editor->SaveCode(strategy_id, quorvel::mainframe::MakeCodeSaveResultCallback(
                                        window->GetHWND(), "实盘交易策略代码已保存", std::nullopt));
      return;
    }
    case DetachCommand::kStart:
    case DetachCommand::kStop: {
      const bool start = parsed.command == DetachCommand::kStart;
      StrategyInfoPtr record = StrategyRecord(strategy_id);
      // A command that asks for the present state ends here: a start with run_status 1 compares
      // true with true and returns, so a repeated press sends no second request.
      if (!record || (record->run_status != 0) == start) return;
      hooks_.apply_run_state(*record, start, nullptr);
      hooks_.request_run(strategy_id, start);
      // The refresh comes after both hooks, so the window shows the state they leave behind.
      SetDetachWindowStatus(strategy_id);
      return;
    }
    case DetachCommand::kCopyCode: {
      auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(window->FindCodeEditor());
      if (editor == nullptr) {
        frame_.ShowToast(0, "提示", "策略代码编辑器未就绪，请稍后再试");
        return;
      }
      // The code arrives through a callback, so the toast is shown there. Empty code leaves the
      // clipboard as it was.
      editor->FetchCode([this](const std::string& code) {
        if (code.empty()) {
          frame_.ShowToast(0, "提示", "没有可复制的代码");
        } else {
          frame_.ShowToast(0, "提示",
                           Clipboard().SetText(code) ? "策略代码已复制到剪贴板" : "复制到剪贴板失败");
        }
      });
      return;
    }
    case DetachCommand::kReloadCode: {
      StrategyInfoPtr record = StrategyRecord(strategy_id);
      if (!record) return;
      std::string apikey;
      {
        // The key is copied under the lock, which is released before the request, so other users
        // of the context do not wait for the reply.
        auto context = T_UserContext::Instance();
        std::lock_guard lock(context->mutex);
        apikey = record->apikey;
      }
      std::string code;
      std::string error;
      // When the request fails, both the record and the editor keep the code they have.
      if (!CStrategyCenterClient::Instance()->GetCode(strategy_id, apikey, code, error)) return;
      {
        // The lock is taken again just to store the code and is released before the window loads
        // it.
        auto context = T_UserContext::Instance();
        std::lock_guard lock(context->mutex);
        record->python_code = code;
      }
      window->LoadCode(code);
      return;
    }
    case DetachCommand::kUniverseImport:
      // At the cursor: the anchor is in the detached window, not the main one.
      hooks_.show_universe_menu(nullptr, strategy_id);
      return;
    case DetachCommand::kUniverseAdd:
      hooks_.add_universe_symbol(strategy_id);
      return;
    case DetachCommand::kUniverseRemove: {
      // An empty code would take the main list's selection instead of the window's.
      std::string code = window->SelectedUniverseCode();
      if (!code.empty()) hooks_.remove_universe_symbol(strategy_id, std::move(code));
      return;
    }
    case DetachCommand::kSaveVersion:
    case DetachCommand::kHistoryVersions:
    case DetachCommand::kExportWorkspace:
    case DetachCommand::kImportWorkspace:
    case DetachCommand::kOpenTerminal: {
      // The hooks below get 0 and no strategy id, so the window's strategy is lent to them as the
      // live selection.
      BorrowedLiveSelection borrowed(strategy_id);
      // The live editor of these commands is this window's own.
      editor_window_ = window;
      // Clears the editor slot even if a hook throws. It is declared after the borrowed selection
      // and so destroyed first: the slot is emptied, then the selection is put back.
      struct Restore {
        CLiveTradingDetachWindow*& slot;
        ~Restore() { slot = nullptr; }
      } restore{editor_window_};
      // Both loans end when this case returns, so a hook has to read the selection and the editor
      // window before it returns.
      if (parsed.command == DetachCommand::kSaveVersion) hooks_.save_version(0);
      if (parsed.command == DetachCommand::kHistoryVersions) hooks_.restore_version(0);
      if (parsed.command == DetachCommand::kExportWorkspace) hooks_.export_workspace(0);
      if (parsed.command == DetachCommand::kImportWorkspace) hooks_.import_workspace(0);
      if (parsed.command == DetachCommand::kOpenTerminal) hooks_.open_terminal(0);
      return;
    }
    default:
      return;
  }
}

}  // namespace quorvel::pages
