#pragma once
// "stock-gateway.yml": the one model the QMT trade channel reads at start and
// its settings dialog edits (qmt_settings.h), with one key table behind both
// (qmt_config.cpp).

#include <cstdint>
#include <string>

#include "zov/result.h"

namespace quorvel::gateway::qmt {

struct QmtChannelConfig {
  std::string router_server;
  std::string router_grpc_server;
  int32_t investor_id = 0;
  std::string router_apikey;
  bool router_enabled = true;
  std::string redis_host;
  int32_t redis_port = 0;
  std::string redis_password;  // never logged
  std::string channel_in;
  std::string channel_out;
  std::string channel_snapshot;
  std::string key_account_snapshot;  // "channel_snapshot" when empty
  std::string qmt_account_id;
  std::string message_center_server;
  bool message_center_enabled = true;
  std::string message_center_user_id;
  std::string message_center_token;
  std::string strategy_center_server;
  bool strategy_center_enabled = true;

  // What the settings dialog offers when the file cannot be read.
  static QmtChannelConfig Example();
};

// Reads the file; a missing required key or a value that does not convert is
// an error naming the key.
zov::Result<QmtChannelConfig> LoadQmtChannelConfig(const std::string& path);

// The brand reader ("Quorvel" when absent or empty) and the account reader of the window title.
std::string ReadBrandDisplayName(const std::string& path);
std::string ReadQmtAccountId(const std::string& path);

}  // namespace quorvel::gateway::qmt
