/*
 * Creates the settings store on first use, under a mutex, and returns the same shared instance to
 * later callers.
 */
#include "quorvel/gateway/ctp/settings/local_database.h"

#include <mutex>

namespace quorvel::gateway::ctp {

std::shared_ptr<CLocalDatabase> CtpLocalDatabase() {
  static std::mutex creation;
  static std::shared_ptr<CLocalDatabase> instance;
  std::lock_guard lock(creation);
  if (!instance) {
    instance = std::make_shared<CLocalDatabase>(
        CLocalDatabase::Profile{"ctp-varnel/wt_config/", {5, 7, 12, 16, 26}, true});
  }
  return instance;
}

}  // namespace quorvel::gateway::ctp
