#pragma once
// The strategy workspace: a folder tree in the user's data folder that hands
// a strategy's code to an external coding agent and takes it back. One
// folder per strategy ("{id}_{sanitised name}") with "strategy.py" and a
// guide "CLAUDE.md"; a root guide and the shared API documents in "docs".
// No state in memory: every operation works on the files. UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::remote {

using WorkspacePath = std::filesystem::path;

// The program's folder (empty when unknown).
WorkspacePath GetModuleDirectory();
// "strategy_workspace" in the user's data folder, unless a test set another root.
WorkspacePath GetStrategyWorkspaceRoot();
// Tests point the root elsewhere; an empty path restores the default.
void SetStrategyWorkspaceRoot(const WorkspacePath& root);
// The product name the guides carry ("Quorvel" unless the program sets its brand's).
void SetWorkspaceProductName(const std::string& name);

// Code points (wchar_t holds one here).
std::wstring SanitizeWorkspaceName(const std::wstring& name);
// The strategy folder name alone: id, "_", the sanitised name.
std::string StrategyWorkspaceFolderName(int32_t id, const std::string& utf8_name);
WorkspacePath MakeStrategyWorkspaceDirName(int32_t id, const std::string& utf8_name);
WorkspacePath MakeWorkspacePathAbsolute(const WorkspacePath& path);
void EnsureWorkspaceDirectory(const WorkspacePath& path);
WorkspacePath MakeWorkspaceStrategyFilePath(const WorkspacePath& folder);
bool WorkspaceStrategyFileExists(const WorkspacePath& folder);

// Each appends its messages to `error` ("\n" between them).
bool CopyWorkspaceDocs(std::string& error);
bool WriteWorkspaceAgentGuide(std::string& error);
bool WriteStrategyAgentGuide(int32_t id, const std::string& name, std::string& error);
// An older export's "docs" folder is renamed aside ("docs.old", numbered), never deleted.
void RemoveLegacyStrategyDocs(const WorkspacePath& folder);
// Prepares the workspace for the strategy and shows its folder; does not write "strategy.py".
void ExportStrategyWorkspace(int32_t id, const std::string& name, std::string* error = nullptr);

bool WriteWorkspaceStrategyFile(const WorkspacePath& folder, const std::string& code, std::string& error);
std::optional<std::string> ImportStrategyFromWorkspace(const WorkspacePath& folder, std::string& error);
std::string NormalizeLineEndings(const std::string& text);
bool WorkspaceCodeEquals(const std::string& a, const std::string& b);
bool WriteUtf8TextFile(const WorkspacePath& path, const std::string& text);

}  // namespace quorvel::remote
