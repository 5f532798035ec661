#pragma once
// The SP gateway program's start-up without its window: the command line
// ("-c/--config", "-i/--id", "-h/--help") as a testable parser, and the local
// settings database "hkfuturesgw.db" beside the executable.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorvel/gateway/local_database.h"

namespace quorvel::gateway::sp {

struct SpVarnelCommandLine {
  std::string config_path;  // UTF-8; empty when absent or not valid UTF-8
  bool config_given = false;
  int32_t investor_id = -1;  // only above 0
  bool help = false;
  bool error = false;
  std::string usage;  // the error and the help after a mistake; the help with -h or without an id
  // The program opens its window only with an investor id above 0.
  bool ShouldRun() const { return !help && !error && investor_id > 0; }
};

// args[0] is the program.
SpVarnelCommandLine ParseSpVarnelCommandLine(const std::vector<std::string>& args);

// Key of the YAML path last chosen in the settings dialog.
inline constexpr int kSpYamlPathKey = 2001;

using CLocalDatabase = quorvel::gateway::CLocalDatabase;

// The process's one settings store (table wt_config), a plain one.
std::shared_ptr<CLocalDatabase> SpLocalDatabase();
// "hkfuturesgw.db" in the executable's folder.
std::string SpLocalDatabasePath();

}  // namespace quorvel::gateway::sp
