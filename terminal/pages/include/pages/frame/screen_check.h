#pragma once
// The main window's screens as a user reaches them: each top page, and on
// the strategy top page each strategy page, reached as a click on its menu
// option does (the option selected, then the window's own switch, so the
// pages' width code runs), dumped and checked at the window's present size.

#include <functional>
#include <string>
#include <vector>

#include "zov/uikit/layout_check.h"

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct ScreenCheck {
  std::string name;  // "main.page6.strategy1": top page 6, strategy page 1
  std::vector<zov::uikit::ControlRecord> controls;
  std::vector<zov::uikit::LayoutProblem> problems;
};

// Calls `shown` with each screen while it is shown (for a picture), after
// its dump and check.
std::vector<ScreenCheck> CheckMainWindowScreens(quorvel::mainframe::CMainFrame& frame,
                                                const std::function<void(const ScreenCheck&)>& shown = {});

}  // namespace quorvel::pages
