/*
 * Moves the folders of an old workspace root into a new one and reports which names moved and
 * which stayed. A name already taken in the new root stays in the old one, and so does a folder
 * whose rename fails.
 */
#include "strategy/workspace_move.h"

#include <spdlog/spdlog.h>

#include "zov/os/user_paths.h"

namespace quorvel::strategy {

namespace fs = std::filesystem;

WorkspaceMoveReport MoveOldWorkspaceFolders(const fs::path& old_root, const fs::path& new_root) {
  WorkspaceMoveReport report;
  std::error_code ec;
  if (old_root.empty() || !fs::is_directory(fs::symlink_status(old_root, ec))) return report;
  fs::create_directories(new_root, ec);
  for (const auto& entry : fs::directory_iterator(old_root, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code entry_ec;
    // The status of the link itself is read, so a link to a folder is passed over, as are plain
    // files; neither enters the report.
    if (!fs::is_directory(fs::symlink_status(entry.path(), entry_ec))) continue;
    const fs::path target = new_root / name;
    if (fs::exists(fs::symlink_status(target, entry_ec))) {
      report.kept.push_back(name);
      continue;
    }
    fs::rename(entry.path(), target, entry_ec);
    if (entry_ec) {
      report.kept.push_back(name);
    } else {
      report.moved.push_back(name);
    }
  }
  fs::remove(old_root, ec);  // only when empty
  if (!report.moved.empty()) {
    spdlog::info("strategy workspace: moved {} folder(s) from {} to {}", report.moved.size(),
                 old_root.string(), new_root.string());
  }
  if (!report.kept.empty()) {
    spdlog::warn("strategy workspace: {} folder(s) left in {}: the same names exist in {}",
                 report.kept.size(), old_root.string(), new_root.string());
  }
  return report;
}

// Empty without a user data folder, which makes the move above return an empty report.
fs::path OldEditorWorkspaceRoot() {
  const std::string data = zov::os::UserDataDir();
  return data.empty() ? fs::path() : fs::path(data) / "quorvel" / "workspace";
}

}  // namespace quorvel::strategy
