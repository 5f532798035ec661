#pragma once
// The coding console: a terminal window in a strategy's workspace folder
// running the coding agent `claude`. Started from an argument vector
// (x-terminal-emulator, else xterm), each in its own process group, all
// stopped when the main window goes away.

#include <cstdint>
#include <string>
#include <vector>

#include "remote/workspace/strategy_workspace.h"

namespace quorvel::remote {

inline constexpr const char* kCodingAgentCommand = "claude";

// Prepares the folder and starts the console; false with `error` set.
bool OpenStrategyWorkspaceTerminal(int32_t id, const std::string& name, std::string& error);
// Title: the folder's last component, else "strategy".
bool LaunchWorkspaceTerminal(const WorkspacePath& folder);
bool StartWorkspaceConsoleProcess(const std::vector<std::string>& argv, const WorkspacePath& folder,
                                  const std::string& title);
// Stops every recorded console's process group.
void ShutdownWorkspaceProcesses();
// Consoles recorded and not yet shut down.
size_t WorkspaceProcessCount();

}  // namespace quorvel::remote
