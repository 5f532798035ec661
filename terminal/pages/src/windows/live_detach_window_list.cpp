// Opening, feeding and letting go of the detached live windows.

#include "pages/windows/live_detach_window_list.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "pages/windows/live_detach_rules.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::pages {

using namespace zov::uikit;

namespace {

// Holds a closed window until the main window's queue frees this record.
struct ClosedWindowRelease {
  // Once closing_ has dropped its reference, this one keeps the window alive until the record is
  // freed.
  std::shared_ptr<CLiveTradingDetachWindow> window;
};

}  // namespace

// Keeps a reference to the frame, which must outlive the list. The command handler is copied into
// each window opened later.
LiveDetachWindowList::LiveDetachWindowList(quorvel::mainframe::CMainFrame& frame, CommandHandler command)
    : frame_(frame), command_(std::move(command)) {}

LiveDetachWindowList::~LiveDetachWindowList() {
  for (const auto& window : windows_) {
    // Both callbacks are cleared before DestroyWindow, which handles WM_DESTROY before it returns.
    // Left in place, they would call back into a list that is being torn down while this loop
    // walks windows_.
    window->SetClosedCallback(nullptr);
    window->SetFinalCallback(nullptr);
    if (IsWindow(window->GetHWND())) window->DestroyWindow();
  }
  windows_.clear();
  closing_.clear();
}

// Gives plain pointers to the windows whose handle still exists; the list keeps ownership. Callers
// loop over this separate vector, so a change to windows_ does not disturb their loop, but the
// pointers are not for keeping.
std::vector<CLiveTradingDetachWindow*> LiveDetachWindowList::Windows() const {
  std::vector<CLiveTradingDetachWindow*> open;
  for (const auto& window : windows_) {
    if (IsWindow(window->GetHWND())) open.push_back(window.get());
  }
  return open;
}

void LiveDetachWindowList::AppendLogLine(int32_t strategy_id, const std::string& text) {
  for (CLiveTradingDetachWindow* window : Windows()) {
    if (window->StrategyId() == strategy_id) window->AppendLogLine(text);
  }
}

void LiveDetachWindowList::SetLogLines(int32_t strategy_id,
                                       const std::vector<std::shared_ptr<stStrategyLog>>& entries) {
  for (CLiveTradingDetachWindow* window : Windows()) {
    if (window->StrategyId() == strategy_id) window->SetLogLines(entries);
  }
}

void LiveDetachWindowList::RefreshRunStatus(int32_t strategy_id) {
  for (CLiveTradingDetachWindow* window : Windows()) {
    if (window->StrategyId() == strategy_id) window->RefreshRunStatus();
  }
}

void LiveDetachWindowList::ApplyPlChartTheme() {
  for (CLiveTradingDetachWindow* window : Windows()) window->ApplyPlChartTheme();
}

// Allows one window for each strategy: a second request restores and shows the existing one.
// Otherwise it creates the window, requests its data, places it and shows it. Ids of zero or less
// are ignored.
void LiveDetachWindowList::OpenLiveDetachWindow(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  for (CLiveTradingDetachWindow* open : Windows()) {
    if (open->StrategyId() != strategy_id) continue;
    open->ShowWindow(SW_RESTORE);
    open->ShowWindow(true, true);
    return;
  }
  // The generic name and the empty code stand when the context does not hold the strategy.
  std::string name = quorvel::app::Tr("策略");
  std::string code;
  {
    auto context = T_UserContext::Instance();
    // Name and code are copied under the lock, so it is not held while the window is created.
    std::lock_guard lock(context->mutex);
    if (auto it = context->strategies.find(strategy_id); it != context->strategies.end() && it->second) {
      name = it->second->name;
      code = it->second->python_code;
    }
  }
  const std::string title = quorvel::app::TrFormat("实盘 - {} ({})", name, strategy_id);
  auto window = std::make_shared<CLiveTradingDetachWindow>(strategy_id);
  // The callbacks are set before Create, so they are already there for whatever the new window
  // reports.
  window->SetClosedCallback(
      [this](CLiveTradingDetachWindow* closed) { frame_.OnLiveDetachWindowClosed(closed); });
  window->symbol_callback = [this](CLiveTradingDetachWindow* source, const std::string& symbol) {
    if (frame_.state().market) frame_.state().market->SetNewsLoadingState(source, symbol);
  };
  window->command_callback = command_;
  window->toast_callback = [this](CLiveTradingDetachWindow* source,
                                  const quorvel::mainframe::ToastRequest& toast) {
    frame_.ShowToast(toast.kind, toast.title, toast.text, source->ToastAnchor());
  };
  // On failure the window has not yet joined windows_, so returning here drops it.
  if (window->Create(nullptr, title, 0x100, WS_EX_WINDOWEDGE) == nullptr) {
    spdlog::warn("实盘独立窗口创建失败: {}", window->GetBuildError());
    return;
  }
  // Held before the loads are posted, since log lines and status are delivered through windows_.
  windows_.push_back(window);
  window->SetTitle(title);
  window->LoadCode(code);
  window->RefreshRunStatus();
  if (frame_.state().worker) {
    frame_.state().worker->PostLoadStrategyData(strategy_id);
    frame_.state().worker->PostLoadStrategyLogs(strategy_id);
  }
  const quorvel::mainframe::SecondMonitorSearch search = quorvel::mainframe::SearchSecondMonitor();
  std::vector<RECT> areas;
  // LiveDetachPlacement reads the second entry, so an empty one fills the first place. With a
  // single monitor the vector stays empty and the window is centred.
  if (search.count >= 2) areas = {RECT{}, search.work_area};
  if (const auto placed = LiveDetachPlacement(areas)) {
    window->SetWindowPos(placed->left, placed->top, placed->right - placed->left,
                         placed->bottom - placed->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    window->CenterWindow();
  }
  // Shown last, so that it does not appear in one place and then jump to another.
  window->ShowWindow(true, true);
}

// Moves a closing window from windows_ to closing_, so it is no longer fed but stays alive. The
// pointer is just compared, and an unknown one changes nothing.
void LiveDetachWindowList::Forget(const quorvel::mainframe::ILiveTradingDetachWindow* window) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [window](const auto& held) { return held.get() == window; });
  if (it == windows_.end()) return;
  std::shared_ptr<CLiveTradingDetachWindow> closing = std::move(*it);
  windows_.erase(it);
  // The window is still inside its destroy handling: it goes with a message
  // posted after its last one.
  closing->SetFinalCallback([this](CLiveTradingDetachWindow* done) {
    auto held =
        std::find_if(closing_.begin(), closing_.end(), [done](const auto& w) { return w.get() == done; });
    if (held == closing_.end()) return;
    // The record takes its own reference before closing_ gives up the other; without it the erase
    // could free the window inside its own callback.
    auto record = std::make_unique<ClosedWindowRelease>(ClosedWindowRelease{*held});
    if (!IsWindow(frame_.GetHWND())) return;  // kept until the list goes
    closing_.erase(held);
    // WM_NULL asks for no action. The message serves to carry the record, so the window is let go
    // after the current call has unwound.
    PostMessage(frame_.GetHWND(), WM_NULL, 0, std::move(record));
  });
  closing_.push_back(std::move(closing));
}

}  // namespace quorvel::pages
