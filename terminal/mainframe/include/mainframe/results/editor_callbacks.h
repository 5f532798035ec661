#pragma once
// What finishes the editor's code commands: copying the code, the code for
// a workspace export, saving a version, and the outcome of a code save. The
// save outcomes may arrive on any thread: while the main window exists they
// only post a ToastRequest to it; without one the toast waits for the UI
// thread, which shows it with ShowPendingSaveToasts. No window is made on
// another thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mainframe/results/result_records.h"
#include "strategy/strategy_versions.h"
#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

// What the code commands use of the pages and the platform.
class IEditorActions {
 public:
  virtual ~IEditorActions() = default;
  virtual void ShowMessageToast(const std::string& text) = 0;
  // False when the clipboard could not take the text.
  virtual bool SetClipboardText(const std::string& text) = 0;
  // The note typed in the version-note dialog, or nothing when cancelled.
  virtual std::optional<std::string> ShowStrategyVersionSaveDialog(zov::uikit::HWND parent,
                                                                   const std::string& suggested_note) = 0;
  virtual bool SaveStrategyVersion(int32_t strategy_id, const std::string& name, const std::string& code,
                                   const std::string& note,
                                   const quorvel::strategy::StrategyVersionSummary& summary,
                                   std::string& error) = 0;
};

using CodeSaveResultCallback = std::function<void(bool ok, const std::string& error)>;

// Backtest page: the code save's outcome together with the parameter save's.
ToastRequest MakeBacktestSaveToast(bool ok, const std::string& error, bool params_ok,
                                   const std::string& params_error);
// Any other page: `success_text` on success.
ToastRequest MakeCodeSaveToast(bool ok, const std::string& error, const std::string& success_text);

CodeSaveResultCallback MakeBacktestSaveResultCallback(zov::uikit::HWND main_window, bool params_ok,
                                                      std::string params_error,
                                                      std::optional<zov::uikit::POINT> anchor);
CodeSaveResultCallback MakeCodeSaveResultCallback(zov::uikit::HWND main_window, std::string success_text,
                                                  std::optional<zov::uikit::POINT> anchor);

// Posts the toast to the main window, or queues it for the UI thread.
void DeliverSaveToast(zov::uikit::HWND main_window, ToastRequest toast);
// UI thread: shows the queued toasts through the presenter; how many.
size_t ShowPendingSaveToasts();
// Shows a toast without a main window (the chrome's popup); empty: logged.
void SetStandaloneToastPresenter(std::function<void(const ToastRequest&)> presenter);

// The editor's code for the workspace export: posts a WorkspaceExportRequest.
std::function<void(const std::string& code)> MakeWorkspaceExportCallback(zov::uikit::HWND main_window,
                                                                         int32_t strategy_id,
                                                                         std::string name, int32_t page_type);

void CopyEditorCode(IEditorActions& actions, const std::string& code);

struct VersionSaveRequest {
  zov::uikit::HWND main_window = nullptr;
  int32_t strategy_id = 0;
  std::string strategy_name;
  quorvel::strategy::StrategyVersionSummary summary;
  std::string suggested_note;
};
void SaveStrategyVersionFromEditor(IEditorActions& actions, const VersionSaveRequest& request,
                                   const std::string& code);

}  // namespace quorvel::mainframe
