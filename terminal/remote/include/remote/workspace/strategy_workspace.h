#pragma once
// The strategy workspace's export: the one workspace (strategy_workspace.h
// of the strategy area: root, folder names, "strategy.py") with a guide
// "CLAUDE.md" per strategy, a root guide and the shared API documents in
// "docs". No state in memory: every operation works on the files. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "strategy/strategy_workspace.h"

namespace quorvel::remote {

using WorkspacePath = std::filesystem::path;

// The program's folder (empty when unknown).
WorkspacePath GetModuleDirectory();
// The product name the guides carry ("Quorvel" unless the program sets its brand's).
void SetWorkspaceProductName(const std::string& name);

// The one workspace's root, folder-name rule and files (strategy area).
using strategy::EnsureWorkspaceDirectory;
using strategy::GetStrategyWorkspaceRoot;
using strategy::ImportStrategyFromWorkspace;
using strategy::MakeStrategyWorkspaceDirName;
using strategy::MakeWorkspacePathAbsolute;
using strategy::MakeWorkspaceStrategyFilePath;
using strategy::NormalizeLineEndings;
using strategy::SanitizeWorkspaceName;
using strategy::SetStrategyWorkspaceRoot;
using strategy::StrategyWorkspaceFolderName;
using strategy::WorkspaceCodeEquals;
using strategy::WorkspaceStrategyFileExists;
using strategy::WriteWorkspaceStrategyFile;

// Each appends its messages to `error` ("\n" between them).
bool CopyWorkspaceDocs(std::string& error);
bool WriteWorkspaceAgentGuide(std::string& error);
bool WriteStrategyAgentGuide(int32_t id, const std::string& name, std::string& error);
// An older export's "docs" folder is renamed aside ("docs.old", numbered), never deleted.
void RemoveLegacyStrategyDocs(const WorkspacePath& folder);
// Prepares the workspace for the strategy and shows its folder; does not write "strategy.py".
void ExportStrategyWorkspace(int32_t id, const std::string& name, std::string* error = nullptr);
// A text file below the root; links are not followed (strategy::WriteWorkspaceFile).
bool WriteUtf8TextFile(const WorkspacePath& path, const std::string& text);

}  // namespace quorvel::remote
