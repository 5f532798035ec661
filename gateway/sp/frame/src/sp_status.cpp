#include "quorvel/gateway/sp/sp_status.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <system_error>

namespace quorvel::gateway::sp {

namespace fs = std::filesystem;

namespace {

// A scalar's text, "null" for a null value, empty for anything else or on error.
std::string ReadYamlText(const YAML::Node& map, const char* key) {
  try {
    if (!map.IsDefined() || !map.IsMap()) return {};
    const YAML::Node value = map[key];
    if (!value.IsDefined()) return {};
    if (value.IsNull()) return "null";
    if (!value.IsScalar()) return {};
    return value.as<std::string>();
  } catch (const YAML::Exception&) {
    return {};
  }
}

bool ReadIntText(const YAML::Node& map, const char* key, std::string& out) {
  try {
    const YAML::Node value = map[key];
    if (!value.IsDefined()) return false;
    out = std::to_string(value.as<int>());
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

void ReadEnabled(const YAML::Node& map, bool& out) {
  try {
    const YAML::Node value = map["enabled"];
    if (value.IsDefined()) out = value.as<bool>();
  } catch (const YAML::Exception&) {
  }
}

// The dashed key when it is a mapping, else the underscored one.
YAML::Node Section(const YAML::Node& root, const char* preferred, const char* other) {
  if (preferred != nullptr) {
    const YAML::Node first = root[preferred];
    if (first.IsDefined() && first.IsMap()) return first;
  }
  return root[other];
}

bool IsMapping(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::u8path(path), ec);
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

SpStatusInfo LoadSpStatusInfo(const std::string& config_path) {
  SpStatusInfo info;
  if (config_path.empty()) return info;
  YAML::Node root;
  try {
    root = YAML::LoadFile(fs::u8path(config_path).string());
  } catch (const std::exception&) {
    return info;
  }
  info.configPathText = config_path;
  try {
    if (!root.IsMap()) return info;
    const YAML::Node trading = root["trading_center"];
    if (IsMapping(trading)) {
      info.tradingServer = ReadYamlText(trading, "server");
      if (info.tradingServer.empty()) info.tradingServer = ReadYamlText(trading, "address");
      ReadIntText(trading, "investor_id", info.investorIdText);
    }
    const YAML::Node spt = Section(root, "sp-trade", "sp_trade");
    if (IsMapping(spt)) {
      const std::string host = ReadYamlText(spt, "host");
      std::string port;
      ReadIntText(spt, "port", port);
      if (!host.empty() && !port.empty()) {
        info.spAccessText = host + ":" + port;
      } else if (!port.empty()) {
        info.spAccessText = "SP 端口 " + port;
      }
      info.spAccount = ReadYamlText(spt, "user_id");
      const YAML::Node accounts = spt["accounts"];
      if (accounts.IsDefined() && accounts.IsSequence() && accounts.size() > 0) {
        const YAML::Node first = accounts[0];
        const std::string account_no = ReadYamlText(first, "account_no");
        if (!account_no.empty()) info.spAccount = account_no;
        const std::string broker = ReadYamlText(first, "broker_id");
        if (!broker.empty()) info.brokerId = broker;
      }
    }
    const YAML::Node strategy = Section(root, "strategy-center", "strategy_center");
    if (IsMapping(strategy)) {
      info.strategyServer = ReadYamlText(strategy, "server");
      ReadEnabled(strategy, info.strategyEnabled);
    }
    const YAML::Node message = Section(root, "message-center", "message_center");
    if (IsMapping(message)) {
      info.messageServer = ReadYamlText(message, "server");
      ReadEnabled(message, info.messageEnabled);
    }
    const YAML::Node feed = root["datafeed"];
    if (IsMapping(feed)) info.datafeedServer = ReadYamlText(feed, "server");
  } catch (const YAML::Exception&) {
  }
  return info;
}

std::string SpWindowTitle(const std::string& config_path, int32_t command_line_investor) {
  std::string title = "香港期货交易网关 · SP · investor ";
  if (command_line_investor > 0) return title + std::to_string(command_line_investor);
  if (!config_path.empty()) {
    try {
      const YAML::Node root = YAML::LoadFile(fs::u8path(config_path).string());
      const YAML::Node trading = root["trading_center"];
      if (trading.IsDefined() && trading["investor_id"].IsDefined()) {
        return title + std::to_string(trading["investor_id"].as<int>());
      }
    } catch (const std::exception&) {
    }
  }
  return title + kDash;
}

SpColour StatusTextColour(const std::string& status) {
  if (status == "未连接") return kMutedColour;
  if (status == "启动中" || status == "停止中") return kHighlightColour;
  return kSellColour;
}

SpTipContent BuildTradingCentreTip(const SpStatusInfo& info, const std::string& status) {
  SpTipContent tip{"量化交易中心", status, StatusTextColour(status), {}};
  tip.rows = {{"地址", info.tradingServer},
              {"投资人", info.investorIdText},
              {"SP 账号", info.spAccount},
              {"期货公司", info.brokerId},
              {"SP 接入", info.spAccessText}};
  if (!info.configPathText.empty()) {
    tip.rows.push_back(SpTipRow{"配置", fs::u8path(info.configPathText).filename().string()});
  }
  return tip;
}

SpTipContent BuildMessageCentreTip(const SpStatusInfo& info, const std::string& status) {
  SpTipContent tip{"消息中心", status, StatusTextColour(status), {}};
  tip.rows = {{"地址", info.messageServer},
              {"启用", info.messageEnabled ? "是" : "否"},
              {"订阅", info.investorIdText.empty() ? "" : "investorstatus." + info.investorIdText}};
  return tip;
}

SpTipContent BuildStrategyCentreTip(const SpStatusInfo& info, const std::string& status) {
  SpTipContent tip{"策略交易中心", status, StatusTextColour(status), {}};
  tip.rows = {{"地址", info.strategyServer},
              {"启用", info.strategyEnabled ? "是" : "否"},
              {"投资人", info.investorIdText}};
  if (!info.datafeedServer.empty()) tip.rows.push_back(SpTipRow{"行情源", info.datafeedServer});
  return tip;
}

std::string FindInConfigFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};
  const fs::path candidate = fs::u8path(folder) / "config" / fs::u8path(name);
  return IsFile(candidate) ? candidate.string() : std::string();
}

std::string FindInUpperConfigFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};
  // The folder's last component counts as a file name: A/B/C → A.
  const fs::path up = fs::u8path(folder).parent_path().parent_path();
  if (up.empty()) return {};
  const fs::path candidate = up / "config" / fs::u8path(name);
  return IsFile(candidate) ? candidate.string() : std::string();
}

std::string ResolveSpConfigPath(const std::string& stored_path, const std::string& exe_folder) {
  if (Exists(stored_path)) return stored_path;
  for (const char* name : {"hk-futures-gateway.yml", "sp-dorvan.yml"}) {
    for (const std::string& relative : {std::string("config/") + name, std::string(name)}) {
      if (Exists(relative)) return relative;
    }
    std::string found = FindInConfigFolder(exe_folder, name);
    if (found.empty()) found = FindInUpperConfigFolder(exe_folder, name);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace quorvel::gateway::sp
