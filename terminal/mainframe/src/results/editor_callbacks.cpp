/*
 * Turns the outcome of saving, exporting and copying strategy code into toasts or window messages.
 * The save callbacks own copies of what they need, so they can run after the editor call that made
 * them has returned. A toast is posted to the main window if possible; otherwise it waits in a
 * queue guarded by a mutex until ShowPendingSaveToasts drains it. The copy and version-save
 * actions report straight through the editor's own interface instead.
 */
#include "mainframe/results/editor_callbacks.h"

#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>

#include "mainframe/main_frame.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe {

namespace {

constexpr const char* kServerSaveFailed = "保存策略代码到服务器失败";

// The mutex guards both the queue and the presenter.
struct PendingToasts {
  std::mutex mutex;
  std::deque<ToastRequest> queue;
  std::function<void(const ToastRequest&)> presenter;
};

// One shared instance, created on first use, so it does not depend on the order in which static
// objects are set up.
PendingToasts& Pending() {
  static PendingToasts pending;
  return pending;
}

// Without an anchor the toast keeps its default placement and hasAnchor is not touched.
ToastRequest WithAnchor(ToastRequest toast, const std::optional<zov::uikit::POINT>& anchor) {
  if (anchor) {
    toast.hasAnchor = true;
    toast.anchorX = anchor->x;
    toast.anchorY = anchor->y;
  }
  return toast;
}

}  // namespace

// Code and parameters are saved separately, which gives three outcomes: both saved is kind 1, code
// saved without parameters is a partial failure of kind 2, and failed code is kind 2 whatever
// happened to the parameters. In the last case params_error is not shown.
ToastRequest MakeBacktestSaveToast(bool ok, const std::string& error, bool params_ok,
                                   const std::string& params_error) {
  if (ok && params_ok) return {1, "保存成功", "策略代码与回测参数已保存"};
  if (ok) return {2, "部分保存失败", "策略代码已保存，但回测参数保存失败：\n" + params_error};
  // An empty error falls back to the general server text, so the toast always names some reason.
  return {2, "保存失败", "策略代码保存失败：\n" + (error.empty() ? std::string(kServerSaveFailed) : error)};
}

ToastRequest MakeCodeSaveToast(bool ok, const std::string& error, const std::string& success_text) {
  if (ok) return {1, "保存成功", success_text};
  return {2, "保存失败", "策略代码保存失败\n" + (error.empty() ? std::string(kServerSaveFailed) : error)};
}

void DeliverSaveToast(zov::uikit::HWND main_window, ToastRequest toast) {
  // The message gets a copy, because the original is still needed for the queue if posting fails.
  if (main_window != nullptr &&
      zov::uikit::PostMessage(main_window, kMsgToastRequest, 0, std::make_unique<ToastRequest>(toast))) {
    return;
  }
  PendingToasts& pending = Pending();
  {
    std::lock_guard lock(pending.mutex);
    pending.queue.push_back(std::move(toast));
  }
  // Wakes the host once the lock is released, so a loop that is asleep gets a chance to drain the
  // queue and does not run into a held mutex.
  zov::uikit::CurrentHost().WakeUp();
}

size_t ShowPendingSaveToasts() {
  PendingToasts& pending = Pending();
  std::deque<ToastRequest> shown;
  std::function<void(const ToastRequest&)> presenter;
  {
    std::lock_guard lock(pending.mutex);
    // Taking the whole queue at once empties it under the lock, and the toasts are shown after it
    // is released. A presenter that queues another toast therefore does not deadlock; that toast
    // waits for the next call.
    shown.swap(pending.queue);
    presenter = pending.presenter;
  }
  for (const ToastRequest& toast : shown) {
    if (presenter) {
      presenter(toast);
    } else {
      // Without a presenter the toasts go to the log and are not queued again, yet they still
      // count in the returned number.
      spdlog::info("toast {} {}: {}", toast.kind, toast.title, toast.text);
    }
  }
  return shown.size();
}

// Affects toasts that are already waiting too, since the presenter is read when the queue is
// drained and not when a toast is added.
void SetStandaloneToastPresenter(std::function<void(const ToastRequest&)> presenter) {
  std::lock_guard lock(Pending().mutex);
  Pending().presenter = std::move(presenter);
}

// params_ok and params_error are fixed when the callback is made, so the parameters must have been
// saved by then; only the code result arrives later.
CodeSaveResultCallback MakeBacktestSaveResultCallback(zov::uikit::HWND main_window, bool params_ok,
                                                      std::string params_error,
                                                      std::optional<zov::uikit::POINT> anchor) {
  return [main_window, params_ok, params_error = std::move(params_error), anchor](bool ok,
                                                                                  const std::string& error) {
    DeliverSaveToast(main_window,
                     WithAnchor(MakeBacktestSaveToast(ok, error, params_ok, params_error), anchor));
  };
}

CodeSaveResultCallback MakeCodeSaveResultCallback(zov::uikit::HWND main_window, std::string success_text,
                                                  std::optional<zov::uikit::POINT> anchor) {
  return [main_window, success_text = std::move(success_text), anchor](bool ok, const std::string& error) {
    DeliverSaveToast(main_window, WithAnchor(MakeCodeSaveToast(ok, error, success_text), anchor));
  };
}

std::function<void(const std::string& code)> MakeWorkspaceExportCallback(zov::uikit::HWND main_window,
                                                                         int32_t strategy_id,
                                                                         std::string name,
                                                                         int32_t page_type) {
  // name is copied into each request rather than moved, so the callback can be called more than
  // once.
  return [main_window, strategy_id, name = std::move(name), page_type](const std::string& code) {
    zov::uikit::PostMessage(
        main_window, kMsgWorkspaceExport, 0,
        std::make_unique<WorkspaceExportRequest>(WorkspaceExportRequest{strategy_id, name, code, page_type}));
  };
}

void CopyEditorCode(IEditorActions& actions, const std::string& code) {
  if (code.empty()) {
    actions.ShowMessageToast("没有可复制的代码");
    return;
  }
  // The toast depends on what SetClipboardText returns, so a refused clipboard is reported as a
  // failure.
  actions.ShowMessageToast(actions.SetClipboardText(code) ? "策略代码已复制到剪贴板" : "复制到剪贴板失败");
}

void SaveStrategyVersionFromEditor(IEditorActions& actions, const VersionSaveRequest& request,
                                   const std::string& code) {
  if (code.empty()) {
    actions.ShowMessageToast("没有可保存的策略代码");
    return;
  }
  std::optional<std::string> note =
      actions.ShowStrategyVersionSaveDialog(request.main_window, request.suggested_note);
  // No value means the dialog was cancelled and ends quietly. An empty note is a different case:
  // the user accepted without a remark and is asked once more before saving.
  if (!note) return;
  if (note->empty() && !ConfirmBox(request.main_window, "保存版本",
                                   "未填写备注，仍要保存当前策略代码为历史版本吗？", "保存")) {
    return;
  }
  std::string error;
  if (actions.SaveStrategyVersion(request.strategy_id, request.strategy_name, code, *note, request.summary,
                                  error)) {
    actions.ShowMessageToast("策略版本已保存");
  } else {
    actions.ShowMessageToast(error);
  }
}

}  // namespace quorvel::mainframe
