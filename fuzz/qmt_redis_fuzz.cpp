// Messages of the QMT-side script as the Redis bridge receives them (frames
// split at "\n--\n"): order reports reach the order core, snapshots go on to
// the window's snapshot reading and the account synchronisation's.

#include <memory>
#include <string>

#include "frame_split.h"
#include "fuzz_support.h"
#include "quorvel/gateway/qmt/snapshot_mapping.h"
#include "quorvel/gateway/router_core/redis_bridge.h"
#include "quorvel/gateway/router_core/strategy_center.h"

namespace {

using quorvel::gateway::router_core::CRedisBridge;
using quorvel::gateway::router_core::CStrategyCenter;

void ReadSnapshot(const std::string& json) {
  // The window reads a snapshot on its own thread and shows an error line for
  // what it cannot read: throwing is allowed, crashing is not.
  try {
    (void)quorvel::gateway::qmt::MapSnapshot(json);
  } catch (const std::exception&) {
  }
  (void)quorvel::gateway::qmt::CollectAccountSync(json);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  quorvel::fuzz::QuietProtobuf();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  auto core = std::make_shared<CStrategyCenter>();
  CRedisBridge bridge(core);
  bridge.SetSnapshotCallback(ReadSnapshot);
  for (const std::string& frame : quorvel::fuzz::SplitFrames(quorvel::fuzz::AsText(data, size))) {
    bridge.HandleRedisMessage("order_status", frame);
  }
  return 0;
}
