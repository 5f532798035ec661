// Output lines of the MT5 bridge (one per input line) through the channel's
// reader: "@MT5:" messages parsed and published, snapshots read on by the
// window's snapshot model, order statuses and ticks by their payloads.

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/mt5/snapshot_model.h"
#include "tolmarx/event_bus/queued_event_bus.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  tolmarx::event_bus::QueuedEventBus bus;
  quorvel::gateway::mt5::Mt5SnapshotModel model;
  auto subscription = bus.Subscribe<mt5gw::stMt5LiveSnapshotPayload>(
      [&](const mt5gw::stMt5LiveSnapshotPayload& snapshot) { model.Apply(snapshot.json, 0); });
  quorvel::gateway::mt5::Mt5TradeChannel channel;
  channel.AttachBus(&bus);
  std::string_view input = quorvel::fuzz::AsText(data, size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    channel.HandleBridgeLine(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  bus.Pump();
  return 0;
}
