#pragma once
// The one strategy workspace: folders an earlier version kept under another
// root move into GetStrategyWorkspaceRoot() once, at the first start.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::strategy {

struct WorkspaceMoveReport {
  std::vector<std::string> moved;  // folder names now under the new root
  std::vector<std::string> kept;   // left where they were: the new root has that name already
};

// Moves every folder directly under `old_root` into `new_root` unless one of
// that name exists there; links are never followed or moved. The old root is
// removed once empty. Nothing happens when it does not exist.
WorkspaceMoveReport MoveOldWorkspaceFolders(const std::filesystem::path& old_root,
                                            const std::filesystem::path& new_root);

// "quorvel/workspace" in the user's data folder, the root of the editor's
// export before there was one workspace.
std::filesystem::path OldEditorWorkspaceRoot();

}  // namespace quorvel::strategy
