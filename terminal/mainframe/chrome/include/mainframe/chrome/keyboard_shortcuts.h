#pragma once
// The main window's keyboard shortcuts as a table: key, modifiers and the
// pages shown decide the action; anything else goes on to the controls.

#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

enum class ShortcutAction {
  kNone,                              // passed on
  kSaveLiveCode,                      // Ctrl+S on the live page
  kSaveBacktestCode,                  // Ctrl+S on the backtest page
  kStartLiveStrategy,                 // F5 on the live page
  kStopLiveStrategy,                  // F6 on the live page
  kTogglePositionPanel,               // Space, Ctrl+B
  kTogglePositionPanelAndQuickOrder,  // Space on the A-share market-watch page
};

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// Top page 6 is the strategy page (strategy pages 1 backtest, 2 paper, 3
// live); top page 5 is market watch (market 0 A-shares).
ShortcutAction ClassifyShortcut(zov::uikit::UINT virtual_key, KeyModifiers modifiers, int top_page,
                                int strategy_page, int market);

// The modifiers as the UI thread last saw them.
KeyModifiers CurrentKeyModifiers();

}  // namespace quorvel::mainframe
