// Save version and history versions of the code toolbars: the editor's code
// into the engine's version store with the user's notes, and a chosen
// version back into the editor and the strategy centre.

#include <fmt/format.h>

#include "app/shell/cef_control_ui.h"
#include "mainframe/main_frame.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/editor/editor_page_controller.h"
#include "pages/editor/strategy_version_dialogs.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

// Stores the editor's code as a version with notes and a balance summary, and brings a chosen
// version back. Both directions start with GuardWorkspaceSelection, which reports its own
// refusals. Saving fetches the summary first, then receives the code in a callback that asks for
// notes and writes the version. Restoring runs from the list dialog through a confirmation to the
// editor, the shared context record and finally the strategy centre.
void EditorPageController::SaveStrategyVersionFromEditor(int mode) {
  auto selection = GuardWorkspaceSelection(mode);
  if (!selection) return;
  auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(ModeEditor(mode));
  if (editor == nullptr) return;
  const auto [strategy_id, name] = *selection;
  const StrategyVersionSummary summary = mode == kModeBacktest
                                             ? quorvel::strategy::FetchBacktestBalanceSummary(strategy_id)
                                             : quorvel::strategy::FetchStrategyBalanceSummary(strategy_id);
  const std::string metrics_text = quorvel::strategy::FormatVersionBacktestLabel(summary);
  editor->FetchCode([this, strategy_id, name, summary, metrics_text](const std::string& code) {
    SaveVersionWithNotes(strategy_id, name, code, summary, metrics_text);
  });
}

// Runs once the editor has delivered its code. Empty code is refused before any dialog opens, and
// cancelling either dialog stores nothing.
void EditorPageController::SaveVersionWithNotes(int32_t strategy_id, const std::string& name,
                                                const std::string& code,
                                                const StrategyVersionSummary& summary,
                                                const std::string& metrics_text) {
  if (code.empty()) {
    frame_.ShowToast(0, "提示", "没有可保存的策略代码");
    return;
  }
  CStrategyVersionSaveDialog dialog(metrics_text);
  if (dialog.RunModal(DialogOwner(), "保存策略版本") != quorvel::mainframe::kDialogConfirmed) return;
  // Empty notes are allowed, but only after a second confirmation.
  if (dialog.notes().empty() &&
      !quorvel::mainframe::ConfirmBox(DialogOwner(), "保存版本",
                                      "未填写备注，仍要保存当前策略代码为历史版本吗？", "保存")) {
    return;
  }
  std::string error;
  if (quorvel::strategy::SaveStrategyVersion(strategy_id, name, code, dialog.notes(), summary, error)) {
    frame_.ShowToast(1, "", "策略版本已保存");
  } else {
    frame_.ShowToast(2, "", error);
  }
}

// Returns the chosen version id; an empty string stands for both a failed listing and a cancelled
// dialog.
std::string EditorPageController::ShowStrategyVersionList(int32_t strategy_id, const std::string& name) {
  std::string error;
  std::vector<StrategyVersionEntry> versions =
      quorvel::strategy::ListStrategyVersions(strategy_id, name, error);
  // Failure is judged by the error text, not by the list, so a strategy without versions still
  // gets the dialog.
  if (!error.empty()) {
    MessageBoxService().Show(DialogOwner(), error, "历史版本", MB_OK | MB_ICONWARNING);
    return {};
  }
  CStrategyVersionListDialog dialog(strategy_id, name, std::move(versions));
  if (dialog.RunModal(DialogOwner(), "历史代码版本") != quorvel::mainframe::kDialogConfirmed) return {};
  return dialog.selected_version_id();
}

void EditorPageController::RestoreStrategyVersion(int mode) {
  auto selection = GuardWorkspaceSelection(mode);
  if (!selection) return;
  const auto [strategy_id, name] = *selection;
  const std::string version_id = ShowStrategyVersionList(strategy_id, name);
  if (version_id.empty()) return;
  std::string error;
  // The dialog returns only an id, so the list is read again for the saved time and summary shown
  // in the confirmation. An id that is no longer listed ends the restore quietly.
  const std::vector<StrategyVersionEntry> versions =
      quorvel::strategy::ListStrategyVersions(strategy_id, name, error);
  auto it = std::find_if(versions.begin(), versions.end(),
                         [&](const StrategyVersionEntry& v) { return v.version_id == version_id; });
  if (it == versions.end()) return;
  if (!quorvel::mainframe::ConfirmBox(
          DialogOwner(), "恢复历史版本",
          fmt::format("确定将版本「{}」的代码恢复到当前编辑器吗？\n保存时间：{}\n{}", version_id,
                      it->saved_at, quorvel::strategy::FormatVersionBacktestLabel(it->summary)),
          "恢复")) {
    return;
  }
  const std::optional<std::string> code =
      quorvel::strategy::RestoreStrategyVersion(strategy_id, name, version_id, error);
  // Nothing has been changed up to here, so a failed restore leaves the editor, the record and the
  // server as they were.
  if (!code) {
    frame_.ShowToast(2, "", error);
    return;
  }
  if (auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(ModeEditor(mode))) editor->SetText(*code);
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // The record is looked up by id again, since the dialogs ran without the lock and it may have
    // gone.
    if (auto record = context->strategies.find(strategy_id);
        record != context->strategies.end() && record->second) {
      record->second->python_code = *code;
    }
  }
  std::string save_error;
  // The editor and the context record already hold the restored code, and they keep it when the
  // server refuses the change; only the toast tells the difference.
  if (CStrategyCenterClient::Instance()->ModifyCode(strategy_id, *code, save_error)) {
    frame_.ShowToast(1, "", "历史版本代码已恢复到当前策略");
  } else {
    frame_.ShowToast(2, "", save_error.empty() ? "保存策略代码到服务器失败" : save_error);
  }
}

}  // namespace quorvel::pages
