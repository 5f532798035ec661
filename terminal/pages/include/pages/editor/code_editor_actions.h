#pragma once
// What the code toolbars need besides the controller: the editor of each
// mode, the posted save result, the chart symbol read from code and the
// news link check.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mainframe/results/result_records.h"
#include "zov/uikit/ui_types.h"

namespace quorvel::pages {

using quorvel::mainframe::kMsgWorkspaceExport;
using quorvel::mainframe::WorkspaceExportRequest;

// The index of the code actions: 0 live, 1 backtest, 2 paper, 3 research,
// 4 stock selection (not the strategy page index).
enum CodeEditorMode : int {
  kModeLive = 0,
  kModeBacktest = 1,
  kModePaper = 2,
  kModeResearch = 3,
  kModeStockSelection = 4
};

struct CodeEditorModeInfo {
  const char* editor;        // "pyeditor.livetrading", …; null for an unknown mode
  const char* nothing_text;  // shown when the mode has no selected strategy
  const char* page_label;    // "实盘交易", …
  const char* prefix;        // toolbar prefix "lt", "bt", "pt", "rs", "ss"
};
CodeEditorModeInfo ModeInfo(int mode);
// The selected strategy of the mode's page.
int32_t SelectedStrategyOfMode(int mode);

// The symbol a strategy's code names first ("set_universe(", "set_benchmark(",
// "g.symbol", "symbol =", "symbol="): the first quoted text of at least six
// bytes after a marker; empty when none.
std::string ScanUniverseCallsInCode(std::string_view code);

}  // namespace quorvel::pages
