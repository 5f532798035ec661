#include "remote/workspace/strategy_workspace_service.h"

#include <fmt/format.h>

#include "remote/workspace/strategy_workspace.h"
#include "remote/workspace/workspace_console.h"

namespace quorvel::remote {

std::optional<std::string> StrategyWorkspaceService::ExportStrategyCode(
    int32_t id, const std::string& name, const std::string& code,
    const std::function<bool()>& confirm_overwrite) {
  const WorkspacePath folder = MakeStrategyWorkspaceDirName(id, name);
  if (WorkspaceStrategyFileExists(folder)) {
    std::string error;
    const auto existing = ImportStrategyFromWorkspace(folder, error);
    if (!existing) return error;
    if (WorkspaceCodeEquals(code, *existing) || !(confirm_overwrite && confirm_overwrite())) {
      ExportStrategyWorkspace(id, name);
      return std::nullopt;
    }
  }
  std::string error;
  if (!WriteWorkspaceStrategyFile(folder, code, error)) return error;
  std::string collected;
  ExportStrategyWorkspace(id, name, &collected);
  std::string toast = fmt::format("策略【{}】已导出到工作区：\n{}", name, folder.string());
  if (!collected.empty()) toast += "\n\n" + collected;
  return toast;
}

std::optional<std::string> StrategyWorkspaceService::ImportStrategyCode(int32_t id, const std::string& name,
                                                                        std::string& error) {
  return ImportStrategyFromWorkspace(MakeStrategyWorkspaceDirName(id, name), error);
}

bool StrategyWorkspaceService::OpenTerminal(int32_t id, const std::string& name, std::string& error) {
  return OpenStrategyWorkspaceTerminal(id, name, error);
}

void StrategyWorkspaceService::Shutdown() {
  ShutdownWorkspaceProcesses();
}

}  // namespace quorvel::remote
