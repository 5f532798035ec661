#include "remote/workspace/strategy_workspace_service.h"

#include "remote/workspace/strategy_workspace.h"
#include "remote/workspace/workspace_console.h"
#include "strategy/workspace_move.h"

namespace quorvel::remote {

void StrategyWorkspaceService::ExportStrategyWorkspace(int32_t id, const std::string& name,
                                                       std::string* error) {
  remote::ExportStrategyWorkspace(id, name, error);
}

bool StrategyWorkspaceService::OpenStrategyWorkspaceTerminal(int32_t id, const std::string& name,
                                                             std::string& error) {
  return remote::OpenStrategyWorkspaceTerminal(id, name, error);
}

void StrategyWorkspaceService::ShutdownWorkspaceProcesses() {
  remote::ShutdownWorkspaceProcesses();
}

std::unique_ptr<strategy::IStrategyWorkspace> MakeProgramStrategyWorkspace() {
  const std::filesystem::path old_root = strategy::OldEditorWorkspaceRoot();
  const std::filesystem::path root = GetStrategyWorkspaceRoot();
  if (!old_root.empty() && root == old_root.parent_path() / "strategy_workspace")
    strategy::MoveOldWorkspaceFolders(old_root, root);
  return std::make_unique<StrategyWorkspaceService>();
}

}  // namespace quorvel::remote
