#pragma once
// The detached live window's rules: where it opens, and the commands it
// hands back to the main window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/uikit/ui_types.h"

namespace quorvel::pages {

// The window's rectangle on the second monitor's work area (+20, at most
// 1600 × 960); none when it is to be centred (one monitor, or a second work
// area at most 100 pixels wide).
std::optional<zov::uikit::RECT> LiveDetachPlacement(const std::vector<zov::uikit::RECT>& work_areas);

enum class DetachCommand {
  kUnknown,
  kNewsRefresh,
  kNewsOpen,  // argument: the card's control name
  kSaveCode,
  kStart,
  kStop,
  kCopyCode,
  kReloadCode,
  kUniverseImport,
  kUniverseAdd,
  kUniverseRemove,
  kSaveVersion,
  kHistoryVersions,
  kExportWorkspace,
  kImportWorkspace,
  kOpenTerminal,
};
struct ParsedDetachCommand {
  DetachCommand command = DetachCommand::kUnknown;
  std::string argument;
};
// Ctrl+S arrives as "save_code", F5 and F6 as "start" and "stop"; the
// window's buttons by their names.
ParsedDetachCommand ParseDetachCommand(std::string_view text);
// The commands run with the window's strategy as the live page's for the call.
bool DetachCommandBorrowsLiveSelection(DetachCommand command);

}  // namespace quorvel::pages
