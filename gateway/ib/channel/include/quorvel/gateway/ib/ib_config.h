#pragma once
// "ib-dorvan.yml": what the IB gateway reads at start and its settings dialog edits.

#include <cstdint>
#include <string>

#include "zov/result.h"

namespace quorvel::gateway::ib {

inline constexpr const char* kIbConfigFileName = "ib-dorvan.yml";
inline constexpr const char* kDefaultMessageCentreUrl = "ws://127.0.0.1:8601/";
inline constexpr const char* kDefaultStrategyCentreAddress = "127.0.0.1:8400";

struct IbGatewayConfig {
  // trading_center
  std::string router_url;
  int32_t investor_id = 0;
  std::string api_key;
  // ib-trade
  std::string ib_host;
  int32_t ib_port = 0;
  int32_t client_id = 0;
  std::string account;
  // mysql-server
  std::string db_host;
  int32_t db_port = 0;
  std::string db_name;
  std::string db_user;
  std::string db_password;  // never logged
};

// The whole file: the record and the two addresses read beside it. The
// gateway's reader and the settings dialog share this one model, its key
// table (ib_config.cpp) and the defaults here.
struct LoadedIbConfig {
  IbGatewayConfig config;
  std::string message_centre_url = kDefaultMessageCentreUrl;
  std::string strategy_centre_address = kDefaultStrategyCentreAddress;

  // What the settings dialog offers when the file cannot be read.
  static LoadedIbConfig Example();
};

// Every required key must be there; the message-centre URL gets its trailing "/".
zov::Result<LoadedIbConfig> LoadIbConfig(const std::string& path);

// The MySQL connection text for SOCI, each value quoted; a value the quoting
// cannot carry is refused, so no value can add or change a parameter.
zov::Result<std::string> MySqlConnectionText(const IbGatewayConfig& config);

}  // namespace quorvel::gateway::ib
