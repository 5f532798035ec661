#pragma once
// The one strategy workspace: one folder per strategy under
// GetStrategyWorkspaceRoot() (strategy_versions.h), named by
// StrategyWorkspaceFolderName, holding its "strategy.py", its agent guide and
// its code versions. `IStrategyWorkspace` is what the editor's export, the
// main window and the coding console ask of it: the file operations are
// the same for every workspace (links planted in the folders are never
// followed); the remote area's workspace adds the documents, the guides, the
// folder window and the console, `MakeFolderStrategyWorkspace` gives the
// files alone. UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "strategy/strategy_versions.h"

namespace quorvel::strategy {

// The workspace's one folder-name rule: the decimal id, "_" and the name
// with control characters and `"*/:<>?\|` made "_", cut to its first
// kStrategyNameMaxChars characters, trailing spaces and dots removed,
// "strategy" when nothing is left. A name that is not valid UTF-8 is taken
// byte by byte. The id keeps two folders apart whatever their names; the
// result stays well below the system's 255-byte name limit and never leaves
// the root's level.
std::wstring SanitizeWorkspaceName(const std::wstring& name);
std::string StrategyWorkspaceFolderName(int32_t strategy_id, const std::string& utf8_name);

// The longest strategy name the dialogs, the agent's tools and the
// workspace take, in characters.
inline constexpr size_t kStrategyNameMaxChars = 64;
// Why `utf8_name` cannot name a strategy ("" when it can): empty, longer than
// kStrategyNameMaxChars characters, or holding a control character.
std::string StrategyNameProblem(const std::string& utf8_name);

// Relative paths are taken below the root; both in lexically normal form.
std::filesystem::path MakeWorkspacePathAbsolute(const std::filesystem::path& path);
std::filesystem::path MakeWorkspaceStrategyFilePath(const std::filesystem::path& folder);
void EnsureWorkspaceDirectory(const std::filesystem::path& path);
bool WorkspaceStrategyFileExists(const std::filesystem::path& folder);
// A file below the root, opened one component at a time without following a
// link and refused when it has more than one hard link; false (errno set)
// when refused or outside the root.
bool WriteWorkspaceFile(const std::filesystem::path& path, const std::string& bytes);
std::optional<std::string> ReadWorkspaceFile(const std::filesystem::path& path);
bool WriteWorkspaceStrategyFile(const std::filesystem::path& folder, const std::string& code,
                                std::string& error);
// The folder's strategy.py, or nothing with "工作区中未找到 strategy.py，请先使用「打开工作区」导出代码"
// (none) or "无法读取 strategy.py".
std::optional<std::string> ImportStrategyFromWorkspace(const std::filesystem::path& folder,
                                                       std::string& error);
// CR LF and a lone CR read as LF.
std::string NormalizeLineEndings(std::string_view text);
bool WorkspaceCodeEquals(std::string_view a, std::string_view b);

class IStrategyWorkspace {
 public:
  virtual ~IStrategyWorkspace() = default;
  // The strategy's folder under the one root; not created.
  virtual std::filesystem::path MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& name) {
    return strategy::MakeStrategyWorkspaceDirName(strategy_id, name);
  }
  virtual bool WorkspaceStrategyFileExists(const std::filesystem::path& folder) {
    return strategy::WorkspaceStrategyFileExists(folder);
  }
  virtual std::optional<std::string> ImportStrategyFromWorkspace(const std::filesystem::path& folder,
                                                                 std::string& error) {
    return strategy::ImportStrategyFromWorkspace(folder, error);
  }
  virtual bool WriteWorkspaceStrategyFile(const std::filesystem::path& folder, const std::string& code,
                                          std::string& error) {
    return strategy::WriteWorkspaceStrategyFile(folder, code, error);
  }
  // Refreshes the workspace around the strategy's folder and shows it; writes
  // no code. The texts of failed steps go to `error` when given.
  virtual void ExportStrategyWorkspace(int32_t strategy_id, const std::string& name, std::string* error) = 0;
  // Prepares the folder and opens the coding console in it; false with the reason.
  virtual bool OpenStrategyWorkspaceTerminal(int32_t strategy_id, const std::string& name,
                                             std::string& error) = 0;
  // Ends the consoles this workspace started.
  virtual void ShutdownWorkspaceProcesses() {}
};

// The export of the editor's code: a strategy.py that differs is replaced
// only when `confirm_overwrite` says yes; equal code or a no only refreshes
// the workspace. The text to show ("策略【{}】已导出到工作区：\n{}" and the
// refresh's errors, or the reason it failed), nothing when only refreshed.
std::optional<std::string> ExportCodeToWorkspace(IStrategyWorkspace& workspace, int32_t strategy_id,
                                                 const std::string& name, const std::string& code,
                                                 const std::function<bool()>& confirm_overwrite);

// The files alone: the export makes the folder, there is no console.
std::unique_ptr<IStrategyWorkspace> MakeFolderStrategyWorkspace();

}  // namespace quorvel::strategy
