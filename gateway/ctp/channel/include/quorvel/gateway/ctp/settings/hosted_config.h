#pragma once
// Hosted mode: the YAML file the launcher writes for one investor, copied
// into the settings store at every start. A file that fails to load changes
// no key.

#include <string>

#include "quorvel/gateway/ctp/settings/local_database.h"

namespace quorvel::gateway::ctp {

struct HostedRecord {
  int investor_id = 0;
  bool strategy_center_enabled = false;
  std::string strategy_center_address;
};

bool LoadHostedConfig(const std::string& path, int command_line_id, HostedRecord* record, std::string* error,
                      CLocalDatabase& store);
// The process-wide store.
bool LoadHostedConfig(const std::string& path, int command_line_id, HostedRecord* record, std::string* error);

}  // namespace quorvel::gateway::ctp
