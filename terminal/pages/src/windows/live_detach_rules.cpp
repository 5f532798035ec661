// The detached live window's placement and command names.

#include "pages/windows/live_detach_rules.h"

#include <algorithm>
#include <utility>

namespace quorvel::pages {

// Turns plain data into decisions for the detached live window and keeps no state of its own. The
// placement insets the second work area by 20 on each side and caps the size at 1600 by 960. It
// gives nothing for fewer than two areas or a width of 100 or less, and the caller then centres
// the window. Command texts become enum values here, and a separate test tells which commands
// borrow the live selection.
std::optional<zov::uikit::RECT> LiveDetachPlacement(const std::vector<zov::uikit::RECT>& work_areas) {
  if (work_areas.size() < 2) return std::nullopt;
  const zov::uikit::RECT& area = work_areas[1];
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 100) return std::nullopt;
  const int left = area.left + 20;
  const int top = area.top + 20;
  // For an area of 1920,0 to 3840,1040 this gives left 1940, top 20, right 3540 and bottom 980.
  return zov::uikit::RECT{left, top, left + std::min(width - 40, 1600), top + std::min(height - 40, 960)};
}

ParsedDetachCommand ParseDetachCommand(std::string_view text) {
  // Several texts may share one command: "start", "stop" and "save_code" are what the window
  // forwards for its editor's messages.
  static const std::pair<const char*, DetachCommand> kNames[] = {
      {"lt.news.refresh", DetachCommand::kNewsRefresh},
      {"lt.save.code", DetachCommand::kSaveCode},
      {"save_code", DetachCommand::kSaveCode},
      {"lt.detach.start", DetachCommand::kStart},
      {"start", DetachCommand::kStart},
      {"lt.detach.stop", DetachCommand::kStop},
      {"stop", DetachCommand::kStop},
      {"lt.copy.code", DetachCommand::kCopyCode},
      {"lt.reflash.code", DetachCommand::kReloadCode},
      {"lt.universe.import", DetachCommand::kUniverseImport},
      {"lt.universe.add", DetachCommand::kUniverseAdd},
      {"lt.universe.remove", DetachCommand::kUniverseRemove},
      {"lt.save.version", DetachCommand::kSaveVersion},
      {"lt.history.versions", DetachCommand::kHistoryVersions},
      {"lt.export.workspace", DetachCommand::kExportWorkspace},
      {"lt.import.workspace", DetachCommand::kImportWorkspace},
      {"lt.open.terminal", DetachCommand::kOpenTerminal},
  };
  // This command carries an argument after the colon, so it is matched by prefix before the exact
  // names are tried.
  constexpr std::string_view kNewsOpen = "lt.news.open:";
  if (text.substr(0, kNewsOpen.size()) == kNewsOpen) {
    return {DetachCommand::kNewsOpen, std::string(text.substr(kNewsOpen.size()))};
  }
  for (const auto& [name, command] : kNames) {
    if (text == name) return {command, {}};
  }
  return {};
}

bool DetachCommandBorrowsLiveSelection(DetachCommand command) {
  switch (command) {
    case DetachCommand::kSaveVersion:
    case DetachCommand::kHistoryVersions:
    case DetachCommand::kExportWorkspace:
    case DetachCommand::kImportWorkspace:
    case DetachCommand::kOpenTerminal:
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel::pages
