#pragma once
// What the settings dialog edits in "ib-dorvan.yml", and reading and writing
// it: only these keys are set, every other key of the file survives.

#include <cstdint>
#include <string>

#include "zov/result.h"

namespace quorvel::gateway::ib {

struct IbSettings {
  std::string router_server;
  int32_t investor_id = 1;
  std::string apikey;
  std::string ib_host;
  int32_t ib_port = 4001;
  int32_t client_id = 1;
  std::string account;
  std::string db_host;
  int32_t db_port = 3306;
  std::string db_name;
  std::string db_user;
  std::string db_password;
  std::string message_center_server;
  std::string strategy_center_server;

  // What the dialog shows when the file cannot be read.
  static IbSettings Defaults();
};

// Sets the fields whose keys are present; false when the file cannot be read or is not a mapping.
bool LoadIbSettings(const std::string& path, IbSettings& settings);
// Code 1 "无法写入: <path>" when the file cannot be written; code 2 for a document error.
// The file is written private (0600) beside the old one and renamed over it.
zov::Status SaveIbSettings(const std::string& path, const IbSettings& settings);

}  // namespace quorvel::gateway::ib
