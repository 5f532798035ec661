#pragma once
// The values the QMT settings dialog edits in "stock-gateway.yml", and the
// load-then-save of the file (only the dialog's keys are set; every other
// key survives). No window code.

#include <cstdint>
#include <string>

#include "zov/result.h"

namespace quorvel::gateway::qmt {

struct QmtSettings {
  // 交易账户
  std::string qmt_account_id;
  std::string redis_host;
  int32_t redis_port = 6379;
  std::string redis_password;
  std::string channel_in;
  std::string channel_out;
  // 行情服务器
  bool snapshot_enabled = false;
  std::string channel_snapshot;
  std::string key_account_snapshot;
  // 策略路由
  bool router_enabled = false;
  std::string router_server;
  std::string router_grpc_server;
  int32_t investor_id = 10000;
  std::string router_apikey;
  // 交易API
  bool message_center_enabled = false;
  std::string message_center_server;
  bool strategy_center_enabled = false;
  std::string strategy_center_server;

  // What a freshly built dialog holds, and what it fills in when the file cannot be read.
  static QmtSettings Built() { return {}; }
  static QmtSettings Defaults();
};

// Fills the present keys into `settings`; false when the path is empty, the
// file cannot be parsed or its top level is not a mapping. A YAML null reads
// as the empty text.
bool LoadQmtSettings(const std::string& path, QmtSettings& settings);

// Sets the dialog's keys in the file's document (an empty mapping when it
// cannot be parsed) and writes it through a 0600 temporary file renamed over
// the file. A file without any write permission, or a folder that cannot take
// the temporary file, fails with "无法写入文件: <path>".
zov::Status SaveQmtSettings(const std::string& path, const QmtSettings& settings);

}  // namespace quorvel::gateway::qmt
