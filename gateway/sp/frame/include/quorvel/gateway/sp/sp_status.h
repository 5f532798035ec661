#pragma once
// The SP window's display copy of its configuration (SpStatusInfo), the
// window title, the status-strip tip pages and the search for the YAML file
// when the command line names none. No window code.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/gateway/sp/sp_views.h"

namespace quorvel::gateway::sp {

struct SpStatusInfo {
  std::string configPathText;
  std::string tradingServer;
  std::string investorIdText;
  std::string spAccount;
  std::string brokerId;
  std::string spAccessText;
  std::string messageServer;
  bool messageEnabled = true;
  std::string strategyServer;
  bool strategyEnabled = true;
  std::string datafeedServer;
};

// Defaults when the path is empty or the file does not load; never throws.
SpStatusInfo LoadSpStatusInfo(const std::string& config_path);
// "香港期货交易网关 · SP · investor " plus the investor the gateway runs as: the
// command line's id above 0 (it overrides the file's, as the run does), else
// the file's trading_center investor_id, else "—".
std::string SpWindowTitle(const std::string& config_path, int32_t command_line_investor = -1);

struct SpTipRow {
  std::string label;
  std::string value;
};
struct SpTipContent {
  std::string title;
  std::string status;
  SpColour statusColour = kNoColour;
  std::vector<SpTipRow> rows;
};

// "未连接" muted, "启动中"/"停止中" accent, anything else green.
SpColour StatusTextColour(const std::string& status);
SpTipContent BuildTradingCentreTip(const SpStatusInfo& info, const std::string& status);
SpTipContent BuildMessageCentreTip(const SpStatusInfo& info, const std::string& status);
SpTipContent BuildStrategyCentreTip(const SpStatusInfo& info, const std::string& status);

// `config/<name>` under `folder`, when that file exists; else empty.
std::string FindInConfigFolder(const std::string& folder, const std::string& name);
// `config/<name>` two levels above `folder` (A/B/C → A/config/name).
std::string FindInUpperConfigFolder(const std::string& folder, const std::string& name);

// The file the window uses when the command line names none: the stored
// path (settings key 2001) when it still exists, then the working folder,
// the executable's folders, then the older file name; empty when none.
std::string ResolveSpConfigPath(const std::string& stored_path, const std::string& exe_folder);

}  // namespace quorvel::gateway::sp
