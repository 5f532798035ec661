#pragma once
// Shows a strategy's workspace folder in the desktop's file manager: its
// D-Bus "ShowFolders" (which reuses a window already showing the folder),
// else `xdg-open`. Only folders exactly one level below the workspace root.

#include <functional>
#include <string>

#include "remote/workspace/strategy_workspace.h"

namespace quorvel::remote {

// Absolute, lexically normal, canonical when it exists, without trailing '/'.
WorkspacePath NormalizeWorkspacePathForCompare(const WorkspacePath& path);
bool IsDirectWorkspaceChild(const WorkspacePath& normalised);
// "file:///a/b%20c" -> "/a/b c"; anything else empty.
WorkspacePath PathFromFileUrl(const std::string& url);
std::string FileUrlFromPath(const WorkspacePath& path);

void OpenWorkspaceFolderWindow(const WorkspacePath& folder);

// What shows a folder: returns whether it was shown. Tests install a recorder;
// an empty function restores the desktop's.
using FolderShower = std::function<bool(const WorkspacePath& folder)>;
void SetFolderShower(FolderShower shower);

}  // namespace quorvel::remote
