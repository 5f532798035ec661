#pragma once
// The fields of a trade investor that the launcher and the configuration
// writers read; the main window copies them from its investor record.

#include <cstdint>
#include <string>

namespace quorvel::launcher {

struct GatewayInvestor {
  int32_t investor_id = 0;   // > 0; the --id argument and part of the file name
  int32_t user_id = 0;       // the owning user, written to message_center / user_id
  std::string gateway;       // kind: "ctp", "mt5", "sp", "qmt", "dfcf", "ib" (exact, case-sensitive)
  std::string remote_local;  // only "local" makes the launcher act
  std::string broker_id;
  std::string broker_name;
  std::string trade_account;
  std::string trade_password;
  std::string app_id;
  std::string auth_code;
  std::string app_name;
};

}  // namespace quorvel::launcher
