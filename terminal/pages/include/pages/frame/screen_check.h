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

// What a state shows that did not happen there ("foreign-marks": a live chart
// marking orders with no live strategy selected; "replay-ticks": a backtest's
// replay in the live tick tables).
struct StateFinding {
  std::string rule;
  std::string control;
  std::string what;
};

struct ScreenCheck {
  std::string name;  // "main.page6.strategy1": top page 6, strategy page 1
  std::vector<zov::uikit::ControlRecord> controls;
  std::vector<zov::uikit::LayoutProblem> problems;
  std::vector<StateFinding> state_findings;  // the states' own checks
};

// Calls `shown` with each screen while it is shown (for a picture), after
// its dump and check.
std::vector<ScreenCheck> CheckMainWindowScreens(quorvel::mainframe::CMainFrame& frame,
                                                const std::function<void(const ScreenCheck&)>& shown = {});

// The states a trader reaches from the opening pages, each dumped, checked
// and handed to `shown` as it shows: a backtest selected, the live page after
// it with no strategy of its own, a live strategy selected and its news card
// open, a paper strategy selected with their lists and overview filled, the
// backtest page's sections folded and opened again, the agent's pane open
// beside the live and the paper page ("agent-pane-closed" when it did not
// open), and the backtest page shown again from the live page. `settle` lets the
// window's loads and ticks come in (the caller's pump).
std::vector<ScreenCheck> CheckMainWindowStates(quorvel::mainframe::CMainFrame& frame,
                                               const std::function<void()>& settle,
                                               const std::function<void(const ScreenCheck&)>& shown = {});

}  // namespace quorvel::pages
