#pragma once
// The full strategy workspace behind the one interface: the export writes the
// documents and the agent guides and shows the folder (strategy_workspace.h,
// folder_window.h), the console runs the coding agent (workspace_console.h). The program installs it into the
// main window
// (`InstallRemoteServices`), whose strategy pages and posted export use it.

#include <cstdint>
#include <memory>
#include <string>

#include "strategy/strategy_workspace.h"

namespace quorvel::remote {

class StrategyWorkspaceService final : public strategy::IStrategyWorkspace {
 public:
  void ExportStrategyWorkspace(int32_t id, const std::string& name, std::string* error) override;
  bool OpenStrategyWorkspaceTerminal(int32_t id, const std::string& name, std::string& error) override;
  void ShutdownWorkspaceProcesses() override;
};

// The workspace the program's main window gets: folders an earlier version
// kept under "quorvel/workspace" move first into the default root beside it
// (once: the old root goes when emptied; a root set elsewhere takes nothing).
std::unique_ptr<strategy::IStrategyWorkspace> MakeProgramStrategyWorkspace();

}  // namespace quorvel::remote
