#pragma once
// The code editors of the pages and their code versions: the code toolbars'
// save, copy, reload and run, the agent's code edits, the workspace export,
// import and console, and saving and restoring versions. The strategy pages
// route the main window's editor messages to it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mainframe/page_controllers.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/editor/strategy_version_dialogs.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;

// What the editors borrow from the other pages.
struct EditorPageHooks {
  // The strategy pages' click registry (also for the seam's commands by name).
  std::function<void(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler)>
      register_click;
  // Left-bottom corner of a button in screen coordinates.
  std::function<std::optional<zov::uikit::POINT>(std::string_view button_name)> button_anchor;
  // A mode's editor and the dialogs' owner: a detached window's own while
  // its command runs.
  std::function<zov::uikit::CControlUI*(int mode)> mode_editor;
  std::function<zov::uikit::HWND()> dialog_owner;
  std::function<void(int32_t strategy_id)> switch_log_channel;
  std::function<void(int32_t strategy_id)> subscribe_status;
  // A start or stop through the worker; a refusal comes back and is shown.
  std::function<void(int32_t strategy_id, bool start)> request_run;
};

class EditorPageController final : public quorvel::mainframe::IEditorPage {
 public:
  // `state`: the pages' shared state (the page shown).
  EditorPageController(quorvel::mainframe::CMainFrame& frame, PageState& state, EditorPageHooks hooks);
  ~EditorPageController() override;

  // The code toolbars' and workspace buttons' clicks.
  void RegisterEditorRoutes();

  // ---- code editors
  void SaveEditorCode(std::string_view editor_name, int32_t strategy_id, const std::string& nothing_text,
                      const std::string& saved_text, std::optional<zov::uikit::POINT> anchor);
  // The generic save of a mode's toolbar ("rs.save.code", …).
  void SaveModeCode(int mode);
  void SaveLiveCode() override;
  void SaveBacktestCode() override;
  void CopyEditorCode(std::string_view editor_name);
  bool OnAgentCodeChanged(int32_t strategy_id, const std::string& code) override;
  // "rs.build.code" and "ss.run.code": starts the page's strategy through the worker.
  void RunSelectedStrategy(int mode);
  // The reload buttons: the centre's code into the record and the editor.
  void ReloadEditorCode(int mode);
  void ExportEditorCodeToWorkspace(int mode);
  void ImportEditorCodeFromWorkspace(int mode);
  void OpenTerminalInWorkspace(int mode);
  bool ConfirmWorkspaceOverwrite();
  // WM_USER+127: an editor's code goes into its strategy's workspace folder.
  void OnWorkspaceExport(const WorkspaceExportRequest& request);
  bool ExportCodeToWorkspace(const WorkspaceExportRequest& request) override;
  std::string ScanUniverseCallsInCode(const std::string& code) override;

  // ---- code versions (modes 0 live, 1 backtest, 2 paper)
  void SaveStrategyVersionFromEditor(int mode) override;
  void RestoreStrategyVersion(int mode) override;
  // The chosen version id; empty when none was chosen.
  std::string ShowStrategyVersionList(int32_t strategy_id, const std::string& name);

 private:
  void SaveVersionWithNotes(int32_t strategy_id, const std::string& name, const std::string& code,
                            const quorvel::strategy::StrategyVersionSummary& summary,
                            const std::string& metrics_text);
  // The selection guard of the workspace actions: the strategy and its name,
  // or nothing after a toast saying what is missing.
  std::optional<std::pair<int32_t, std::string>> GuardWorkspaceSelection(int mode);
  void RegisterClick(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler);
  std::optional<zov::uikit::POINT> ButtonAnchor(std::string_view button_name) const;
  zov::uikit::CControlUI* ModeEditor(int mode) const;
  zov::uikit::HWND DialogOwner() const;
  void SwitchStrategyLogChannel(int32_t strategy_id);
  void SubscribeStrategyStatus(int32_t strategy_id);
  void RequestRun(int32_t strategy_id, bool start);
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  EditorPageHooks hooks_;
};

}  // namespace quorvel::pages
