#pragma once
// "mt5-gateway.yml" as the MT5 gateway reads it, and the lenient YAML readers
// shared with the settings dialog.

#include <cstdint>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace quorvel::gateway::mt5 {

inline constexpr int32_t kDefaultInvestorId = 10040;

struct Mt5ChannelConfig {
  std::string router_server = "ws://127.0.0.1:8088";
  int32_t investor_id = kDefaultInvestorId;
  std::string router_apikey;
  bool router_enabled = false;
  std::string terminal_path;
  int64_t login = 0;
  std::string password;
  std::string server;
  int32_t timeout_ms = 60000;
  int32_t poll_interval = 2;
  std::string python_executable;
  std::vector<std::string> symbols;
  bool message_center_enabled = false;
  std::string message_center_server;
  std::string message_center_user_id;
  std::string message_center_token;
  bool strategy_center_enabled = false;
  std::string strategy_center_server;
};

// Never throw: the fallback when the section or key is missing or does not convert.
bool YamlReadBool(const YAML::Node& node, const std::string& key, bool fallback);
int32_t YamlReadInt(const YAML::Node& node, const std::string& key, int32_t fallback);
int64_t YamlReadInt64(const YAML::Node& node, const std::string& key, int64_t fallback);
std::string YamlReadString(const YAML::Node& node, const std::string& key, const std::string& fallback);

// Resets `config` to the defaults and fills it from the file; false (logged
// "LoadConfig failed: {}") when the file cannot be read or parsed.
bool LoadMt5Config(Mt5ChannelConfig& config, const std::string& path);

}  // namespace quorvel::gateway::mt5
