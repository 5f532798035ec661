#pragma once
// Keys of `wt_config` and the deployment's own values (preset, quote login,
// router default), which come from "ctp-varnel.deploy.yml" beside the
// program, never from the code.

#include <filesystem>
#include <string>

namespace quorvel::gateway::ctp {

enum SettingKey : int {
  kKeyAccountSet = 1,
  kKeyBrokerName = 2,
  kKeyBrokerId = 3,
  kKeyUserId = 4,
  kKeyPassword = 5,
  kKeyAppId = 6,
  kKeyAuthCode = 7,
  kKeyProductInfo = 8,
  kKeyRouterEnabled = 9,
  kKeyRouterServer = 10,
  kKeyRouterInvestorId = 11,
  kKeyRouterApiKey = 12,
  kKeyQuoteEnabled = 13,
  kKeyQuoteServer = 14,
  kKeyQuoteUser = 15,
  kKeyQuotePassword = 16,
  kKeyCtp724 = 21,
  kKeyCtpFront = 22,
  kKeyMessageEnabled = 23,
  kKeyMessageServer = 24,
  kKeyMessageUser = 25,
  kKeyMessageToken = 26,
  kKeyDataCenterEnabled = 27,
  kKeyDataCenterServer = 28,
};

inline constexpr const char* kDefaultMessageServer = "ws://127.0.0.1:8601/";
inline constexpr const char* kDefaultDataCenter = "127.0.0.1:19000";
inline constexpr const char* kDeploymentFileName = "ctp-varnel.deploy.yml";

struct DeploymentSettings {
  std::string quote_server;
  std::string quote_user = "zov";
  std::string quote_password;
  std::string router_server;
  std::string router_password;
  // First-run preset.
  std::string broker_name;
  std::string broker_id;
  std::string user_id;
  std::string password;
  std::string app_id;
  std::string auth_code;
  std::string product_info;
  std::string ctp_front;
  std::string router_user;
};

// Reads the deployment file; a missing or broken file gives empty values and a logged error.
DeploymentSettings LoadDeploymentSettings(const std::filesystem::path& path);
// The deployment file beside the executable.
const DeploymentSettings& Deployment();
std::filesystem::path ExecutableDir();

}  // namespace quorvel::gateway::ctp
