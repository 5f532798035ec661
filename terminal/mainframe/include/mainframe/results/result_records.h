#pragma once
// Records the editor callbacks post to the main window, and the numbers of
// the posted results the window applies.

#include <cstdint>
#include <string>

#include "zov/uikit/ui_types.h"

namespace quorvel::mainframe {

inline constexpr zov::uikit::UINT kMsgOrder = 0x0400 + 104;
inline constexpr zov::uikit::UINT kMsgHoldRow = 0x0400 + 105;
inline constexpr zov::uikit::UINT kMsgOpenClosePair = 0x0400 + 106;
inline constexpr zov::uikit::UINT kMsgPortfolioSummary = 0x0400 + 107;
inline constexpr zov::uikit::UINT kMsgKLineReply = 0x0400 + 110;
inline constexpr zov::uikit::UINT kMsgStrategyLog = 0x0400 + 111;
inline constexpr zov::uikit::UINT kMsgStrategyStatus = 0x0400 + 113;
inline constexpr zov::uikit::UINT kMsgInvestorLog = 0x0400 + 114;
inline constexpr zov::uikit::UINT kMsgPositionPush = 0x0400 + 122;
inline constexpr zov::uikit::UINT kMsgAccountSnapshot = 0x0400 + 123;
inline constexpr zov::uikit::UINT kMsgInvestorStatus = 0x0400 + 124;
inline constexpr zov::uikit::UINT kMsgVoiceState = 0x0400 + 126;
inline constexpr zov::uikit::UINT kMsgWorkspaceExport = 0x0400 + 127;
inline constexpr zov::uikit::UINT kMsgBalancePush = 0x0400 + 130;
inline constexpr zov::uikit::UINT kMsgToastRequest = 0x0400 + 133;
inline constexpr zov::uikit::UINT kMsgEditorSave = 0x0400 + 134;
inline constexpr zov::uikit::UINT kMsgEditorStartStop = 0x0400 + 135;
inline constexpr zov::uikit::UINT kMsgBacktestFinished = 0x0400 + 136;
inline constexpr zov::uikit::UINT kMsgBacktestChart = 0x0400 + 137;
inline constexpr zov::uikit::UINT kMsgBacktestBars = 0x0400 + 138;
inline constexpr zov::uikit::UINT kMsgAgentChat = 0x0400 + 140;
inline constexpr zov::uikit::UINT kMsgAgentPresence = 0x0400 + 141;

// Status numbers of a strategy's status channel.
enum StrategyStatusCode : int32_t {
  kStatusStarting = 0,
  kStatusStarted = 1,
  kStatusStartFailed = 2,
  kStatusStopping = 3,
  kStatusStopped = 4,
  kStatusBacktestFinish = 5,
  kStatusUpdateUniverse = 6,
};

// A toast asked for from any thread (kind 1 success, 2 failure). Texts are
// UTF-8 like every text of the terminal.
struct ToastRequest {
  int32_t kind = 0;
  std::string title;
  std::string text;
  bool hasAnchor = false;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
};

// The refusal of a start or stop request the pages asked for, posted by its
// worker task as WM_USER+113 beside the status pushes.
struct RunRequestRefused {
  int32_t strategy_id = 0;
  bool was_start = true;
  std::string message;
};

// The editor's code of a strategy, to be written into its workspace.
struct WorkspaceExportRequest {
  int32_t strategyId = 0;
  std::string strategyName;
  std::string code;
  int32_t pageType = 0;  // not read by the window
};

}  // namespace quorvel::mainframe
