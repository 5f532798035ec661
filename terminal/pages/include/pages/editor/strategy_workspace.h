#pragma once
// The strategy workspace the code toolbars export to and import from: one
// folder per strategy under a workspace root, holding its strategy.py, and a
// console opened in it. The remote-agent area provides the full workspace
// (documents, agent guides); this is the least the pages need.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/os/url_opener.h"

namespace quorvel::pages {

class IStrategyWorkspace {
 public:
  virtual ~IStrategyWorkspace() = default;
  // The strategy's folder inside the workspace root.
  virtual std::string MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& strategy_name) = 0;
  // The folder's strategy.py, or nothing with the reason in `error`.
  virtual std::optional<std::string> ImportStrategyFromWorkspace(const std::string& folder,
                                                                 std::string& error) = 0;
  // Prepares the folder and opens the coding console in it.
  virtual bool OpenStrategyWorkspaceTerminal(int32_t strategy_id, const std::string& strategy_name,
                                             std::string& error) = 0;
  // Refreshes the folder (without writing strategy.py) and shows it.
  virtual bool ExportStrategyWorkspace(int32_t strategy_id, const std::string& strategy_name,
                                       std::string* error) = 0;
  virtual bool WorkspacePathExists(const std::string& folder) = 0;
  virtual bool WriteWorkspaceStrategyFile(const std::string& folder, const std::string& code,
                                          std::string& error) = 0;
};

// Starts a program from an argument vector in `folder` (empty: the current
// one) without waiting for it; its output goes nowhere.
zov::Status SpawnDetached(const std::vector<std::string>& argv, const std::string& folder = {});

// Equal code texts, CR LF taken as LF.
bool WorkspaceCodeEquals(std::string_view left, std::string_view right);
// A folder name from a strategy name that stays one level below the root:
// separators, "..", control characters and other unsafe characters become "_".
std::string SafeWorkspaceFolderName(int32_t strategy_id, std::string_view strategy_name);

// Folders under `root` (default: the one strategy workspace root, into which
// the folders of the old "quorvel/workspace" move at construction), named by
// the workspace's one rule (`strategy::MakeStrategyWorkspaceDirName`);
// the console and the file manager start through `launch` from argument
// vectors (default: detached processes).
class LocalStrategyWorkspace final : public IStrategyWorkspace {
 public:
  explicit LocalStrategyWorkspace(std::string root = {}, zov::os::LaunchFunction launch = {});
  std::string MakeStrategyWorkspaceDirName(int32_t strategy_id, const std::string& strategy_name) override;
  std::optional<std::string> ImportStrategyFromWorkspace(const std::string& folder,
                                                         std::string& error) override;
  bool OpenStrategyWorkspaceTerminal(int32_t strategy_id, const std::string& strategy_name,
                                     std::string& error) override;
  bool ExportStrategyWorkspace(int32_t strategy_id, const std::string& strategy_name,
                               std::string* error) override;
  bool WorkspacePathExists(const std::string& folder) override;
  bool WriteWorkspaceStrategyFile(const std::string& folder, const std::string& code,
                                  std::string& error) override;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  zov::os::LaunchFunction launch_;
};

}  // namespace quorvel::pages
